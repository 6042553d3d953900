/*
 * Edits the schedule of one activity: its calendar, time slot, reminders and overdue consequence.
 * Day choices live in days_ and consequence choices in consequences_, while the time slot, time
 * type and reminders are held by the dialog. Control handlers change that state and then call
 * rebuild(), which replaces the sections above and below a RecurrenceEditor that lives as long as
 * the dialog. save() validates the state, then either rebuilds with the errors shown or closes
 * with a Result holding a changed copy of the activity and an optional mode rule. open() shows the
 * dialog and unpacks that Result for its caller.
 */
#include "app/dialogs/activity/manage_activity_schedule_dialog.h"

#include "app/constants/app_constants.h"
#include "app/constants/field_placeholder.h"
#include "app/dialogs/activity/reminder_dialog.h"
#include "app/dialogs/activity/schedule_note.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/calendar/recurrence_editor.h"
#include "app/widget/fields/date_field.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/time_field.h"
#include "app/widget/guarded.h"
#include "app/widget/labels/warning_label.h"
#include "app/widget/material_icons.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/tags/tags_suggest.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/value_picker/value_picker_field.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Serves both as the page for looking up texts and as the prefix of widget names, so changing it
// affects both.
const QString kActivitySchedulePage = u"manage_schedule_view"_s;
QString activityScheduleText(const QString& key) { return locText(kActivitySchedulePage, key); }
// Joins page and key into a widget name: "date" gives "manage_schedule_view::date".
QString activityScheduleKeyName(const QString& key) { return kActivitySchedulePage + u"::"_s + key; }

constexpr char16_t kActivityScheduleRepeatGlyph = 0xe040;  // repeat
constexpr char16_t kActivityScheduleAddGlyph = 0xe145;     // add
constexpr qint64 kActivityScheduleDateRangeDays = 365;

// Carries over the moment only, as milliseconds since the epoch; the time zone of `t` is dropped.
platform::Timestamp activityScheduleInstant(const QDateTime& t) {
    return platform::Timestamp::fromMillisecondsSinceEpoch(t.toMSecsSinceEpoch());
}

QLabel* activityScheduleIcon(char16_t glyph, QWidget* parent) {
    auto* icon = new QLabel(parent);
    icon->setPixmap(MaterialIcons::icon(glyph, 20, KitColors::kTextGrey).pixmap(20, 20));
    return icon;
}

}  // namespace

