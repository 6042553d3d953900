/*
 * Edits a list of time slots for a set of weekdays, either as rows of start and end fields or as
 * one all-day slot. timeSlots_ holds the state: a time edit writes into it and updates the
 * matching field in place, while adding, removing or switching availability goes through
 * rebuildSlots. Row callbacks carry an index into that list, so the rows must be rebuilt when its
 * length changes. The answer comes from result(), which stamps the chosen days on copies of the
 * slots and merges those that overlap.
 */
#include "app/ui/mobile_modes/dialogs/time_slot_dialog.h"

#include "app/extensions/date_time_extensions.h"
#include "app/ui/mobile_modes/dialogs/weekday_toggles.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/time_field.h"
#include "app/widget/labels/warning_label.h"
#include "app/widget/material_icons.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"time_slot_dialog"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kTimeSlotAddGlyph = 0xe145;  // add

// "HH:MM" of a stored "HH:MM:SS", as the time field reads it.
QString timeSlotFieldText(qint64 seconds) {
    // Integer division drops the seconds: 23400 gives 6 and 30, so "06:30", and 86399 gives
    // "23:59".
    return u"%1:%2"_s.arg(seconds / 3600, 2, 10, QChar(u'0')).arg(seconds % 3600 / 60, 2, 10, QChar(u'0'));
}

// One slot from `a` and `b`: the earlier start and the later end (an end of midnight is
// the day's end), `b`'s text where they are equal; `days` as its days and no name.
TimeSlot mergedTimeSlot(const TimeSlot& a, const TimeSlot& b, const QStringList& days) {
    // 08:00 to 12:00 merged with 10:00 to 00:00 keeps 08:00 as the start and 00:00 as the end,
    // because the end comparison counts midnight as later than 12:00.
    const QString start = a.startTimeInSeconds() < b.startTimeInSeconds() ? a.startTime : b.startTime;
    const QString end = a.endTimeInSecondsWithMidnight() > b.endTimeInSecondsWithMidnight() ? a.endTime : b.endTime;
    return TimeSlot(days, start, end, QString());
}

// Takes `widget` out of the dialog at once (a control inside it may be what asked), and
// deletes it later; its ids are gone for anyone looking them up meanwhile.
void retireTimeSlotRows(QWidget* widget) {
    if (!widget) return;
    for (QObject* child : widget->findChildren<QObject*>()) child->setObjectName(QString());
    widget->hide();
    widget->setParent(nullptr);
    // Deletion waits for the event loop, so a button inside the rows can finish the click handler
    // that led here.
    widget->deleteLater();
}

}  // namespace

TimeSlotDialog::TimeSlotDialog(std::vector<TimeSlot> slots, QString weekdayKey, FieldDependencies fields,
                               QWidget* parent)
    : TimeSlotDialog(std::move(slots), std::move(weekdayKey), std::move(fields), parent, new QWidget) {}

// The base is constructed before the members, so slots.empty() is read for the title before
// timeSlots_ takes the vector over. onValidate reads body_ when it is called, so it must not run
// before this constructor has set it.
TimeSlotDialog::TimeSlotDialog(std::vector<TimeSlot> slots, QString weekdayKey, FieldDependencies fields,
                               QWidget* parent, QWidget* body)
    : WeekdaysDialog(body,
                     {.title = slots.empty() ? loc(u"dialog_title_add"_s) : loc(u"dialog_title_edit"_s),
                      .onValidate = [this] { return InputField::validateForm(body_); }},
                     std::move(weekdayKey), parent),
      fields_(std::move(fields)),
      timeSlots_(std::move(slots)),
      body_(body) {
    setObjectName(u"tid_time_slot_dialog"_s);
    // eventFilter watches the body for layout requests, which follow when rows or error lines
    // appear or go.
    body_->installEventFilter(this);
    const bool anyAllDay =
        std::any_of(timeSlots_.begin(), timeSlots_.end(), [](const TimeSlot& slot) { return slot.isAllDay(); });
    // One all-day slot among several is enough to open in the 24 hours mode. An empty list opens
    // as a time range, since any_of finds nothing in it.
    availability_ = anyAllDay ? TimeSlotAvailability::AVAILABLE_24_HOURS : TimeSlotAvailability::TIME_RANGE;
    build();
}

