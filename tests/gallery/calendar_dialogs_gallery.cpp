/*
 * Shows the calendar dialog and the balance-change schedule dialog under different recurrence
 * rules, with a fixed clock. Helpers turn a day into a timestamp, build a Calendar, open a dialog
 * on it and set the dialog on a coloured backdrop of known size. Where a sample needs a month
 * chosen or a save attempted, that happens on the dialog before it is wrapped. Both page builders
 * first turn on reduced motion, so that it already holds when the dialogs are created.
 */
#include "app/dialogs/calendar/calendar_dialog.h"
#include "app/dialogs/transaction/manage_transaction_schedule_dialog.h"
#include "app/utils/app_time_zone.h"
#include "app/widget/calendar/recurrence_editor.h"
#include "app/widget/kit_motion.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/gallery/gallery_registry.h"

#include <QTimeZone>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A Wednesday afternoon.
QDateTime calendarGalleryNow() { return QDateTime(QDate(2026, 3, 4), QTime(15, 0), QTimeZone::utc()); }

// Gives midnight of the day in the application's time zone, not in UTC, as milliseconds since the
// epoch. The same date can therefore give another timestamp when the zone differs.
platform::Timestamp calendarGalleryDay(QDate day) {
    return platform::Timestamp::fromMillisecondsSinceEpoch(AppTimeZone::at(day, QTime(0, 0)).toMSecsSinceEpoch());
}

// Adding the dialog to the layout makes the backdrop its parent, so the caller has one widget to
// own. With margins of 12, a 460 by 880 dialog gives a backdrop of 484 by 904.
QWidget* calendarGalleryBackdrop(QWidget* dialog, int width, int height) {
    auto* backdrop = new QWidget;
    // A plain child widget does not paint its palette's window colour unless this is set.
    backdrop->setAutoFillBackground(true);
    QPalette colours = backdrop->palette();
    colours.setColor(QPalette::Window, KitColors::kRule);
    backdrop->setPalette(colours);
    auto* layout = new QVBoxLayout(backdrop);
    layout->setContentsMargins(12, 12, 12, 12);
    dialog->setFixedSize(width, height);
    layout->addWidget(dialog);
    return backdrop;
}

// Passing no id gives the "add" sample; the default id stands for a calendar that exists already.
// The two slots are in seconds of the day: the first runs from 25200 to 28800, 07:00 to 08:00, and
// the second starts at 54000, 15:00, with an end of 0, which is lower than its start.
QWidget* calendarGalleryDialog(RecurrenceType type, QStringList list, std::optional<platform::Timestamp> end = {},
                               std::optional<QString> id = u"c1"_s) {
    const QDate today = calendarGalleryNow().date();
    Calendar calendar(std::move(id), u"School term"_s, calendarGalleryDay(today), end,
                      {CalendarTimeSlot(u"s1"_s, 7 * 3600, 8 * 3600), CalendarTimeSlot(u"s2"_s, 15 * 3600, 0)}, type,
                      std::move(list));
    auto* dialog = new CalendarDialog(calendar, {.now = [] { return calendarGalleryNow(); }, .newUuid = [] { return u"n"_s; }});
    return calendarGalleryBackdrop(dialog, 460, 880);
}

