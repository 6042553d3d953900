/*
 * Asks for one pair of times, free and token, and the weekdays they apply to, and hands back one
 * entry per ticked day. Edits in the two duration fields and the day grid run through the setters
 * and toggleDay(), which keep free_, token_ and days_ as the state and push it back into the
 * widgets. validate() checks that state and result() turns it into entries. The save callback
 * closes the popup with them, and open() unpacks them for the awaiting caller.
 */
#include "app/dialogs/user/avatar_allowance_time_dialog.h"

#include "app/constants/app_constants.h"
#include "app/model/time_slot.h"
#include "app/utils/loc_key.h"
#include "app/utils/tuple.h"
#include "app/widget/calendar/day_toggle_grid.h"
#include "app/widget/fields/duration_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/labels/status_badge.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/kit_colors.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Serves both as the page for text lookups and as the prefix of the two fields' object names, so
// changing it changes both.
const QString kAllowanceDialogPage = u"avatar_alowance_time_dialog"_s;
QString allowanceDialogText(const QString& key) { return locText(kAllowanceDialogPage, key); }

// Keys with the same first letter give the same label; dayButtonId() adds the whole key to tell
// them apart.
QString allowanceDayLetter(const QString& key) { return key.left(1).toUpper(); }

std::vector<DayToggleGrid::Item> allowanceDayItems() {
    std::vector<DayToggleGrid::Item> items;
    // Names and keys are paired by index, so both lists must run in the same day order. A missing
    // name becomes an empty string through value(i).
    const QStringList names = AppConstants::DAYS_FULL_MODES();
    const QStringList& keys = TimeSlot::weekdayKeys();
    for (int i = 0; i < keys.size(); ++i) {
        const QString& key = keys.at(i);
        items.push_back({.key = key,
                         .label = allowanceDayLetter(key),
                         .fullName = names.value(i),
                         .id = AvatarAllowanceTimeDialog::dayButtonId(key)});
    }
    return items;
}

}  // namespace

// Creates the body first, so that the private constructor can pass the same widget to the base and
// then fill it.
AvatarAllowanceTimeDialog::AvatarAllowanceTimeDialog(qint64 freeSeconds, qint64 tokenSeconds, QString day,
                                                     QWidget* parent)
    : AvatarAllowanceTimeDialog(freeSeconds, tokenSeconds, std::move(day), parent, new QWidget) {}

// The callbacks given to the base use members that are initialised only after the base constructor
// returns, so they must not run before that. Negative times start as 0.
AvatarAllowanceTimeDialog::AvatarAllowanceTimeDialog(qint64 freeSeconds, qint64 tokenSeconds, QString day,
                                                     QWidget* parent, QWidget* body)
    : BasicDialogHeadlessNew(body,
                             {.title = allowanceDialogText(u"dialog_title"_s),
                              .onSave = [this]() -> QCoro::Task<bool> {
                                  closeWith(QVariant::fromValue(result()));
                                  co_return true;
                              },
                              .onValidate = [this] { return validate(); }},
                             parent),
      free_(std::max<qint64>(freeSeconds, 0)),
      token_(std::max<qint64>(tokenSeconds, 0)),
      days_{std::move(day)} {
    setObjectName(u"tid_avatar_allowance_time_dialog"_s);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 0);
    column->setSpacing(12);

    auto* fields = new QHBoxLayout;
    fields->setSpacing(12);
    // The field reports to the setter, which writes the clamped value back, so the field and free_
    // agree.
    freeField_ = new DurationField({.label = allowanceDialogText(u"free_time"_s),
                                    .onChanged = [this](qint64 seconds) { setFreeSeconds(seconds); },
                                    .seconds = free_},
                                   body);
    freeField_->setObjectName(kAllowanceDialogPage + u"::free_time"_s);
    tokenField_ = new DurationField({.label = allowanceDialogText(u"token_time"_s),
                                     .onChanged = [this](qint64 seconds) { setTokenSeconds(seconds); },
                                     .seconds = token_},
                                    body);
    tokenField_->setObjectName(kAllowanceDialogPage + u"::token_time"_s);
    fields->addWidget(freeField_, 1);
    fields->addWidget(tokenField_, 1);
    column->addLayout(fields);

    errorBox_ = new QWidget(body);
    auto* errorColumn = new QVBoxLayout(errorBox_);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    // Stays hidden until validate() finds too much time.
    errorBox_->hide();
    column->addWidget(errorBox_);

    toggles_ = new DayToggleGrid(
        allowanceDayItems(), 7,
        {.side = 36, .chosenFill = KitColors::kPrimary, .fill = KitColors::kSurfaceGrey, .outlined = false}, days_,
        [this](const QString& key) { toggleDay(key); }, body);
    toggles_->setAccessibleName(allowanceDialogText(u"dialog_title"_s));
    column->addWidget(toggles_);
    column->addStretch(1);
    setFirstField(freeField_->inputField()->editor());
}