// The parameters are moved from, so later initialisers read the members instead. That needs
// activity_ and dependencies_ declared ahead of days_ and consequences_, as members are
// initialised in declaration order. Only the first calendar of the activity is edited; with none,
// days_ starts without one.
ManageActivityScheduleDialog::ManageActivityScheduleDialog(Activity activity, std::optional<ModeRule> modeRule,
                                                           Dependencies dependencies, QWidget* parent)
    : DialogFrame(parent),
      dependencies_(std::move(dependencies)),
      activity_(std::move(activity)),
      days_(activity_.calendars.empty() ? std::nullopt : std::optional(activity_.calendars.front()), dependencies_.now,
            ScheduleDays::OneOffChoice::FreshOnStartDay),
      consequences_(activity_, std::move(modeRule)) {
    setObjectName(u"tid_manage_activity_schedule_dialog"_s);
    // An activity with a calendar but no slot has no due time, so its slot starts as 0 to 0.
    // Without a calendar the slot gets the default due time, ready for when a date is picked.
    if (activity_.timeSlot)
        timeSlot_ = *activity_.timeSlot;
    else
        timeSlot_ = CalendarTimeSlot(std::nullopt, 0, days_.calendar() ? 0 : kDefaultDueTime);
    reminders_ = activity_.reminders;
    // The time type isn't stored but derived from the slot. A start of 0 counts as no start: 32400
    // to 61200 (09:00 to 17:00) opens as RANGE, 0 to 61200 as DUE. A calendar without a slot opens
    // as NO_DUE_TIME, which is how save() writes that choice.
    if (activity_.timeSlot || !days_.calendar())
        scheduleTimeType_ = timeSlot_.startTime != 0 ? ScheduleTimeType::RANGE : ScheduleTimeType::DUE;
    else
        scheduleTimeType_ = ScheduleTimeType::NO_DUE_TIME;

    const QString title = activityScheduleText(u"title_activity"_s);
    setTitle(title);
    setPreferredWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);

    auto* head = new QHBoxLayout;
    head->addWidget(TextT(std::nullopt, title,
                          TextStyle{.color = KitColors::kText, .fontSize = 24, .fontWeight = QFont::Bold}, this),
                    1);
    head->addWidget(makeCloseButton([this] { closeWith(); }, u"manage_schedule_close"_s));
    column->addLayout(head);
    column->addWidget(divider(this));

    // Only the card scrolls. The title row and the buttons sit in the outer column, so they stay
    // in view however long the form grows.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_ = scroll;
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it.
    auto* cardHolder = new QWidget;
    card_ = new QVBoxLayout(cardHolder);
    card_->setContentsMargins(16, 16, 16, 16);
    card_->setSpacing(12);
    scroll->setWidget(cardHolder);
    column->addWidget(scroll, 1);

    // Created once and kept across rebuilds, unlike the sections around it, so an edit in progress
    // in the editor isn't lost when its own callback leads to rebuild().
    recurrence_ = new RecurrenceEditor(shownType(), days_.shownList(),
                                       {.addDateText = activityScheduleText(u"add_another_date"_s),
                                        .today = [this] { return now().date(); },
                                        .onChanged = [this](const QStringList& list) { listChanged(list); },
                                        .onMonthChosen =
                                            [this] {
                                                // The error has to go before the rebuild, since
                                                // buildBottom() shows the refusal note for as long
                                                // as days_ holds an error.
                                                days_.clearError();
                                                rebuild();
                                            }},
                                       cardHolder);
    card_->addWidget(recurrence_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    const QString cancelId = u"global::cancel"_s;
    const QString saveId = u"global::save"_s;
    buttons->addWidget(dialogButton(
                           cancelId, DialogTexts::cancel(), ButtonStyles::SECONDARY(), [this] { closeWith(); }, this),
                       1);
    ProgressButton* saveButton = dialogButton(
        saveId, DialogTexts::save(), ButtonStyles::PRIMARY(), [this] { save(); }, this);
    buttons->addWidget(saveButton, 1);
    column->addLayout(buttons);
    setSubmitButton(saveButton);
    // Escape, Cancel and the close button all close without a value, which open() reports as no
    // result.
    setEscapeAction([this] { closeWith(); });
    // Has to come after recurrence_ is created and placed: rebuild() takes the parent for the new
    // sections from it and lays them out around it.
    rebuild();

    // Called at once when the family's modes are already known.
    if (dependencies_.modes)
        subscriptions_.add(dependencies_.modes([this](const std::optional<std::vector<Profile>>& modes) {
            // No modes known yet: consequences_ keeps what it has and the form isn't rebuilt until
            // a list arrives.
            if (!modes) return;
            consequences_.setListOfModes(*modes);
            rebuild();
        }));
}

// The subscription callback captures `this`, so it is dropped here while the members it uses still
// exist.
ManageActivityScheduleDialog::~ManageActivityScheduleDialog() { subscriptions_.clear(); }

// The limit is worked out from the window height when the dialog is shown, not in the constructor,
// where the dialog isn't in its window yet.
void ManageActivityScheduleDialog::showEvent(QShowEvent* event) {
    DialogFrame::showEvent(event);
    scroll_->setMaximumHeight(static_cast<int>(MAX_DESKTOP_POPUP_CONTENT_HEIGHT(double(windowHeight()))));
}