// Runs once, from the constructor. The slot rows get a layout of their own between the dropdown
// and the toggles, so rebuildSlots can replace them without touching the rest of the form.
void TimeSlotDialog::build() {
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* availability = new InputDropdownField<TimeSlotAvailability>(
        {.label = loc(u"availability"_s),
         .items = {TimeSlotAvailability::TIME_RANGE, TimeSlotAvailability::AVAILABLE_24_HOURS},
         .value = availability_,
         .onChanged = [this](const TimeSlotAvailability& chosen) { setAvailability(chosen); },
         .itemLabel =
             [](const TimeSlotAvailability& value) {
                 return value == TimeSlotAvailability::TIME_RANGE ? loc(u"time_range"_s) : loc(u"available_24_hours"_s);
             },
         .id = u"time_slot_dialog::availability"_s},
        body_);
    availability->setObjectName(u"time_slot_dialog::availability"_s);
    column->addWidget(availability);
    slotsColumn_ = new QVBoxLayout;
    slotsColumn_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(slotsColumn_);
    column->addSpacing(8);
    column->addWidget(divider(body_));
    column->addSpacing(8);
    QLabel* applyTo =
        TextT(u"tid_time_slot_apply_to_days"_s, loc(u"apply_to_days"_s, u"add_time_slot_dialogue"_s),
              TextStyle{.color = KitColors::kTextGrey, .fontSize = 14, .fontWeight = QFont::DemiBold}, body_);
    column->addWidget(applyTo);
    column->addWidget(makeToggles(applyTo->text(), body_));
    column->addStretch(1);
    setFirstField(availability->comboBox());
    // Comes after slotsColumn_ has been created, since the new rows are added to it.
    rebuildSlots();
}

// Replaces the whole set of rows with one built from timeSlots_. Patching single rows would not
// do: after slot 0 is removed, the row built for slot 1 would still report index 1, though its
// slot is now at 0.
void TimeSlotDialog::rebuildSlots() {
    // Read before the old rows are retired, because hiding them takes the keyboard focus away from
    // any control inside.
    const bool hadFocus = slotRows_ && slotRows_->isAncestorOf(QApplication::focusWidget());
    retireTimeSlotRows(slotRows_);
    auto* rows = new QWidget(body_);
    slotRows_ = rows;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (timeSlots_.empty())
        column->addWidget(new WarningLabel({.testId = u"time_slot_dialog::not_available_at_selected_days"_s,
                                            .text = loc(u"not_available_at_selected_days"_s),
                                            .color = KitColors::kRed},
                                           rows));
    // Stays null in the 24 hours mode, which has no rows or add button, and then no focus is set
    // below.
    QWidget* focusAfter = nullptr;
    if (availability_ == TimeSlotAvailability::TIME_RANGE) {
        for (int i = 0; i < int(timeSlots_.size()); ++i) {
            const TimeSlot& slot = timeSlots_.at(std::size_t(i));
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            auto* start = new TimeField(fields_,
                                        {.label = loc(u"start_from"_s),
                                         .onChanged = [this, i](const TimeOfDay& time) { setStart(i, time); },
                                         .value = timeSlotFieldText(slot.startTimeInSeconds()),
                                         .showIcon = true},
                                        rows);
            // setStart and setEnd look their fields up by these names, so the prefix and index
            // here must match the ones used there.
            start->setObjectName(u"time_slot_start_"_s + QString::number(i));
            auto* end =
                new TimeField(fields_,
                              {.label = loc(u"end_time"_s),
                               .onChanged = [this, i](const TimeOfDay& time) { setEnd(i, time); },
                               .value = timeSlotFieldText(slot.endTimeInSeconds()),
                               .showIcon = true,
                               .validator = [this, i](const TimeOfDay& time) -> std::optional<QString> {
                                   // The list may have become shorter since this row was built;
                                   // such an index passes as valid instead of reading past the end
                                   // of the vector.
                                   if (i >= int(timeSlots_.size())) return std::nullopt;
                                   // The start is taken from timeSlots_ when the check runs, so a
                                   // start edited after the row was built is the one compared.
                                   if (endIsAfterStart(timeSlots_.at(std::size_t(i)).startTimeInSeconds(), time))
                                       return std::nullopt;
                                   return loc(u"error_message_compare_time"_s, u"app_constants"_s);
                               }},
                              rows);
            end->setObjectName(u"time_slot_end_"_s + QString::number(i));
            auto* remove = new KsIconButton({.glyph = DialogIcons::kDeleteOutline,
                                             .onPressed = [this, i] { removeSlot(i); },
                                             .tooltip = locText(u"global"_s, u"delete"_s),
                                             .color = KitColors::kRed},
                                            rows);
            remove->setObjectName(u"time_slot_delete_"_s + QString::number(i));
            // Start and end share the row equally, whatever their texts or error lines.
            for (TimeField* field : {start, end}) field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            row->addWidget(start, 1, Qt::AlignTop);
            row->addWidget(end, 1, Qt::AlignTop);
            row->addWidget(remove, 0, Qt::AlignTop);
            column->addLayout(row);
            if (!focusAfter) focusAfter = start;
        }
        // The key picks both the button's text and its test id, so both change once the list has
        // its first slot.
        const QString addKey = timeSlots_.empty() ? u"add_item"_s : u"add_one_more_item"_s;
        QPushButton* add = TextButtonT(
            kLocPage + u"::"_s + addKey, loc(addKey), [this] { addSlot(); }, rows);
        add->setIcon(MaterialIcons::icon(kTimeSlotAddGlyph, 18, KitColors::kLink));
        add->setFont(KitFonts::bold(14));
        QPalette colours = add->palette();
        colours.setColor(QPalette::ButtonText, KitColors::kLink);
        add->setPalette(colours);
        column->addWidget(add, 0, Qt::AlignLeft);
        focusAfter = add;
    }
    slotsColumn_->addWidget(rows);
    // A widget created under a parent that is already visible stays hidden until shown, and the
    // rows should be visible before one of their controls gets the focus.
    rows->show();
    // Keyboard users stay in the list they were working in.
    if (hadFocus && focusAfter) focusAfter->setFocus(Qt::OtherFocusReason);
}

