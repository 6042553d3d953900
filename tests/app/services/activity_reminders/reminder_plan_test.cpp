/*
 * Checks the planning of activity reminders: which ones still lie ahead today and tomorrow for one
 * avatar, and what becomes of a reminder that is postponed. The current time is passed in and the
 * app's time zone is set in each test, so the expected times are fixed dates in 2026. The table
 * cases vary the clock, the due time, the exclusions and the finished activities around one daily
 * schedule. The last test covers postponing, including the input for which there is no reminder.
 */
#include "app/services/activity_reminders/reminder_plan.h"

#include "app/services/calendar_service.h"
#include "tests/support/fake_clock.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;

namespace {

// A daily schedule of the kid's, due at `dueSeconds` after midnight, reminding
// `minutes` before.
Activity reminderSchedule(qint64 dueSeconds, qint64 minutes, std::vector<ActivityExclusion> exclusions = {},
                          RecurrenceType recurrence = RecurrenceType::DAILY) {
    Activity schedule;
    schedule.id = u"walk"_s;
    schedule.instance.name = u"Walk the dog"_s;
    // The epoch as the start puts the beginning of the schedule long before the dates the cases
    // use, so it is running on each of them.
    Calendar calendar = Calendar::instance(recurrence, Timestamp{0, 0});
    calendar = calendar.copyWith({.startDate = Timestamp{0, 0}});
    schedule.calendars = {calendar};
    // The due time is the last argument, in seconds after midnight: 28,800 stands for 08:00.
    schedule.timeSlot = CalendarTimeSlot(std::nullopt, 0, dueSeconds);
    schedule.reminders = {Reminder{u"soon"_s, minutes}};
    schedule.excludeCalendars = std::move(exclusions);
    // This ties the schedule to the kid: "avat_" in front of the avatar id "kid", which is what
    // the tests ask the plan for.
    schedule.belongSmartIds = {u"avat_kid"_s};
    return schedule;
}

// A finished activity belongs to its schedule through parentScheduleId, and createdAt gives the
// day it counts for. Created at the case's "now", it takes away today's reminder and leaves
// tomorrow's.
Activity doneInstance(const QDateTime& createdAt) {
    Activity instance;
    instance.id = u"i1"_s;
    instance.parentScheduleId = u"walk"_s;
    instance.status = ActivityStatusEnum::approved;
    instance.createdAt = Timestamp::fromDateTime(createdAt);
    return instance;
}

struct PlanCase {
    const char* name;
    const char* zone;
    QDateTime now;  // in that zone
    // Counted from midnight: 8 * 3600 is 08:00 and 10 * 60 is 00:10.
    qint64 dueSeconds;
    // How long before the due time the reminder fires. It may cross midnight: 30 minutes before
    // 00:10 is 23:40 on the day before.
    qint64 minutes;
    // An exclusion for "kid" without dates rules out both days, which leaves an empty plan. One
    // for "ann" does not touch the kid's reminders.
    std::vector<ActivityExclusion> exclusions;
    bool doneToday;
    std::vector<QDateTime> fires;  // expected, in that zone
    // Goes with `fires` and has to be as long, since the test reads both at the same index. The
    // flag is true when the reminder fires on the day the activity is due; at 23:40 for an
    // activity due at 00:10 the day has not come yet, so it is false.
    std::vector<bool> completeActions;
};

// gtest finds this by argument lookup and prints the case's name when a test fails. Without it the
// parameter would be shown as raw bytes.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

// The day comes before the month here, while QDate takes the month first: 10, 3, 7, 30 is 10 March
// at 07:30.
QDateTime reminderAt(const char* zone, int day, int month, int hour, int minute) {
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), QTimeZone(QByteArray(zone)));
}

class ReminderPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ReminderPlanTest, PlansTheRemindersStillAheadTodayAndTomorrow) {
    const PlanCase& c = GetParam();
    // Set before the calendar service is made and kept to the end of the test, because today,
    // tomorrow and midnight are meant in the case's own zone.
    testing_support::ScopedAppTimeZone zone(c.zone);
    CalendarService calendar;
    std::vector<Activity> finished;
    if (c.doneToday) finished.push_back(doneInstance(c.now));
    const auto requests = reminder_plan::scheduled({reminderSchedule(c.dueSeconds, c.minutes, c.exclusions)}, finished,
                                                   u"kid"_s, c.now, calendar, u"Reminder"_s);
    // Has to stop the test when the counts differ, as the loop uses the index of a request on the
    // expected lists too.
    ASSERT_EQ(requests.size(), c.fires.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const ReminderRequest& r = requests[i];
        // Compared as points in time, so a wrong offset shows up: an hour too many is 3,600,000
        // milliseconds.
        EXPECT_EQ(r.scheduledTime.toMSecsSinceEpoch(), c.fires[i].toMSecsSinceEpoch()) << i;
        EXPECT_EQ(r.showCompleteAction, c.completeActions[i]) << i;
        // The key is made of the schedule, the firing time and the lead time, so today's and
        // tomorrow's reminders of one schedule get different keys.
        EXPECT_EQ(r.notificationKey, u"reminder_walk_%1_%2"_s.arg(c.fires[i].toMSecsSinceEpoch()).arg(c.minutes));
        EXPECT_EQ(r.channel(), u"scheduled_activity_notifications"_s);
        EXPECT_EQ(r.groupKey, u"walk"_s);
        EXPECT_EQ(r.payload.value(u"action"), Value(u"DUE_ACTIVITY"_s));
        EXPECT_EQ(r.payload.value(u"avatarId"), Value(u"kid"_s));
        EXPECT_EQ(r.payload.value(u"activityName"), Value(u"Walk the dog"_s));
    }
}