// The dialog pointer isn't used once the wait is over; everything needed is in the answer. A close
// without a value, or with something other than a Result, gives nothing.
QCoro::Task<std::optional<ManageActivityScheduleDialog::Result>> ManageActivityScheduleDialog::open(
    QWidget* from, Dependencies dependencies, Activity activity, std::optional<ModeRule> modeRule) {
    auto* dialog = new ManageActivityScheduleDialog(std::move(activity), std::move(modeRule), std::move(dependencies));
    auto showing = PopupStack::showInModalBottomSheet(from, dialog);
    const BlurredPopup::Result answer = co_await std::move(showing);
    std::optional<Result> result;
    if (answer && answer->canConvert<Result>()) result = answer->value<Result>();
    co_return result;
}

QDateTime ManageActivityScheduleDialog::now() const { return dependencies_.now(); }

// Compares seconds since midnight. 09:00 to 17:00 (32400, 61200) passes, 10:00 to 10:00 is refused
// as equal, and 22:00 to 00:00 passes because of the midnight rule. A DUE slot has a start of 0,
// so it passes with whatever end it holds.
std::optional<QString> ManageActivityScheduleDialog::validateTime(const CalendarTimeSlot& slot) {
    // An end of 0 is midnight, after any start.
    if (slot.endTime != 0 && slot.startTime >= slot.endTime)
        return locText(u"app_constants"_s, u"error_message_compare_time"_s);
    return std::nullopt;
}

// ---- Building -------------------------------------------------------------------------------

void ManageActivityScheduleDialog::rebuild() {
    // Made before the old sections are retired, while the focused control can still be found in
    // them; restore() below uses it on the new ones.
    const ScheduleSectionFocus focus(this, top_, bottom_);
    // The call may come from a control inside one of these sections that is still running its own
    // handler, so deleting the section outright here would destroy the caller under its own feet.
    retireScheduleSection(top_);
    retireScheduleSection(bottom_);
    QWidget* holder = recurrence_->parentWidget();
    top_ = buildTop(holder);
    bottom_ = buildBottom(holder);
    // The kept editor is already in the layout: index 0 puts the new top above it and appending
    // puts the new bottom below it.
    card_->insertWidget(0, top_);
    card_->addWidget(bottom_);
    // The editor is left alone when it already shows the right type and list, so a rebuild for
    // some other reason, such as a new reminder, doesn't reset it.
    if (recurrence_->type() != shownType() || recurrence_->list() != days_.shownList())
        recurrence_->setRecurrence(shownType(), days_.shownList());
    focus.restore(top_, bottom_);
}