bool TimeSlotDialog::eventFilter(QObject* watched, QEvent* event) {
    // The scrolling area around the form keeps the height it first measured (and Qt caps
    // it at a few dozen lines), so rows and error lines that come later would scroll
    // while the window has room: it is given the form's height, up to its own maximum.
    if (watched == body_ && event->type() == QEvent::LayoutRequest)
        QTimer::singleShot(0, this, [this] {
            // The zero timer delays this until the current event is done, so the size hint
            // reflects the new layout. With the dialog as its context, the call is dropped if the
            // dialog is destroyed first.
            auto* scroll = findChild<QScrollArea*>(u"tid_dialog_content"_s);
            if (!scroll) return;
            // The frame takes room at the top and bottom: a form of 300 with a frame width of 1
            // asks for 302, or less if the area's maximum is lower.
            const int wanted = body_->sizeHint().height() + 2 * scroll->frameWidth();
            scroll->setMinimumHeight(std::min(wanted, scroll->maximumHeight()));
        });
    return BasicDialogHeadless::eventFilter(watched, event);
}

// An end of 00:00 gives 0 and passes for any start. Otherwise the end must be strictly later: for
// a start of 28800, 08:00 fails and 08:01, which is 28860, passes.
bool TimeSlotDialog::endIsAfterStart(qint64 startSeconds, const TimeOfDay& end) {
    const qint64 endSeconds = qint64(end.hour) * 3600 + qint64(end.minute) * 60;
    return endSeconds == 0 || startSeconds < endSeconds;
}

void TimeSlotDialog::setAvailability(TimeSlotAvailability availability) {
    availability_ = availability;
    // Keeps the dropdown in step when the change comes from a direct call and not from the control
    // itself.
    if (auto* field = body_->findChild<InputDropdownField<TimeSlotAvailability>*>()) field->setValue(availability);
    if (availability == TimeSlotAvailability::AVAILABLE_24_HOURS) {
        // The edited ranges are discarded here, so switching back to a time range does not restore
        // them.
        timeSlots_ = {TimeSlot()};
    } else {
        // Real ranges in a mixed list survive. If the list held only all-day slots it becomes
        // empty, and the rebuild shows the warning that the mode is not available.
        std::erase_if(timeSlots_, [](const TimeSlot& slot) { return slot.isAllDay(); });
    }
    rebuildSlots();
}

