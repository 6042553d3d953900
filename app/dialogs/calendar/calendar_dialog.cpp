/*
 * Edits a copy of a calendar: its recurrence, dates, access times and title. The handlers write to
 * calendar_ and then call changed, which validates it again, shows the first error and brings the
 * widgets in line with it. Handlers that touch the access times also call rebuildSlots before
 * that, because the rows are made anew instead of updated. Save closes with calendar_ as the
 * answer, which open turns back into a Calendar, or into none if the popup closed in another way.
 */
#include "app/dialogs/calendar/calendar_dialog.h"

#include "app/constants/confirmation.h"
#include "app/constants/dialog_title.h"
#include "app/constants/field_placeholder.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/loc_key.h"
#include "app/utils/pair.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/calendar/recurrence_editor.h"
#include "app/widget/dialogs/new_confirm_dialog.h"
#include "app/widget/fields/date_field.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/pickers/localized_pickers.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QApplication>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kCalendarDialogPage = u"calendar_dialog"_s;
QString calendarDialogText(const QString& key, const QString& page = kCalendarDialogPage) { return locText(page, key); }

constexpr int kCalendarDialogSlotBoxHeight = 100;
constexpr char16_t kCalendarDialogAddGlyph = 0xe145;  // add

// The day depends on the time zone, so it is read in the app's zone and not the device's.
QDate calendarDialogDay(const platform::Timestamp& t) { return AppTimeZone::fromMillis(t.millisecondsSinceEpoch()).date(); }

platform::Timestamp calendarDialogInstant(const QDateTime& t) {
    return platform::Timestamp::fromMillisecondsSinceEpoch(t.toMSecsSinceEpoch());
}

// A calendar with an id is one being edited; without an id it is a new one.
QString calendarDialogTitle(const Calendar& calendar) {
    return calendar.id ? DialogTitle::CALENDAR_EDIT() : DialogTitle::CALENDAR_ADD();
}

// The rows are destroyed only once control is back in the event loop. Until then they are
// nameless, hidden and detached, so that a search by object name finds the new rows and the old
// ones take no room in the layout.
void retireCalendarDialogRows(QWidget* widget) {
    if (!widget) return;
    for (QObject* child : widget->findChildren<QObject*>()) child->setObjectName(QString());
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

QLabel* calendarDialogCaption(const QString& text, QWidget* parent) {
    return TextT(std::nullopt, text,
                 TextStyle{.color = KitColors::kTextGrey, .fontSize = 14, .fontWeight = QFont::DemiBold}, parent);
}

}  // namespace

// The scroll area and the flag are needed as arguments for the base class, before this class has
// any members, so they are made here and passed on.
CalendarDialog::CalendarDialog(Calendar calendar, Dependencies dependencies, QWidget* parent)
    : CalendarDialog(std::move(calendar), std::move(dependencies), parent, new QScrollArea,
                     std::make_shared<bool>(false)) {}

// The callbacks go to the base class before calendar_ is constructed. canSave therefore looks at
// built first, which stays false until the members are in place; it is a shared flag because a
// member could not be read that early either. The title is also read from the parameter here,
// before calendar_ takes the value over.
CalendarDialog::CalendarDialog(Calendar calendar, Dependencies dependencies, QWidget* parent, QWidget* content,
                               std::shared_ptr<bool> built)
    : BasicDialogHead(content,
                      {.title = calendarDialogTitle(calendar),
                       .onSave = [this]() -> QCoro::Task<bool> {
                           closeWith(QVariant::fromValue(calendar_));
                           co_return true;
                       },
                       .canSave = [this, built] { return *built && !validation(calendar_).has_value(); },
                       .id = u"tid_calendar"_s},
                      parent),
      calendar_(std::move(calendar)),
      dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_calendar_dialog"_s);
    // The cast holds because the public constructor, which delegates to this one, passes a
    // QScrollArea.
    auto* scroll = static_cast<QScrollArea*>(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_ = new QWidget;
    scroll->setWidget(body_);
    *built = true;
    // changed writes to widgets that build creates, so the order matters. It also sets the first
    // error text and hides the parts that do not apply.
    build();
    changed();
}

QCoro::Task<std::optional<Calendar>> CalendarDialog::open(QWidget* from, Calendar calendar, Dependencies dependencies) {
    auto* dialog = new CalendarDialog(std::move(calendar), std::move(dependencies));
    auto showing = PopupStack::showInPopup(from, dialog);
    const BlurredPopup::Result answer = co_await std::move(showing);
    std::optional<Calendar> result;
    // Closing without Save gives no answer or one that is not a Calendar, and either becomes none.
    if (answer && answer->canConvert<Calendar>()) result = answer->value<Calendar>();
    co_return result;
}