// Builds the part above the recurrence editor: the heading, the start date, a note when nothing is
// scheduled, and the recurrence type. It reads the current state only, so it has to be built anew
// after each change.
QWidget* ManageActivityScheduleDialog::buildTop(QWidget* parent) {
    auto* top = new QWidget(parent);
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const RecurrenceType type = shownType();

    // The id of the clear button is passed only when there is a calendar to clear.
    column->addLayout(scheduleSectionHead(
        activityScheduleText(u"set_date_title"_s), days_.calendar() ? std::optional(u"tid_btn_clear_date"_s) : std::nullopt,
        [this] { resetDate(); }, top));

    if (type != RecurrenceType::NONE) {
        const QString id = activityScheduleKeyName(u"date"_s);
        const platform::Timestamp today = TimestampExtensions::toDayStart(activityScheduleInstant(now()));
        platform::Timestamp first = today;
        // Adds calendar days in the app's time zone instead of 365 times 24 hours, so the limit
        // stays at the start of a day across a clock change.
        platform::Timestamp last = activityScheduleInstant(
            AppTimeZone::fromMillis(today.millisecondsSinceEpoch()).addDays(kActivityScheduleDateRangeDays));
        std::optional<platform::Timestamp> value;
        if (days_.calendar()) {
            value = TimestampExtensions::toDayStart(days_.calendar()->startDate);
            // Widened to hold the start already chosen.
            if (value->millisecondsSinceEpoch() < first.millisecondsSinceEpoch()) first = *value;
            // For a start 400 days ahead the last day moves from 365 to 400 days; a start in the
            // past moves the first day back in the same way. Without this the field's value would
            // lie outside its own range.
            if (value->millisecondsSinceEpoch() > last.millisecondsSinceEpoch()) last = *value;
        }
        auto* start = new DateField({.now = dependencies_.now},
                                    {.id = id,
                                     .label = type == RecurrenceType::ONE_OFF ? locText(u"global"_s, u"date"_s)
                                                                              : activityScheduleText(u"starts"_s),
                                     .placeholder = locText(u"data_time_extensions"_s, u"anytime"_s),
                                     .onChanged = [this](const platform::Timestamp& day) { pickStartDate(day); },
                                     .value = value,
                                     .firstDate = first,
                                     .lastDate = last},
                                    top);
        start->setObjectName(id);
        column->addWidget(start);
    }
    // Tested apart from the type: should a type be shown while there is no calendar, the date
    // field above is empty and this note stands below it.
    if (!days_.calendar()) {
        const QString id = activityScheduleKeyName(u"no_schedule_note"_s);
        column->addWidget(
            makeScheduleNote(id, activityScheduleText(u"no_schedule_note"_s), KitColors::kFilterBlue, top));
    }

    const auto types = enumValues<RecurrenceType>();
    auto* recurrence = new InputDropdownField<RecurrenceType>(
        {.label = FieldPlaceholder::RECURRENCE(),
         .items = std::vector<RecurrenceType>(types.begin(), types.end()),
         .value = type,
         .onChanged = [this](const RecurrenceType& chosen) { chooseType(chosen); },
         .itemLabel = [](const RecurrenceType& value) { return RecurrenceTypeExt::title(value); },
         .id = u"manage_schedule_recurrence_type"_s,
         .prefixIcon = activityScheduleIcon(kActivityScheduleRepeatGlyph, top)},
        top);
    recurrence->setObjectName(u"manage_schedule_recurrence_type"_s);
    column->addWidget(recurrence);
    // Set again on each build, because the combo box registered before belongs to the section just
    // retired.
    setFirstField(recurrence->comboBox());
    return top;
}

// Builds the part below the recurrence editor. Time and reminders appear only with a calendar, in
// step with save(), which drops both when there is none.
QWidget* ManageActivityScheduleDialog::buildBottom(QWidget* parent) {
    auto* bottom = new QWidget(parent);
    auto* column = new QVBoxLayout(bottom);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    addScheduleRepeatAndEnd(column, bottom, days_, dependencies_.now, [this] { rebuild(); });
    if (days_.error())
        column->addWidget(
            makeScheduleNote(u"tid_date_validation_error"_s, *days_.error(), KitColors::kScheduleRefused, bottom));
    if (days_.calendar()) {
        column->addSpacing(8);
        addTimeSection(column, bottom);
        column->addSpacing(8);
        addReminderSection(column, bottom);
    }
    column->addStretch(1);
    return bottom;
}

