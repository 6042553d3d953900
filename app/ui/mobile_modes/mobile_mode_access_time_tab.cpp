/*
 * Shows a scrolling column of weekday cards filled from the current mode's slots and passes on the
 * changes made in a slot dialog. A new mode arrives through setMode, and refresh then hands each
 * card to showDay, which redraws it only when its content differs from what shown_ remembers.
 * editDay opens the dialog, merges the answer with replaceDays, shows the changed mode and reports
 * it through updateMode. cards_ and shown_ are filled side by side in weekdayKeys order, so one
 * weekday index serves both.
 */
#include "app/ui/mobile_modes/mobile_mode_access_time_tab.h"

#include "app/constants/app_constants.h"
#include "app/extensions/date_time_extensions.h"
#include "app/ui/mobile_modes/dialogs/time_slot_dialog.h"
#include "app/ui/mobile_modes/mode_time_day_card.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/guarded.h"
#include "app/widget/theme/kit_colors.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"page_modes_view"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kAccessTimeEditGlyph = 0xe3c9;  // edit
constexpr char16_t kAccessTimeAddGlyph = 0xe145;   // add

}  // namespace

// Ends in refresh, which calls dependencies_.now, so that function must be set before the tab is
// constructed; calling an empty std::function throws.
MobileModeAccessTimeTab::MobileModeAccessTimeTab(Dependencies dependencies, UpdateMode updateMode, QWidget* parent)
    : ModeEditorTab(std::move(updateMode), parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_mode_access_time_tab"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(12);
    for (const QString& key : TimeSlot::weekdayKeys()) {
        auto* card = new ModeTimeDayCard(key, content);
        cards_.push_back(card);
        // An empty entry differs from whatever showDay composes, which has at least a name and a
        // button kind, so the first refresh draws each card.
        shown_.emplace_back();
        column->addWidget(card);
    }
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    refresh();
}

void MobileModeAccessTimeTab::setMode(const Profile& mode) {
    mode_ = mode;
    refresh();
}

void MobileModeAccessTimeTab::refresh() {
    // The clock is read again at each refresh, and the mark for today moves to another card only
    // when a refresh runs.
    const QDateTime now = dependencies_.now();
    const QString today = TimeSlot::weekdayKey(now.date().dayOfWeek());
    for (ModeTimeDayCard* card : cards_) showDay(card, today);
}

// Composes the wanted content as strings first and compares it with the last drawn content, so
// widgets are replaced only after a real difference.
void MobileModeAccessTimeTab::showDay(ModeTimeDayCard* card, const QString& today) {
    const int index = int(TimeSlot::weekdayKeys().indexOf(card->weekdayKey()));
    const QString& key = card->weekdayKey();
    QString name = AppConstants::DAYS_FULL_MODES().value(index);
    // The mark is part of the name and so of the comparison below: when the day changes,
    // yesterday's and today's cards are the ones redrawn for it.
    if (key == today) name += u" ("_s + locText(u"date_selection_type"_s, u"today"_s).toLower() + u')';
    card->title()->setText(name);

    const platform::Timestamp day = TZDateTimeExtensions::toTimestamp(dependencies_.now());
    QStringList lines;
    if (mode_)
        for (const TimeSlot& slot : mode_->getTimeSlots(key)) lines.append(slot.toFriendlyString(day));
    // The first entry says which button the card has; an unchanged card is left as it is.
    QStringList shown = lines;
    // The kind goes in front of the lines and the name in front of the kind. A day with one slot
    // gives name, edit, line; a day without slots gives name, add; without a mode it is name,
    // none.
    shown.prepend(mode_ ? (lines.isEmpty() ? u"add"_s : u"edit"_s) : u"none"_s);
    shown.prepend(name);
    QStringList& before = shown_[std::size_t(index)];
    if (before == shown) return;
    before = shown;

    // Read before the old widgets are hidden, because hiding the focused button moves the focus
    // elsewhere.
    QWidget* focused = QApplication::focusWidget();
    bool hadFocus = false;
    while (QLayoutItem* item = card->lines()->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->setObjectName(QString());
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The header's button: edit for a day with slots, add for one without.
    for (int i = card->header()->count() - 1; i >= 1; --i) {
        // Going from the back keeps the indexes still to visit valid after takeAt, and stopping at
        // 1 leaves the header's first item in place.
        QLayoutItem* item = card->header()->takeAt(i);
        if (QWidget* w = item->widget()) {
            hadFocus = hadFocus || w == focused;
            // editDay finds the button by this name, so the one awaiting deletion must give it up
            // before its successor takes it.
            w->setObjectName(QString());
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (mode_) {
        const bool edit = !lines.isEmpty();
        const QString tooltip = loc(edit ? u"dialog_title_edit"_s : u"dialog_title_add"_s, u"time_slot_dialog"_s);
        auto* button = new KsIconButton({.glyph = edit ? kAccessTimeEditGlyph : kAccessTimeAddGlyph,
                                         .onPressed = [this, key] { editDay(key); },
                                         .tooltip = tooltip,
                                         .iconSize = 20,
                                         .color = KitColors::kPrimary},
                                        card);
        button->setObjectName(u"tid_day_"_s + key + u"_timeslots_edit"_s);
        // Seven buttons share the tool tip: the day tells them apart for screen readers.
        button->setAccessibleName(AppConstants::DAYS_FULL_MODES().value(index) + u": "_s + tooltip);
        card->header()->addWidget(button);
        // Keyboard focus returns only if the replaced button had it, so a redraw does not pull
        // focus from another control.
        if (hadFocus) button->setFocus(Qt::OtherFocusReason);
    }
    for (const QString& line : lines)
        card->lines()->addWidget(TextT(u"tid_day_"_s + key + u'_' + line, line,
                                       TextStyle{.color = KitColors::kTextLabel, .fontSize = 14}, card));
}

// With an old slot on Monday and Tuesday, days holding Monday and one new Monday slot, the result
// is the old slot on Tuesday followed by the new one. The old vector is not changed.
std::vector<TimeSlot> MobileModeAccessTimeTab::replaceDays(const std::vector<TimeSlot>& old, const QStringList& days,
                                                           const std::vector<TimeSlot>& slots) {
    std::vector<TimeSlot> result;
    for (const TimeSlot& slot : old) {
        TimeSlot kept = slot;
        for (const QString& day : days) kept.days.removeAll(day);
        if (!kept.days.isEmpty()) result.push_back(kept);
    }
    result.insert(result.end(), slots.begin(), slots.end());
    return result;
}

void MobileModeAccessTimeTab::editDay(const QString& weekdayKey) {
    if (!mode_) return;
    // The day's button is the dialog's starting widget; the tab itself stands in when no such
    // button is found.
    QWidget* from = findChild<QWidget*>(u"tid_day_"_s + weekdayKey + u"_timeslots_edit"_s);
    FieldDependencies fields{.now = dependencies_.now};
    guarded(this, TimeSlotDialog::open(from ? from : this, mode_->getTimeSlots(weekdayKey), weekdayKey, fields),
            [this](std::optional<TimeSlotDialog::Result> answer) {
                // The mode may have changed while the dialog was open: the answer applies to
                // the mode as it is now.
                if (!answer || !mode_) return;
                const Profile changed =
                    mode_->copyWith({.timeSlots = replaceDays(mode_->timeSlots, answer->days, answer->slots)});
                // The cards are redrawn from the changed mode first, without waiting for
                // updateMode to bring it back.
                setMode(changed);
                updateMode(changed);
            });
}