// Returns the first problem found, or none if the calendar can be saved. Both the error line and
// canSave rely on it, so the two agree.
std::optional<QString> CalendarDialog::validation(const Calendar& calendar) {
    // Compares days and not instants: an end at 09:00 on the day the calendar starts at 18:00 is
    // accepted.
    if (calendar.endDate && calendarDialogDay(*calendar.endDate) < calendarDialogDay(calendar.startDate))
        return u"Error: Start date cannot be > end date"_s;
    if (calendar.timeSlots.empty()) return u"Error: Empty access times"_s;
    // Daily is the one type that needs no entries, as it has no days to choose between.
    if (calendar.recurrenceList.isEmpty() && calendar.recurrenceType != RecurrenceType::DAILY)
        return u"Error: Recurrence list cannot be empty"_s;
    // Times are seconds of the day. An end of 0 passes with any start, so 20:00 to 00:00 (72000
    // and 0) is valid, while 10:00 to 09:00 (36000 and 32400) is not. Equal times pass as well.
    for (const CalendarTimeSlot& slot : calendar.timeSlots)
        if (slot.endTime != 0 && slot.endTime < slot.startTime)
            return u"Error: One of the access times are invalid. Start time cannot be > end time"_s;
    return std::nullopt;
}

// Runs once and creates the widgets from top to bottom; what shows and what it says is then kept
// up by changed.
void CalendarDialog::build() {
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    const auto types = enumValues<RecurrenceType>();
    auto* type = new InputDropdownField<RecurrenceType>(
        {.label = locText(u"global"_s, u"recurrence"_s),
         .items = std::vector<RecurrenceType>(types.begin(), types.end()),
         .value = calendar_.recurrenceType,
         .onChanged = [this](const RecurrenceType& chosen) { chooseType(chosen); },
         .itemLabel = [](const RecurrenceType& value) { return RecurrenceTypeExt::title(value); },
         .id = u"calendar_dialog_recurrence_drop_down"_s},
        body_);
    type->setObjectName(u"calendar_dialog_recurrence_drop_down"_s);
    column->addWidget(type);
    setFirstField(type->comboBox());

    // The weekday row reads as initials here, and the day buttons are known by their pairs.
    recurrence_ = new RecurrenceEditor(
        calendar_.recurrenceType, calendar_.recurrenceList,
        {.toggleId = [](const QString& label, const QString& entry) -> QString {
             // The initials S and T each stand for two weekdays, so the label alone would give
             // equal ids; the entry tells them apart.
             return u"tid_checkbox"_s + Pair<QString, QString>(label, entry).toString();
         },
         .weekdayLabels = {u"S"_s, u"M"_s, u"T"_s, u"W"_s, u"T"_s, u"F"_s, u"S"_s},
         .yearlyChipPattern = u"dd MMM"_s,
         .dateChipPattern = u"dd MMM yyyy"_s,
         .toggleCaption = calendarDialogText(u"repeat_on"_s),
         .datesCaption = calendarDialogText(u"choose_date"_s),
         .addDateText = calendarDialogText(u"add_date"_s),
         .addDateLinkFirst = true,
         .hookToggles = true,
         .today = [this] { return dependencies_.now().date(); },
         .onChanged =
             [this](const QStringList& list) {
                 // The editor hands over its whole list, which replaces the old one.
                 calendar_.recurrenceList = list;
                 changed();
             },
         .onMonthChosen = [this] { changed(); }},
        body_);
    column->addWidget(recurrence_);

    // Holds the start and end dates together, so changed can hide both at once.
    dates_ = new QWidget(body_);
    auto* dates = new QVBoxLayout(dates_);
    dates->setContentsMargins(0, 0, 0, 0);
    dates->setSpacing(12);
    // now must be given: it is called without a test, unlike newUuid.
    const FieldDependencies fields{.now = dependencies_.now};
    start_ = new DateField(fields,
                           {.id = u"calendar_dialog_start_date"_s,
                            .label = calendarDialogText(u"start_date"_s),
                            .onChanged = [this](const platform::Timestamp& day) { setStartDate(day); },
                            .value = calendar_.startDate},
                           dates_);
    start_->setObjectName(u"calendar_dialog_start_date"_s);
    dates->addWidget(start_);
    auto* endRow = new QHBoxLayout;
    QLabel* endsOn = calendarDialogCaption(calendarDialogText(u"ends_on"_s), dates_);
    endSwitch_ = new SwitchField({.value = calendar_.endDate.has_value(), .onChanged = [this](bool on) { setEndDateOn(on); }},
                                 dates_);
    endSwitch_->setObjectName(u"calender_dialog_switch_end_date"_s);
    // The switch has no text of its own, so a screen reader gets the caption beside it.
    endSwitch_->setAccessibleName(endsOn->text());
    endRow->addWidget(endsOn, 1);
    endRow->addWidget(endSwitch_);
    dates->addLayout(endRow);
    // Made even if there is no end date; changed shows it while endDate is set.
    end_ = new DateField(fields,
                         {.id = u"calendar_dialog_ends_date"_s,
                          .label = calendarDialogText(u"end_date"_s),
                          .onChanged = [this](const platform::Timestamp& day) { setEndDate(day); },
                          .value = calendar_.endDate},
                         dates_);
    end_->setObjectName(u"calendar_dialog_ends_date"_s);
    dates->addWidget(end_);
    column->addWidget(dates_);

    auto* slotsHead = new QHBoxLayout;
    slotsHead->addWidget(calendarDialogCaption(locText(u"global"_s, u"access_times"_s), body_), 1);
    QPushButton* add = TextButtonT(u"tid_btn_add_time_slot_calendar_dialog"_s,
                                   locText(u"time_slot_dialog"_s, u"add_item"_s), [this] { addSlot(); }, body_);
    add->setIcon(MaterialIcons::icon(kCalendarDialogAddGlyph, 18, KitColors::kLink));
    add->setFont(KitFonts::bold(14));
    QPalette addColours = add->palette();
    addColours.setColor(QPalette::ButtonText, KitColors::kLink);
    add->setPalette(addColours);
    slotsHead->addWidget(add);
    column->addLayout(slotsHead);
    auto* slotBox = new QScrollArea(body_);
    slotBox->setObjectName(u"calendar_dialog_time_slots"_s);
    // The fixed height makes a long list of access times scroll inside its box instead of pushing
    // the title and error line down.
    slotBox->setFixedHeight(kCalendarDialogSlotBoxHeight);
    slotBox->setWidgetResizable(true);
    auto* slotHolder = new QWidget;
    // Holds a single widget with the rows of all access times, which rebuildSlots swaps as a
    // whole.
    slotsColumn_ = new QVBoxLayout(slotHolder);
    slotsColumn_->setContentsMargins(8, 4, 8, 4);
    slotBox->setWidget(slotHolder);
    column->addWidget(slotBox);

    auto* title = new InputField({.id = u"calender_dialog_title"_s,
                                  .label = FieldPlaceholder::TITLE_OPTIONAL(),
                                  .hint = calendarDialogText(u"optional_title_hint"_s),
                                  .initialValue = calendar_.title.value_or(QString()),
                                  .onChanged = [this](const QString& text) { setTitleText(text); }},
                                 body_);
    title->setObjectName(u"calender_dialog_title"_s);
    column->addWidget(title);

    errorLine_ = TextT(u"calendar_dialog_error"_s, QString(), TextStyle{.color = InputField::kErrorRed, .fontSize = 14},
                       body_);
    errorLine_->setWordWrap(true);
    column->addWidget(errorLine_);
    column->addStretch(1);
    // Comes after slotsColumn_ is made, since the rows go into it.
    rebuildSlots();
}

