/*
 * Holds the calendar a schedule dialog is editing and builds the widgets that show it. Controls
 * call the setters of ScheduleDays, which change the optional calendar in place; the dialog then
 * rebuilds its sections from that state, and check() decides whether the result may be saved. For
 * a rebuild, ScheduleSectionFocus has to be constructed while the old sections still stand, and
 * its restore() called once the new ones exist. The handlers made by addScheduleRepeatAndEnd write
 * to the ScheduleDays first and call `changed` second, so a rebuild started there reads the new
 * values.
 */
#include "app/dialogs/calendar/schedule_days.h"

#include "app/extensions/timestamp_extensions.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/fields/date_field.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/text_style.h"
#include "app/widget/value_picker/value_picker_field.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kScheduleDaysPage = u"manage_schedule_view"_s;
constexpr int kScheduleDaysMaxRepeat = 99;

// The calendar day of an instant in the app time zone; two instants of one day compare equal
// whatever their clock times.
QDate scheduleDaysDay(const platform::Timestamp& t) { return AppTimeZone::fromMillis(t.millisecondsSinceEpoch()).date(); }
}  // namespace

ScheduleDays::ScheduleDays(std::optional<Calendar> calendar, std::function<QDateTime()> now, OneOffChoice oneOff)
    : calendar_(std::move(calendar)), now_(std::move(now)), oneOff_(oneOff) {}

platform::Timestamp ScheduleDays::now() const {
    return platform::Timestamp::fromMillisecondsSinceEpoch(now_().toMSecsSinceEpoch());
}

RecurrenceType ScheduleDays::shownType() const { return calendar_ ? calendar_->recurrenceType : RecurrenceType::ONE_OFF; }

QStringList ScheduleDays::shownList() const { return calendar_ ? calendar_->recurrenceList : QStringList(); }

// The message goes even when no calendar is held; the list itself is then dropped, as there is
// nothing to store it in.
void ScheduleDays::setList(const QStringList& list) {
    error_.reset();
    if (calendar_) calendar_->recurrenceList = list;
}

// Choosing the type already shown changes nothing but the message. Without a calendar the shown
// type is ONE_OFF, so choosing ONE_OFF then leaves the state empty until pickStart makes a
// calendar.
void ScheduleDays::chooseType(std::optional<RecurrenceType> type) {
    error_.reset();
    if (!type || *type == shownType()) return;
    // The start day survives a change of type; only without a calendar does it fall back to the
    // start of today.
    const platform::Timestamp start = calendar_ ? calendar_->startDate : TimestampExtensions::toDayStart(now());
    // These factories receive the start alone, so the repeat interval and end day picked for the
    // former type are not handed on.
    switch (*type) {
    case RecurrenceType::DAILY: calendar_ = Calendar::instanceDaily(start); return;
    case RecurrenceType::WEEKEND: calendar_ = Calendar::instanceWeekend(start); return;
    case RecurrenceType::WEEKDAYS: calendar_ = Calendar::instanceWeekdays(start); return;
    case RecurrenceType::NONE: calendar_ = Calendar::instanceNone(start); return;
    case RecurrenceType::ONE_OFF:
        if (oneOff_ == OneOffChoice::FreshOnStartDay) {
            calendar_ = Calendar::instanceOneOff(start);
            return;
        }
        // With LikeOtherTypes, ONE_OFF goes on to the general path below.
        break;
    default: break;
    }
    // The list is emptied because its entries belong to the former type. Until setList fills it
    // again, check() fails for the new type.
    if (calendar_)
        calendar_ = calendar_->copyWith({.recurrenceType = *type, .recurrenceList = QStringList()});
    else
        calendar_ = Calendar::instance(*type, now());
}

// With no calendar or a one-off, the calendar is made anew for the day, so one is held when the
// start is assigned. Any other type keeps its list, interval and end, and only its start moves.
void ScheduleDays::pickStart(const platform::Timestamp& day) {
    if (!calendar_ || calendar_->recurrenceType == RecurrenceType::ONE_OFF) calendar_ = Calendar::instanceOneOff(day);
    calendar_->startDate = day;
}

void ScheduleDays::setRepeatInterval(qint64 interval) {
    if (calendar_) calendar_->repeatInterval = interval;
}

// An end before the start is accepted here; check() is what reports it.
void ScheduleDays::pickEnd(const platform::Timestamp& day) {
    if (calendar_) calendar_->endDate = day;
}

void ScheduleDays::clearEnd() {
    if (calendar_) calendar_->endDate.reset();
}

void ScheduleDays::reset() {
    calendar_.reset();
    error_.reset();
}

// Having no calendar is a valid choice and passes, which also removes an earlier message.
bool ScheduleDays::check() {
    error_ = calendar_ ? validate(*calendar_) : std::nullopt;
    return !error_;
}

// When both checks fail, the date message wins. A start on the 10th at 15:00 with an end on the
// 10th at 00:00 passes, while an end on the 9th fails.
std::optional<QString> ScheduleDays::validate(const Calendar& calendar) {
    // By day: a start at the clock time and an end picked for the same day are one day.
    if (calendar.endDate && scheduleDaysDay(*calendar.endDate) < scheduleDaysDay(calendar.startDate))
        return locText(u"app_constants"_s, u"error_message_compare_date"_s);
    if (calendar.recurrenceType != RecurrenceType::DAILY && calendar.recurrenceList.isEmpty())
        return locText(u"app_constants"_s, u"error_message_recurrence_empty_list"_s);
    return std::nullopt;
}