// The number of slots stays the same, so the field is updated in place and the row in use is not
// destroyed under the parent's hands. An index outside the list is ignored.
void TimeSlotDialog::setStart(int index, const TimeOfDay& time) {
    if (index < 0 || index >= int(timeSlots_.size())) return;
    timeSlots_[std::size_t(index)].startTime = TimeOfDayExtensions::formatWithSeconds(time);
    if (auto* field = body_->findChild<TimeField*>(u"time_slot_start_"_s + QString::number(index)))
        field->setValue(timeSlotFieldText(timeSlots_[std::size_t(index)].startTimeInSeconds()));
}

// Stores the end even when it is not after the start; that comparison belongs to the end field's
// validator.
void TimeSlotDialog::setEnd(int index, const TimeOfDay& time) {
    if (index < 0 || index >= int(timeSlots_.size())) return;
    timeSlots_[std::size_t(index)].endTime = TimeOfDayExtensions::formatWithSeconds(time);
    if (auto* field = body_->findChild<TimeField*>(u"time_slot_end_"_s + QString::number(index)))
        field->setValue(timeSlotFieldText(timeSlots_[std::size_t(index)].endTimeInSeconds()));
}

void TimeSlotDialog::addSlot() {
    // The new slot has no days yet; they are stamped on in result(). Pressing add twice makes two
    // equal slots, which stay separate rows here and become one in the answer.
    timeSlots_.push_back(TimeSlot({}, u"06:00:00"_s, u"22:00:00"_s, QString()));
    rebuildSlots();
}

void TimeSlotDialog::removeSlot(int index) {
    if (index < 0 || index >= int(timeSlots_.size())) return;
    timeSlots_.erase(timeSlots_.begin() + index);
    rebuildSlots();
}

// Works on a copy, so the rows in the dialog stay as entered. The days must be stamped before
// merging, because overlap needs a shared day and a freshly added slot has none.
TimeSlotDialog::Result TimeSlotDialog::result() const {
    std::vector<TimeSlot> stamped = timeSlots_;
    for (TimeSlot& slot : stamped) slot.days = days();
    return {days(), mergeOverlappingTimeSlots(std::move(stamped))};
}

// Once sorted, the slots are gathered into `current` until one does not overlap it. 08:00 to
// 10:00, 09:00 to 12:00 and 14:00 to 15:00 first grow `current` to 08:00 to 12:00; the third does
// not overlap, so that slot is stored and 14:00 to 15:00 becomes `current`.
std::vector<TimeSlot> TimeSlotDialog::mergeOverlappingTimeSlots(std::vector<TimeSlot> slots) {
    if (slots.empty()) return slots;
    // A stable sort keeps slots with equal starts in their given order, so the days and texts of
    // the merged slot do not vary between runs.
    std::stable_sort(slots.begin(), slots.end(), [](const TimeSlot& a, const TimeSlot& b) {
        return a.startTimeInSeconds() < b.startTimeInSeconds();
    });
    std::vector<TimeSlot> merged;
    TimeSlot current = slots.front();
    for (std::size_t i = 1; i < slots.size(); ++i) {
        const TimeSlot& following = slots[i];
        if (current.isOverlap(following)) {
            current = mergedTimeSlot(current, following, current.days);
            continue;
        }
        if (!merged.empty() && merged.back().isOverlap(current)) {
            const TimeSlot last = merged.back();
            merged.pop_back();
            current = mergedTimeSlot(last, current, current.days);
        }
        merged.push_back(current);
        current = following;
    }
    // The loop stores a slot only when a later one fails to overlap it, so the last is still
    // pending here. A list of one skips the loop and is stored by this line alone.
    merged.push_back(current);
    return merged;
}

// The QVariant must hold exactly this Result type, since openDialog converts it back and gives
// nothing if it cannot.
QVariant TimeSlotDialog::answer() const { return QVariant::fromValue(result()); }

QCoro::Task<std::optional<TimeSlotDialog::Result>> TimeSlotDialog::open(QWidget* from, std::vector<TimeSlot> slots,
                                                                        QString weekdayKey, FieldDependencies fields) {
    return openDialog<Result>(from, new TimeSlotDialog(std::move(slots), std::move(weekdayKey), std::move(fields)));
}