void CalendarDialog::changed() {
    // A valid calendar gives an empty text, which clears an earlier error.
    error_ = validation(calendar_).value_or(QString());
    errorLine_->setText(error_);
    // The dates are hidden but not cleared, so they are back when another type is chosen that
    // keeps them.
    const bool dated = calendar_.recurrenceType != RecurrenceType::NONE;
    dates_->setVisible(dated);
    start_->setValue(calendar_.startDate);
    endSwitch_->setValue(calendar_.endDate.has_value());
    end_->setValue(calendar_.endDate);
    end_->setVisible(calendar_.endDate.has_value());
    // Sets the editor only if it differs from calendar_, as after chooseType or a new start date
    // of a one-off calendar. A change made in the editor itself is thus not sent back to it.
    if (recurrence_->type() != calendar_.recurrenceType || recurrence_->list() != calendar_.recurrenceList)
        recurrence_->setRecurrence(calendar_.recurrenceType, calendar_.recurrenceList);
    refresh();
}

void CalendarDialog::rebuildSlots() {
    // Read before the old rows are retired, because hiding them takes the focus away.
    const bool hadFocus = slotRows_ && slotRows_->isAncestorOf(QApplication::focusWidget());
    retireCalendarDialogRows(slotRows_);
    auto* rows = new QWidget(slotsColumn_->parentWidget());
    slotRows_ = rows;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QWidget* focusAfter = nullptr;
    for (const CalendarTimeSlot& slot : calendar_.timeSlots) {
        // The handlers keep the id and not the slot, as the list can change before a button is
        // pressed. A slot without an id goes by the empty string, the same way the lookups below
        // treat it.
        const QString slotId = slot.id.value_or(QString());
        auto* row = new QHBoxLayout;
        QPushButton* start = TextButtonT(slotTimeId(slot, true), CalendarTimeSlot::to24StringFormat(slot.startTime),
                                         [this, slotId] { pickSlotTime(slotId, true); }, rows);
        QPushButton* end = TextButtonT(slotTimeId(slot, false), CalendarTimeSlot::to24StringFormat(slot.endTime),
                                       [this, slotId] { pickSlotTime(slotId, false); }, rows);
        start->setAccessibleName(calendarDialogText(u"start_time"_s) + u' ' + start->text());
        end->setAccessibleName(calendarDialogText(u"end_time"_s) + u' ' + end->text());
        auto* remove = new KsIconButton({.glyph = DialogIcons::kDeleteOutline,
                                         .onPressed = [this, slotId] { confirmRemoveSlot(slotId); },
                                         .tooltip = ConfirmationTitle::TIME_SLOT(),
                                         .iconSize = 20,
                                         .color = InputField::kErrorRed},
                                        rows);
        remove->setObjectName(slotDeleteId(slot));
        row->addWidget(start);
        row->addWidget(TextT(std::nullopt, u"–"_s, std::nullopt, rows));
        row->addWidget(end);
        row->addStretch(1);
        row->addWidget(remove);
        column->addLayout(row);
        if (!focusAfter) focusAfter = start;
    }
    column->addStretch(1);
    slotsColumn_->addWidget(rows);
    // A widget added to a parent that is already visible stays hidden until shown.
    rows->show();
    // If the focus was in the old rows, it moves to the first start button. With no access times
    // left there is nothing to focus.
    if (hadFocus && focusAfter) focusAfter->setFocus(Qt::OtherFocusReason);
}