QWidget* buildCalendarDialogGalleryPage() {
    KitMotion::setReduced(true);
    const QDate today = calendarGalleryNow().date();
    // Built by hand rather than through the helper, because the month has to be chosen on the
    // dialog itself and the helper returns just the backdrop. The yearly entries are day then
    // month, as 24-12 shows, so two of the three fall in March.
    auto* yearly = new CalendarDialog(
        Calendar(u"c1"_s, std::nullopt, calendarGalleryDay(today), std::nullopt, {CalendarTimeSlot::instance()},
                 RecurrenceType::ANNUALLY, {u"5-3"_s, u"24-12"_s, u"12-3"_s}),
        {.now = [] { return calendarGalleryNow(); }, .newUuid = [] { return u"n"_s; }});
    yearly->recurrence()->chooseMonth(MonthType::MARCH);
    // The lists change form with the type: day names for weeks, day numbers for months, unpadded
    // day-month for years, and padded day-month-year for single dates. The end date of the weekend
    // sample, 90 days after 4 March, is 2 June 2026.
    return gallery::page({
        gallery::section(
            u"Calendar dialog"_s,
            {{u"add, daily"_s, calendarGalleryDialog(RecurrenceType::DAILY, {}, std::nullopt, std::nullopt)},
             {u"one-off, no day yet"_s, calendarGalleryDialog(RecurrenceType::ONE_OFF, {})},
             {u"weekend, ends"_s, calendarGalleryDialog(RecurrenceType::WEEKEND, {u"Sat"_s, u"Sun"_s},
                                                         calendarGalleryDay(today.addDays(90)))},
             {u"weekdays"_s, calendarGalleryDialog(RecurrenceType::WEEKDAYS,
                                                    {u"Mon"_s, u"Tue"_s, u"Wed"_s, u"Thu"_s, u"Fri"_s})}}),
        gallery::section(
            u""_s,
            {{u"weekly"_s, calendarGalleryDialog(RecurrenceType::WEEKLY, {u"Mon"_s, u"Wed"_s, u"Sat"_s})},
             {u"monthly"_s, calendarGalleryDialog(RecurrenceType::MONTHLY, {u"1"_s, u"15"_s, u"31"_s})},
             {u"annually, March shown"_s, calendarGalleryBackdrop(yearly, 460, 880)},
             {u"dates"_s, calendarGalleryDialog(RecurrenceType::NONE, {u"05-03-2026"_s, u"18-04-2026"_s})}}),
    });
}

// The optional callback gets the finished dialog before it is wrapped, since afterwards the caller
// sees a plain widget. An empty callback is skipped, because calling an empty std::function
// throws.
QWidget* calendarGallerySchedule(std::optional<Calendar> calendar, const std::function<void(ManageTransactionScheduleDialog*)>& then = {}) {
    auto* dialog = new ManageTransactionScheduleDialog(u"Weekly pocket money"_s, std::move(calendar),
                                                       {.now = [] { return calendarGalleryNow(); }});
    if (then) then(dialog);
    return calendarGalleryBackdrop(dialog, 520, 720);
}

QWidget* buildTransactionScheduleGalleryPage() {
    KitMotion::setReduced(true);
    const QDate today = calendarGalleryNow().date();
    // Starts on Wednesday 4 March but repeats on Saturdays, every second week, and ends 120 days
    // later, on 2 July 2026.
    Calendar weekly = Calendar::instance(RecurrenceType::WEEKLY, calendarGalleryDay(today));
    weekly.recurrenceList = {u"Sat"_s};
    weekly.repeatInterval = 2;
    weekly.endDate = calendarGalleryDay(today.addDays(120));
    Calendar yearly = Calendar::instance(RecurrenceType::ANNUALLY, calendarGalleryDay(today));
    yearly.recurrenceList = {u"5-3"_s, u"24-12"_s};
    // Its recurrence list is not filled in here, so that saving it below shows how the dialog
    // answers when no weekday is chosen.
    Calendar empty = Calendar::instance(RecurrenceType::WEEKLY, calendarGalleryDay(today));
    return gallery::page({
        gallery::section(
            u"Balance-change schedule"_s,
            {{u"at once"_s, calendarGallerySchedule(std::nullopt)},
             {u"one day"_s, calendarGallerySchedule(Calendar::instanceOneOff(calendarGalleryDay(today.addDays(3))))},
             {u"every 2 weeks, ends"_s, calendarGallerySchedule(weekly)}}),
        gallery::section(
            u""_s,
            {{u"yearly, March shown"_s,
              calendarGallerySchedule(yearly, [](ManageTransactionScheduleDialog* d) {
                  d->recurrence()->chooseMonth(MonthType::MARCH);
              })},
             {u"dates"_s, calendarGallerySchedule(Calendar::instanceNone(calendarGalleryDay(today)))},
             {u"weekly, no day, after Save"_s,
              calendarGallerySchedule(empty, [](ManageTransactionScheduleDialog* d) { d->save(); })}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(calendar_dialog, buildCalendarDialogGalleryPage)
KESTROVA_GALLERY_PAGE(transaction_schedule_dialog, buildTransactionScheduleGalleryPage)