// The returned layout has no parent, so the caller must add it to one. The title takes all the
// stretch, which pushes the reset link to the right edge.
QHBoxLayout* scheduleSectionHead(const QString& title, const std::optional<QString>& resetId,
                                 std::function<void()> onReset, QWidget* parent) {
    auto* head = new QHBoxLayout;
    head->addWidget(TextT(std::nullopt, title,
                          TextStyle{.color = KitColors::kText, .fontSize = 16, .fontWeight = QFont::Bold}, parent),
                    1);
    if (resetId) {
        QPushButton* reset = TextButtonT(*resetId, locText(u"global"_s, u"reset"_s), std::move(onReset), parent);
        QPalette colours = reset->palette();
        colours.setColor(QPalette::ButtonText, KitColors::kLink);
        reset->setPalette(colours);
        head->addWidget(reset);
    }
    return head;
}

// Deletion waits for the event loop, so a control inside the section can trigger the rebuild and
// still return from its own handler.
void retireScheduleSection(QWidget* section) {
    if (!section) return;
    for (QObject* child : section->findChildren<QObject*>()) child->setObjectName(QString());
    section->hide();
    section->setParent(nullptr);
    section->deleteLater();
}

ScheduleSectionFocus::ScheduleSectionFocus(const QWidget* dialog, const QWidget* top, const QWidget* bottom) {
    QWidget* focused = QApplication::focusWidget();
    inTop_ = top && top->isAncestorOf(focused);
    inBottom_ = bottom && bottom->isAncestorOf(focused);
    // Takes the nearest name from the focused widget upwards, stopping below the dialog. An
    // unnamed editor inside a named field is thus remembered by the field's name.
    for (QWidget* at = focused; at && at != dialog && name_.isEmpty(); at = at->parentWidget()) name_ = at->objectName();
}

// Does nothing if the focus was outside both sections or the named control was not rebuilt, for
// example a repeat picker gone after a change of type.
void ScheduleSectionFocus::restore(QWidget* top, QWidget* bottom) const {
    QWidget* section = inTop_ ? top : (inBottom_ ? bottom : nullptr);
    if (!section || name_.isEmpty()) return;
    QWidget* again = section->findChild<QWidget*>(name_);
    if (!again) return;
    QWidget* target = again->focusProxy() ? again->focusProxy() : again;
    // A named field may be a mere container that Tab skips; the focus then goes to its first
    // descendant that accepts Tab.
    if (!(target->focusPolicy() & Qt::TabFocus))
        for (QWidget* child : again->findChildren<QWidget*>())
            if (child->focusPolicy() & Qt::TabFocus) {
                target = child;
                break;
            }
    target->setFocus(Qt::OtherFocusReason);
}

// The handlers keep a reference to `days`, so it must outlive the widgets made here.
void addScheduleRepeatAndEnd(QVBoxLayout* column, QWidget* parent, ScheduleDays& days,
                             std::function<QDateTime()> now, std::function<void()> changed) {
    const std::optional<Calendar>& calendar = days.calendar();
    const RecurrenceType type = days.shownType();
    if (!calendar || type == RecurrenceType::NONE || type == RecurrenceType::ONE_OFF) return;
    if (type == RecurrenceType::DAILY || type == RecurrenceType::WEEKEND || type == RecurrenceType::WEEKDAYS ||
        type == RecurrenceType::WEEKLY) {
        const QString page = u"data_time_extensions"_s;
        // A stored interval below 1 is shown as 1; the calendar keeps its own value until the user
        // picks another.
        const qint64 interval = calendar->repeatInterval < 1 ? 1 : calendar->repeatInterval;
        auto* row = new QHBoxLayout;
        const QString repeatEvery = locText(page, u"repeat_every"_s);
        row->addWidget(TextT(std::nullopt, repeatEvery, std::nullopt, parent));
        QVariantList values;
        for (int i = 1; i <= kScheduleDaysMaxRepeat; ++i) values.append(i);
        auto* picker = new ValuePickerField({.testId = u"manage_schedule_repeat_every_picker"_s,
                                             .dialogTitle = repeatEvery,
                                             .onChanged =
                                                 [&days, changed](const std::optional<QVariant>& value) {
                                                     if (!value) return;
                                                     days.setRepeatInterval(value->toLongLong());
                                                     changed();
                                                 },
                                             .value = QVariant(int(interval)),
                                             .values = values,
                                             .fontSize = 38},
                                            parent);
        picker->setObjectName(u"manage_schedule_repeat_every_picker"_s);
        picker->setFixedWidth(48);
        picker->setAccessibleName(repeatEvery);
        row->addWidget(picker);
        const bool daily = type == RecurrenceType::DAILY;
        // Only DAILY counts in days. WEEKLY with 1 reads "week" and with 3 "weeks"; WEEKEND and
        // WEEKDAYS count in weeks too.
        const QString unit = interval == 1 ? (daily ? u"day"_s : u"week"_s) : (daily ? u"days"_s : u"weeks"_s);
        row->addWidget(TextT(u"manage_schedule_repeat_unit"_s, locText(page, unit), std::nullopt, parent));
        row->addStretch(1);
        column->addLayout(row);
    }
    const QString endsId = kScheduleDaysPage + u"::ends"_s;
    // Recurring types without a repeat row still get this field.
    auto* end = new DateField(
        {.now = std::move(now)},
        {.id = endsId,
         .label = locText(kScheduleDaysPage, u"ends"_s),
         .placeholder = locText(kScheduleDaysPage, u"never"_s),
         .onChanged =
             [&days, changed](const platform::Timestamp& day) {
                 days.pickEnd(day);
                 changed();
             },
         .onClear =
             [&days, changed] {
                 days.clearEnd();
                 changed();
             },
         .value = calendar->endDate ? std::optional(TimestampExtensions::toDayStart(*calendar->endDate)) : std::nullopt},
        parent);
    end->setObjectName(endsId);
    column->addWidget(end);
}