// Both times are part of the id, so a change to either end renames both buttons of the row, and
// two slots with equal times share their ids.
QString CalendarDialog::slotTimeId(const CalendarTimeSlot& slot, bool start) {
    return u"tid_calendar_dialog_access_time_%1_%2"_s.arg(CalendarTimeSlot::to24StringFormat(slot.startTime),
                                                            CalendarTimeSlot::to24StringFormat(slot.endTime)) +
           (start ? u"_start_time"_s : u"_end_time"_s);
}

// Uses the end in seconds: a slot that ends at 10:00 gives tid_delete_36000, and slots with the
// same end share the id.
QString CalendarDialog::slotDeleteId(const CalendarTimeSlot& slot) { return u"tid_delete_"_s + QString::number(slot.endTime); }

void CalendarDialog::chooseType(std::optional<RecurrenceType> type) {
    if (!type) {
        qDebug() << "recurrenceType is null";
        return;
    }
    // Choosing the current type again must not throw away the days, dates or access times already
    // set.
    if (*type == calendar_.recurrenceType) return;
    const platform::Timestamp start = calendar_.startDate;
    // These three types come with a ready-made calendar that replaces the edited one, access times
    // included, which is why the rows are rebuilt. The start date is passed in, and the id and
    // title are copied over.
    std::optional<Calendar> fresh;
    if (*type == RecurrenceType::DAILY) fresh = Calendar::instanceDaily(start);
    if (*type == RecurrenceType::WEEKEND) fresh = Calendar::instanceWeekend(start);
    if (*type == RecurrenceType::WEEKDAYS) fresh = Calendar::instanceWeekdays(start);
    if (fresh) {
        // The calendar under edit stays itself: a fresh one would be added beside it.
        fresh->id = calendar_.id;
        fresh->title = calendar_.title;
        calendar_ = *fresh;
        rebuildSlots();
    } else {
        // Other types keep the dates and access times but drop the list, whose entries were made
        // for the old type. Validation then reports an empty list until an entry is set.
        calendar_ = calendar_.copyWith({.recurrenceType = *type, .recurrenceList = QStringList()});
    }
    changed();
}

// For a one-off calendar the list is replaced by this single day, written day first: 5 March gives
// an entry that begins with 05-03.
void CalendarDialog::setStartDate(const platform::Timestamp& day) {
    calendar_.startDate = day;
    // A one-off calendar is the day it starts on.
    if (calendar_.recurrenceType == RecurrenceType::ONE_OFF)
        calendar_.recurrenceList = QStringList{calendarDialogDay(day).toString(u"dd-MM-yyyy"_s)};
    changed();
}