void ManageActivityScheduleDialog::addTimeSection(QVBoxLayout* column, QWidget* parent) {
    // True when the slot or the type differs from what resetTime() sets, so the clear button
    // disappears once the defaults are back.
    const bool changed =
        timeSlot_.startTime != 0 || timeSlot_.endTime != kDefaultDueTime || scheduleTimeType_ != ScheduleTimeType::DUE;
    column->addLayout(scheduleSectionHead(
        activityScheduleText(u"set_time_title"_s), changed ? std::optional(u"tid_btn_clear_time"_s) : std::nullopt,
        [this] { resetTime(); }, parent));

    const auto types = enumValues<ScheduleTimeType>();
    auto* timeType = new InputDropdownField<ScheduleTimeType>(
        {.items = std::vector<ScheduleTimeType>(types.begin(), types.end()),
         .value = scheduleTimeType_,
         .onChanged = [this](const ScheduleTimeType& chosen) { chooseTimeType(chosen); },
         .itemLabel = [](const ScheduleTimeType& value) { return ScheduleTimeTypeExt::title(value); },
         .id = u"manage_schedule_time_type"_s},
        parent);
    timeType->setObjectName(u"manage_schedule_time_type"_s);
    timeType->setAccessibleName(activityScheduleText(u"set_time_title"_s));
    column->addWidget(timeType);

    const platform::Timestamp at = activityScheduleInstant(now());
    const FieldDependencies fields{.now = dependencies_.now};
    // The key names both the label text and the widget. Capturing by reference is fine because the
    // lambda is called only within this method; the handler passed in outlives it and so is moved
    // into the field.
    auto timeField = [&](const QString& key, qint64 seconds, std::function<void(const TimeOfDay&)> onChanged) {
        const QString id = activityScheduleKeyName(key);
        auto* field = new TimeField(fields,
                                    {.label = activityScheduleText(key),
                                     .onChanged = std::move(onChanged),
                                     .value = CalendarTimeSlot::to24StringFormat(seconds),
                                     .showIcon = true},
                                    parent);
        field->setObjectName(id);
        return field;
    };
    if (scheduleTimeType_ == ScheduleTimeType::DUE) {
        column->addWidget(timeField(u"due_time_field_name"_s, timeSlot_.endTime,
                                    [this](const TimeOfDay& time) { setEndTime(time); }));
        // Taken from the calendar itself, not from shownType(). One-off dates and NONE count as
        // not repeating, which changes the wording of the description.
        const bool repeating = days_.calendar() && days_.calendar()->recurrenceType != RecurrenceType::NONE &&
                               days_.calendar()->recurrenceType != RecurrenceType::ONE_OFF;
        column->addWidget(makeScheduleNote(u"tid_time_description"_s,
                                           timeSlot_.activityTimeDescription(at, false, repeating),
                                           KitColors::kFilterBlue, parent));
    } else if (scheduleTimeType_ == ScheduleTimeType::RANGE) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        TimeField* start =
            timeField(u"start_time"_s, timeSlot_.startTime, [this](const TimeOfDay& time) { setStartTime(time); });
        TimeField* end =
            timeField(u"end_time"_s, timeSlot_.endTime, [this](const TimeOfDay& time) { setEndTime(time); });
        for (TimeField* field : {start, end}) {
            // With the width hint ignored and equal stretch, both fields get the same width
            // however long their labels are.
            field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            row->addWidget(field, 1, Qt::AlignTop);
        }
        column->addLayout(row);
        // A chosen consequence alters the description of the range, so a new choice needs a
        // rebuild even though the times stay the same.
        const bool overdue = consequences_.type() != ConsequencesType::NONE;
        column->addWidget(makeScheduleNote(u"tid_time_description"_s, timeSlot_.activityTimeDescription(at, overdue),
                                           KitColors::kFilterBlue, parent));
    }

    consequences_.addControls(column, parent, scheduleTimeType_, [this] { rebuild(); });
    if (timeError_)
        column->addWidget(
            makeScheduleNote(u"tid_time_validation_error"_s, *timeError_, KitColors::kScheduleRefused, parent));
    consequences_.addError(column, parent);
}

// With no reminders only the heading and the add link show; the chips and the clear button need at
// least one.
void ManageActivityScheduleDialog::addReminderSection(QVBoxLayout* column, QWidget* parent) {
    column->addLayout(scheduleSectionHead(
        activityScheduleText(u"set_reminder_title"_s),
        reminders_.empty() ? std::nullopt : std::optional(u"tid_btn_clear_reminder"_s), [this] { resetReminders(); },
        parent));
    if (!reminders_.empty()) {
        // One chip per value, named by the first reminder of that value.
        QVariantList values;
        for (const Reminder& reminder : reminders_)
            if (!values.contains(QVariant(reminder.value))) values.append(QVariant(reminder.value));
        // A copy, so that the chips find their titles in the list they were built from, even after
        // reminders_ changes.
        std::vector<Reminder> shown = reminders_;
        auto* chips = new TagsSuggest(
            [shown](const TagsSuggest::Tag& tag) {
                // The first match wins. As reminders_ is kept in stable order by addReminder(),
                // that is the one added earliest among equal values.
                for (const Reminder& reminder : shown)
                    if (reminder.value == tag.toLongLong()) return reminder.title;
                return QString();
            },
            {}, values,
            {.alignment = Qt::AlignLeft,
             .id = u"tid_reminders"_s,
             .onTagRemoved = [this](const TagsSuggest::Tag& tag,
                                    const TagsSuggest::Tags&) { removeReminder(tag.toLongLong()); },
             .readOnly = true},
            parent);
        chips->setObjectName(u"tid_reminders"_s);
        column->addWidget(chips);
    }
    QPushButton* link = TextButtonT(
        u"tid_btn_add_reminder"_s, activityScheduleText(u"add_reminder"_s), [this] { askForReminder(); }, parent);
    link->setIcon(MaterialIcons::icon(kActivityScheduleAddGlyph, 18, KitColors::kLink));
    link->setFont(KitFonts::bold(14));
    QPalette colours = link->palette();
    colours.setColor(QPalette::ButtonText, KitColors::kLink);
    link->setPalette(colours);
    column->addWidget(link, 0, Qt::AlignLeft);
}