INSTANTIATE_TEST_SUITE_P(Schedules, ReminderPlanTest,
                         ::testing::Values(PlanCase{"BeforeTodaysReminder",
                                                    "UTC",
                                                    reminderAt("UTC", 10, 3, 7, 0),
                                                    8 * 3600,
                                                    30,
                                                    {},
                                                    false,
                                                    {reminderAt("UTC", 10, 3, 7, 30), reminderAt("UTC", 11, 3, 7, 30)},
                                                    {true, true}},
                                           PlanCase{"AfterTodaysReminder",
                                                    "UTC",
                                                    reminderAt("UTC", 10, 3, 7, 45),
                                                    8 * 3600,
                                                    30,
                                                    {},
                                                    false,
                                                    {reminderAt("UTC", 11, 3, 7, 30)},
                                                    {true}},
                                           PlanCase{"DoneToday",
                                                    "UTC",
                                                    reminderAt("UTC", 10, 3, 7, 0),
                                                    8 * 3600,
                                                    30,
                                                    {},
                                                    true,
                                                    {reminderAt("UTC", 11, 3, 7, 30)},
                                                    {true}},
                                           PlanCase{"ExcludedOnEveryDay",
                                                    "UTC",
                                                    reminderAt("UTC", 10, 3, 7, 0),
                                                    8 * 3600,
                                                    30,
                                                    {ActivityExclusion{u"kid"_s, std::nullopt, std::nullopt}},
                                                    false,
                                                    {},
                                                    {}},
                                           PlanCase{"ExcludedForAnotherChild",
                                                    "UTC",
                                                    reminderAt("UTC", 10, 3, 7, 0),
                                                    8 * 3600,
                                                    30,
                                                    {ActivityExclusion{u"ann"_s, std::nullopt, std::nullopt}},
                                                    false,
                                                    {reminderAt("UTC", 10, 3, 7, 30), reminderAt("UTC", 11, 3, 7, 30)},
                                                    {true, true}},
                                           PlanCase{"FiresTheDayBeforeItIsDue",
                                                    "UTC",
                                                    reminderAt("UTC", 10, 3, 12, 0),
                                                    10 * 60,
                                                    30,
                                                    {},
                                                    false,
                                                    {reminderAt("UTC", 10, 3, 23, 40)},
                                                    {false}},
                                           // The night the clocks go forward: tomorrow's 07:30 is on the new offset.
                                           PlanCase{"AcrossTheSpringNight",
                                                    "Europe/Berlin",
                                                    reminderAt("Europe/Berlin", 28, 3, 20, 0),
                                                    8 * 3600,
                                                    30,
                                                    {},
                                                    false,
                                                    {reminderAt("Europe/Berlin", 29, 3, 7, 30)},
                                                    {true}},
                                           PlanCase{"AcrossTheAutumnNight",
                                                    "Europe/Berlin",
                                                    reminderAt("Europe/Berlin", 24, 10, 20, 0),
                                                    8 * 3600,
                                                    30,
                                                    {},
                                                    false,
                                                    {reminderAt("Europe/Berlin", 25, 10, 7, 30)},
                                                    {true}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReminderPlan, APostponedReminderGoesOnItsOwnChannelForTheSelectedAvatar) {
    testing_support::ScopedAppTimeZone zone("UTC");
    const QDateTime now(QDate(2026, 3, 10), QTime(7, 30), QTimeZone::utc());
    const QDateTime due(QDate(2026, 3, 10), QTime(8, 0), QTimeZone::utc());
    // The due time travels as text, in milliseconds since the epoch. The avatar named here is
    // deliberately not the selected one.
    const ValueMap payload{{u"parentScheduleId"_s, Value(u"walk"_s)},
                           {u"targetDate"_s, Value(QString::number(due.toMSecsSinceEpoch()))},
                           {u"activityName"_s, Value(u"Walk the dog"_s)},
                           {u"avatarId"_s, Value(u"someone"_s)}};
    for (int minutes : {reminder_plan::kPostponeShortMinutes, reminder_plan::kPostponeLongMinutes}) {
        const auto request = reminder_plan::postponed(payload, minutes, now, u"kid"_s, u"Reminder"_s);
        // The request is dereferenced below, so the test stops here if there is none.
        ASSERT_TRUE(request);
        // The delay counts from now, 07:30, and not from the due time of 08:00; addSecs takes
        // seconds, hence the factor of 60.
        const QDateTime later = now.addSecs(minutes * 60);
        // The prefix differs from the "reminder_" of planned reminders, so the two keys cannot
        // clash even for the same schedule and moment.
        EXPECT_EQ(request->notificationKey, u"postpone_walk_"_s + QString::number(later.toMSecsSinceEpoch()));
        EXPECT_EQ(request->channel(), u"postponed_activity_notifications"_s);
        EXPECT_EQ(request->scheduledTime, later);
        // The selected avatar takes the place of "someone", which came with the payload.
        EXPECT_EQ(request->payload.value(u"avatarId"), Value(u"kid"_s));
        EXPECT_EQ(request->showCompleteAction, true);
    }
    // Nothing to postpone without a schedule, a due time or a positive delay.
    ValueMap noDate = payload;
    noDate.remove(u"targetDate");
    ValueMap noSchedule = payload;
    // An id of nothing but spaces counts as no schedule.
    noSchedule.insert(u"parentScheduleId"_s, Value(u"  "_s));
    EXPECT_FALSE(reminder_plan::postponed(noDate, 15, now, u"kid"_s, u"R"_s));
    EXPECT_FALSE(reminder_plan::postponed(noSchedule, 15, now, u"kid"_s, u"R"_s));
    // Zero is the nearest delay that is not positive, so it marks the edge of what is refused.
    EXPECT_FALSE(reminder_plan::postponed(payload, 0, now, u"kid"_s, u"R"_s));
    // Without a selected avatar the payload names none.
    EXPECT_FALSE(reminder_plan::postponed(payload, 15, now, std::nullopt, u"R"_s)->payload.find(u"avatarId"));
}

}  // namespace