QCoro::Task<std::optional<AvatarAllowanceTimeDialog::Result>> AvatarAllowanceTimeDialog::open(QWidget* from,
                                                                                              qint64 freeSeconds,
                                                                                              qint64 tokenSeconds,
                                                                                              QString day) {
    auto showing =
        PopupStack::showInPopup(from, new AvatarAllowanceTimeDialog(freeSeconds, tokenSeconds, std::move(day)));
    const BlurredPopup::Result answer = co_await std::move(showing);
    std::optional<Result> result;
    // A popup closed without a Result, for example by dismissal, yields none, so callers can tell
    // it from a save.
    if (answer && answer->canConvert<Result>()) result = answer->value<Result>();
    co_return result;
}

QString AvatarAllowanceTimeDialog::dayButtonId(const QString& key) {
    return u"tid_checkbox"_s + Tuple<QString, QString>(allowanceDayLetter(key), key).toString();
}

// Negative input counts as 0. An error already on show stays until validate() runs again.
void AvatarAllowanceTimeDialog::setFreeSeconds(qint64 seconds) {
    free_ = std::max<qint64>(seconds, 0);
    freeField_->setSeconds(free_);
}

void AvatarAllowanceTimeDialog::setTokenSeconds(qint64 seconds) {
    token_ = std::max<qint64>(seconds, 0);
    tokenField_->setSeconds(token_);
}

// Unknown keys are ignored. The order of days_ is the order of ticking: from [A], ticking B gives
// [A, B], and unticking then reticking A gives [B, A]. result() keeps that order.
void AvatarAllowanceTimeDialog::toggleDay(const QString& key) {
    if (!TimeSlot::weekdayKeys().contains(key)) return;
    // A ticked day leaves; an unticked one joins at the end.
    if (!days_.removeOne(key)) days_.append(key);
    toggles_->setChosen(days_);
    showButtons();
}

void AvatarAllowanceTimeDialog::showButtons() {
    // With no day ticked only the close icon is left.
    const bool shown = !days_.isEmpty();
    // The buttons are found by object name, and one that does not exist is skipped.
    for (const QString& id : {u"tid_dialog_cancel"_s, u"tid_dialog_submit"_s})
        if (auto* button = findChild<QAbstractButton*>(id)) {
            button->setVisible(shown);
            button->setEnabled(shown);
        }
}

// With no day ticked it fails without a message. The limit is per day, so the number of ticked
// days does not matter: a sum equal to kDaySeconds passes, one second more fails.
bool AvatarAllowanceTimeDialog::validate() {
    if (days_.isEmpty()) return false;
    if (free_ + token_ <= kDaySeconds) {
        error_.reset();
        errorBox_->hide();
        return true;
    }
    // Only direct children are deleted below, since each takes its own children with it; a
    // recursive list would hold pointers already freed.
    error_ = allowanceDialogText(u"error_more_then_24_hours"_s);
    // The badge has no setter: a new one replaces the old.
    for (QWidget* old : errorBox_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete old;
    auto* badge = new StatusBadge(
        {.text = *error_, .color = KitColors::kRed, .maxLines = 2, .testId = u"tid_allowance_error_msg"_s}, errorBox_);
    errorBox_->layout()->addWidget(badge);
    // Two lines at most, held open before the next layout pass measures them.
    badge->setMinimumHeight(badge->heightForWidth(std::max(errorBox_->width(), 360)));
    errorBox_->show();
    return false;
}

// Each ticked day gets the full times, not a share: two days with 3600 free and 1800 token seconds
// give two entries of 3600 and 1800.
AvatarAllowanceTimeDialog::Result AvatarAllowanceTimeDialog::result() const {
    Result entries;
    for (const QString& day : days_) entries.push_back({day, free_, token_});
    return entries;
}