// ---- What the controls do ---------------------------------------------------------------------

void ManageActivityScheduleDialog::listChanged(const QStringList& list) {
    days_.setList(list);
    rebuild();
}

void ManageActivityScheduleDialog::chooseType(std::optional<RecurrenceType> type) {
    days_.chooseType(type);
    rebuild();
}

void ManageActivityScheduleDialog::pickStartDate(const platform::Timestamp& day) {
    days_.pickStart(day);
    rebuild();
}

void ManageActivityScheduleDialog::setRepeatInterval(qint64 interval) {
    days_.setRepeatInterval(interval);
    rebuild();
}

void ManageActivityScheduleDialog::pickEndDate(const platform::Timestamp& day) {
    days_.pickEnd(day);
    rebuild();
}

void ManageActivityScheduleDialog::clearEndDate() {
    days_.clearEnd();
    rebuild();
}

// The time and reminder sections vanish along with the calendar, so their state returns to the
// defaults. A date picked afterwards starts from the default due time with no reminders.
void ManageActivityScheduleDialog::resetDate() {
    // The consequence choice stays; without a calendar it is neither shown nor returned.
    days_.reset();
    timeError_.reset();
    timeSlot_ = CalendarTimeSlot(std::nullopt, 0, kDefaultDueTime);
    scheduleTimeType_ = ScheduleTimeType::DUE;
    reminders_.clear();
    rebuild();
}

// DUE zeroes the start, since a start other than 0 would be read as a range on the next opening.
// NO_DUE_TIME leaves the slot alone, so 09:00 to 17:00 comes back when RANGE is chosen again; by
// way of DUE the start is lost and becomes kDefaultRangeStart. Choosing the current type again
// only clears the error.
void ManageActivityScheduleDialog::chooseTimeType(ScheduleTimeType type) {
    timeError_.reset();
    if (type != scheduleTimeType_) {
        switch (type) {
        case ScheduleTimeType::DUE: timeSlot_.startTime = 0; break;
        case ScheduleTimeType::RANGE:
            if (timeSlot_.startTime == 0) timeSlot_.startTime = kDefaultRangeStart;
            break;
        case ScheduleTimeType::NO_DUE_TIME: consequences_.clear(); break;
        }
        scheduleTimeType_ = type;
    }
    rebuild();
}

// Stored as seconds since midnight: 14:30 becomes 14 * 3600 + 30 * 60 = 52200.
void ManageActivityScheduleDialog::setStartTime(const TimeOfDay& time) {
    timeSlot_.startTime = qint64(time.hour) * 3600 + qint64(time.minute) * 60;
    rebuild();
}

// 00:00 is stored as 0, which validateTime() takes as the midnight that ends the day.
void ManageActivityScheduleDialog::setEndTime(const TimeOfDay& time) {
    timeSlot_.endTime = qint64(time.hour) * 3600 + qint64(time.minute) * 60;
    rebuild();
}