// Turning the switch on sets the end to the current moment. If the calendar starts on a later day,
// the error line says so until one of the dates is moved. Turning it off forgets the chosen end
// date.
void CalendarDialog::setEndDateOn(bool on) {
    if (on)
        calendar_.endDate = calendarDialogInstant(dependencies_.now());
    else
        calendar_.endDate.reset();
    changed();
}

void CalendarDialog::setEndDate(const platform::Timestamp& day) {
    calendar_.endDate = day;
    changed();
}

void CalendarDialog::addSlot() {
    // A new slot runs from 0 to 0, which validation accepts. Slots are found by their id, so
    // newUuid has to return a different one on each call.
    calendar_.timeSlots.push_back(CalendarTimeSlot(dependencies_.newUuid ? dependencies_.newUuid() : QString(), 0, 0));
    rebuildSlots();
    changed();
}

void CalendarDialog::setSlotStart(const QString& slotId, qint64 seconds) { setSlotTime(slotId, seconds, true); }
void CalendarDialog::setSlotEnd(const QString& slotId, qint64 seconds) { setSlotTime(slotId, seconds, false); }

// Takes the time in seconds of the day, so 08:30 is 30600.
void CalendarDialog::setSlotTime(const QString& slotId, qint64 seconds, bool start) {
    auto& slots = calendar_.timeSlots;
    const auto found = std::find_if(slots.begin(), slots.end(),
                                    [&](const CalendarTimeSlot& slot) { return slot.id.value_or(QString()) == slotId; });
    // The slot can be gone by now, for instance if it was removed while the time picker was open.
    if (found == slots.end()) return;
    // Copied first, because erasing from the list invalidates found. Changing the first of three
    // slots A, B, C leaves B, C, A.
    CalendarTimeSlot changedSlot = *found;
    (start ? changedSlot.startTime : changedSlot.endTime) = seconds;
    // A changed slot goes to the end of the list.
    std::erase_if(slots, [&](const CalendarTimeSlot& slot) { return slot.id.value_or(QString()) == slotId; });
    slots.push_back(changedSlot);
    rebuildSlots();
    changed();
}

// An unknown id removes nothing. Removing the last slot brings up the error for empty access
// times, so Save is refused until one is added.
void CalendarDialog::removeSlot(const QString& slotId) {
    std::erase_if(calendar_.timeSlots,
                  [&](const CalendarTimeSlot& slot) { return slot.id.value_or(QString()) == slotId; });
    rebuildSlots();
    changed();
}

void CalendarDialog::setTitleText(const QString& title) {
    // An emptied field is stored as an empty text, not as no title.
    calendar_.title = title;
    changed();
}

void CalendarDialog::pickSlotTime(const QString& slotId, bool start) {
    const auto found =
        std::find_if(calendar_.timeSlots.begin(), calendar_.timeSlots.end(),
                     [&](const CalendarTimeSlot& slot) { return slot.id.value_or(QString()) == slotId; });
    if (found == calendar_.timeSlots.end()) return;
    // The remainder keeps the hour within 0 to 23: a time of 86400, a full day, opens the picker
    // at 00:00.
    const qint64 seconds = (start ? found->startTime : found->endTime) % 86'400;
    // 30600 gives hour 8 and, from the remaining 1800 seconds, minute 30.
    const TimeOfDay initial{int(seconds / 3600), int(seconds % 3600 / 60)};
    // A cancelled picker changes nothing. A picked time goes through setSlotTime, which looks the
    // slot up again by its id instead of relying on found, as the list may have changed meanwhile.
    guarded(this, showLocalizedTimePicker(this, initial, LocalisationTables::selectedLanguage()),
            [this, slotId, start](const std::optional<TimeOfDay>& picked) {
                if (picked) setSlotTime(slotId, qint64(picked->hour) * 3600 + qint64(picked->minute) * 60, start);
            });
}

void CalendarDialog::confirmRemoveSlot(const QString& slotId) {
    // The answer can come after this dialog is gone, so the callback holds a guarded pointer and
    // tests it before removing the slot.
    QPointer<CalendarDialog> self(this);
    auto* confirm = new NewConfirmDialog({.title = ConfirmationTitle::TIME_SLOT(),
                                          .message = ConfirmationMessage::TIME_SLOT(),
                                          .onResult = [self, slotId](bool yes) -> QCoro::Task<void> {
                                              if (yes && self) self->removeSlot(slotId);
                                              co_return;
                                          }});
    NewConfirmDialog::showConfirmDialog(this, confirm);
}
