/*
 * Supplies the balance dialogs with shared pieces: the schedule button and its lines, the schedule
 * question, the delete confirmation and a warning. scheduleSection() returns pointers to the
 * labels it made, and showSchedule() fills them whenever the calendars change. The two questions
 * run as tasks tied to the dialog through guarded() and hand their outcome to a callback, so the
 * caller keeps the state.
 */
#include "app/dialogs/transaction/balance_dialog_parts.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/styled_section_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/guarded.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/text_style.h"

#include <QLabel>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
constexpr char16_t kBalancePartsCalendarGlyph = 0xe878;  // event
const QString kBalancePartsExchangePage = u"mobile_child_style_exchange"_s;
}  // namespace

namespace BalanceDialogParts {

// Without a color the text is grey. Without `bold` the weight is left unset, not forced to normal,
// so the style's default applies.
QLabel* label(const std::optional<QString>& id, const QString& text, QWidget* parent, qreal size,
              std::optional<QColor> color, bool bold) {
    return TextT(id, text,
                 TextStyle{.color = color.value_or(KitColors::kTextGrey),
                           .fontSize = size,
                           .fontWeight = bold ? std::optional<int>(QFont::Bold) : std::nullopt},
                 parent);
}

// The labels are made without a parent and passed to the button as its content. `line` and `end`
// are kept in the result because their text changes later, and both stay blank until
// showSchedule() runs; the title is fixed.
ScheduleSection scheduleSection(const QString& testId, std::function<void()> onTap, QWidget* parent) {
    ScheduleSection section;
    auto* title = label(std::nullopt, locText(u"manage_schedule_view"_s, u"title"_s), nullptr, 14, std::nullopt, true);
    section.line = label(std::nullopt, QString(), nullptr, 12);
    section.end = label(u"tid_schedule_end_time"_s, QString(), nullptr, 12);
    section.button = new StyledSectionButton({.testId = testId,
                                              .glyph = kBalancePartsCalendarGlyph,
                                              .iconColor = KitColors::kPrimary,
                                              .content = {title, section.line, section.end},
                                              .onTap = std::move(onTap)},
                                             parent);
    return section;
}

void showSchedule(const ScheduleSection& section, const std::vector<Calendar>& calendars,
                  const BalanceDialogDependencies& dependencies) {
    if (!section.line || !section.end) return;
    // Just the first calendar is shown, and openSchedule() likewise offers just the first for
    // editing.
    const std::optional<Calendar> first = calendars.empty() ? std::nullopt : std::optional<Calendar>(calendars.front());
    // Without a calendar, or without a clock to word it by, the line reads as "instant".
    section.line->setText(first && dependencies.now ? first->prettyTitle(dependencies.now(), false)
                                                    : locText(u"mobile_change_balance"_s, u"instant"_s));
    // An end date counts only for a repeating calendar: a single occurrence that has one still
    // hides this line.
    const bool ends = first && first->endDate && first->recurrenceType != RecurrenceType::NONE;
    section.end->setVisible(ends);
    if (ends && dependencies.dateTimeNow)
        section.end->setText(u"Ends "_s + TZDateTimeExtensions::toDayOfTheWeekPlusFriendlyDate(
                                              TimestampExtensions::toDateTime(*first->endDate), dependencies.dateTimeNow()));
}

void openSchedule(QWidget* dialog, const BalanceDialogDependencies& dependencies, const QString& title,
                  const std::vector<Calendar>& calendars, std::function<void(std::vector<Calendar>)> chosen) {
    if (!dependencies.schedule) return;
    const std::optional<Calendar> first = calendars.empty() ? std::nullopt : std::optional<Calendar>(calendars.front());
    guarded(dialog, dependencies.schedule(dialog, title, first),
            [chosen = std::move(chosen)](const BalanceDialogDependencies::ScheduleAnswer& answer) {
                // An empty list is an answer too, meaning at once, and is passed on. Closing
                // without an answer leaves the caller's calendars alone.
                if (answer) chosen(*answer);
            });
}

void askDelete(QWidget* dialog, const BalanceDialogDependencies& dependencies, const QString& id,
               std::function<void()> removed) {
    auto* confirm = new MobileConfirmDialog({.title = locText(u"transaction_pages"_s, u"title_transaction_delete"_s),
                                             .message = locText(u"transaction_pages"_s, u"desc_transaction_delete"_s),
                                             .submitType = ConfirmDialogSubmitType::DELETE,
                                             .submitId = u"tid_confirm_delete"_s});
    // Has three states: unset while no deletion has finished, then true or false. It is shared
    // because the deletion and the follow-up both run after this function may have returned.
    auto outcome = std::make_shared<std::optional<bool>>();
    // Copied out, so the task does not depend on the caller's `dependencies` reference staying
    // alive.
    auto remove = dependencies.remove;
    auto confirming = MobileConfirmDialog::showConfirmDialog(dialog, confirm, [remove, id, outcome]() -> QCoro::Task<void> {
        if (!remove) co_return;
        auto removing = remove(id);
        *outcome = co_await std::move(removing);
    });
    guarded(dialog, std::move(confirming),
            [showToast = dependencies.showToast, outcome, removed = std::move(removed)](bool confirmed) {
                // Confirmed but unset happens when no remove function was given; then there is
                // neither a toast nor a callback.
                if (!confirmed || !outcome->has_value()) return;
                // The first star reads the shared pointer, the second the optional, which was just
                // found to be set.
                const bool gone = **outcome;
                if (showToast)
                    showToast(locText(kBalancePartsExchangePage, gone ? u"transaction_removed_sucessfully"_s
                                                                      : u"transaction_remove_failed"_s),
                              gone ? ToastType::SUCCESS : ToastType::ERROR);
                // Called on success alone and after the toast; a failed deletion leaves the
                // dialog's state to the user for another try.
                if (gone) removed();
            });
}

void warnSelectFirst(const BalanceDialogDependencies& dependencies) {
    if (dependencies.showToast)
        dependencies.showToast(locText(u"mobile_change_balance"_s, u"select_user_first"_s), ToastType::WARNING);
}

}  // namespace BalanceDialogParts