// Clears consequences and reminders along with the time, but leaves the calendar in days_ as it
// is.
void ManageActivityScheduleDialog::resetTime() {
    timeSlot_ = CalendarTimeSlot(std::nullopt, 0, kDefaultDueTime);
    scheduleTimeType_ = ScheduleTimeType::DUE;
    timeError_.reset();
    consequences_.clear();
    reminders_.clear();
    rebuild();
}

void ManageActivityScheduleDialog::chooseConsequence(ConsequencesType type) {
    consequences_.choose(type);
    rebuild();
}

void ManageActivityScheduleDialog::chooseModes(std::vector<Profile> modes) {
    consequences_.setSelectedModes(std::move(modes));
    rebuild();
}

// Keeps the list ordered by value. The sort is stable, so adding a second reminder of value 10
// puts it behind the first, whose title the shared chip goes on showing. Both remain in the list
// and are saved.
void ManageActivityScheduleDialog::addReminder(const Reminder& reminder) {
    reminders_.push_back(reminder);
    std::stable_sort(reminders_.begin(), reminders_.end(),
                     [](const Reminder& a, const Reminder& b) { return a.value < b.value; });
    rebuild();
}

// Erases all reminders of this value, not just one, because a single chip stands for them all.
void ManageActivityScheduleDialog::removeReminder(qint64 value) {
    std::erase_if(reminders_, [value](const Reminder& reminder) { return reminder.value == value; });
    rebuild();
}

void ManageActivityScheduleDialog::resetReminders() {
    reminders_.clear();
    rebuild();
}

// A chooser given in the dependencies takes the place of ReminderDialog. Either one receives the
// current reminders, and an empty answer leaves the list unchanged.
void ManageActivityScheduleDialog::askForReminder() {
    auto asking = dependencies_.chooseReminder ? dependencies_.chooseReminder(this, reminders_)
                                               : ReminderDialog::open(this, reminders_);
    guarded(this, std::move(asking), [this](std::optional<Reminder> chosen) {
        if (chosen) addReminder(*chosen);
    });
}

void ManageActivityScheduleDialog::save() {
    // No calendar means no schedule: nothing is validated, and whatever hangs on a date is
    // stripped from the copy. The Result still holds an activity, so the caller can tell a removed
    // schedule from a cancelled dialog.
    if (!days_.calendar()) {
        Activity result = activity_;
        result.calendars.clear();
        result.timeSlot.reset();
        result.reminders.clear();
        result.consequencesNoRewards.reset();
        closeWith(QVariant::fromValue(Result{std::move(result), std::nullopt}));
        return;
    }
    // All three checks run before the outcome is tested, so that one attempt to save shows every
    // error together. Joining them with || would stop at the first failure.
    const bool datePasses = days_.check();
    // Without a due time the slot is not returned, so its leftover times must not block saving.
    timeError_ = scheduleTimeType_ == ScheduleTimeType::NO_DUE_TIME ? std::nullopt : validateTime(timeSlot_);
    consequences_.setError(consequences_.validateConcequnces(timeSlot_));
    if (!datePasses || timeError_ || consequences_.error()) {
        // The errors are only stored so far; the rebuild puts their notes on the form, and the
        // dialog stays open.
        rebuild();
        return;
    }
    // Starts from the activity as it was passed in, so fields this dialog doesn't edit are handed
    // back unchanged.
    Activity result = activity_;
    result.calendars = {*days_.calendar()};
    // A missing slot beside a calendar is the stored form of NO_DUE_TIME, which the constructor
    // reads back.
    if (scheduleTimeType_ == ScheduleTimeType::NO_DUE_TIME)
        result.timeSlot.reset();
    else
        result.timeSlot = timeSlot_;
    result.reminders = reminders_;
    result.consequencesNoRewards = consequences_.noRewards();
    // Built from the values just validated, the same ones that went into the activity, so the rule
    // and the schedule agree. It may be empty, in which case the Result carries no rule.
    std::optional<ModeRule> rule = consequences_.rule(*days_.calendar(), timeSlot_, scheduleTimeType_, dependencies_.newUuid);
    closeWith(QVariant::fromValue(Result{std::move(result), std::move(rule)}));
}
