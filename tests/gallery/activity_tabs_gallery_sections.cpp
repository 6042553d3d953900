/*
 * Builds the completed and scheduled tab sections of the activities gallery from invented rows set
 * around one fixed instant. The row makers start from a common approved activity and override what
 * each case needs. The tab makers pass the rows to a new tab through a callback that answers at
 * once, while account and avatars come from a shared state that outlives the tabs. Each tab is
 * then sized, and the event loop runs until its table has finished its pass and its filling, so a
 * section is returned with settled tables.
 */
#include "tests/gallery/activity_tabs_gallery_sections.h"

#include "app/routing/openers.h"
#include "app/ui/activities/completed_activities_tab.h"
#include "app/ui/activities/scheduled_activities_tab.h"
#include "app/utils/value_stream_controller.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// The row times are counted from this instant and both tabs receive it as their current time, so
// ages and expiry do not shift with the real clock.
const QDateTime kActivityTabsGalleryNow(QDate(2026, 12, 17), QTime(17, 0), QTimeZone::utc());

// Positive hours go back in time: 20 gives 16 December 2026, 21:00 UTC.
platform::Timestamp activityTabsGalleryAt(qint64 hoursAgo) {
    return platform::Timestamp::fromDateTime(kActivityTabsGalleryNow.addSecs(-3600 * hoursAgo));
}

// Tokens come before gems in this parameter list. A row without avatars is assigned to the family
// account instead, so belongSmartIds is not left empty.
Activity activityTabsGalleryRow(const QString& name, const QStringList& avatarIds, qint64 tokens, qint64 gems,
                                const QStringList& tags = {}) {
    ActivityFields fields;
    fields.id = u"gallery-"_s + name;
    fields.instance.name = name;
    fields.status = ActivityStatusEnum::approved;
    // The prefix turns k1 into avat_k1. The bare id has to be one of the avatars in
    // ActivityTabsGalleryState for the row to have a matching person.
    for (const QString& id : avatarIds) fields.belongSmartIds.append(u"avat_"_s + id);
    if (avatarIds.isEmpty()) fields.belongSmartIds.append(u"acc_family"_s);
    // The reward takes gems second and tokens fourth, the reverse of this function's order: tokens
    // 5 and gems 1 become (0, 1, 0, 5).
    fields.reward = ActivityReward(0, double(gems), 0, double(tokens));
    fields.tags = tags;
    fields.createdAt = activityTabsGalleryAt(72);
    return Activity(std::move(fields));
}

struct ActivityTabsGalleryState {
    ValueStreamController<Account> account{[] {
        Account family;
        family.name = u"The Smiths"_s;
        return family;
    }()};
    ValueStreamController<std::vector<Avatar>> avatars{std::vector<Avatar>{
        Avatar().copyWith({.id = u"mom"_s, .name = u"Mom"_s, .userType = UserType::ACCOUNT_MANAGER}),
        Avatar().copyWith({.id = u"k1"_s, .name = u"Mia"_s, .userType = UserType::CHILD}),
        Avatar().copyWith({.id = u"k2"_s, .name = u"Leo"_s, .userType = UserType::CHILD}),
        Avatar().copyWith({.id = u"k3"_s, .name = u"Ava"_s, .userType = UserType::TRUSTED_CHILD})}};
};

// Created on first use and not deleted, so the controllers are still there for a tab that is
// destroyed late in shutdown.
ActivityTabsGalleryState& activityTabsGalleryState() {
    static auto* state = new ActivityTabsGalleryState;
    return *state;
}

std::vector<Activity> activityTabsGalleryCompleted() {
    // Completed by a parent: one line.
    Activity dishes = activityTabsGalleryRow(u"Empty the dishwasher"_s, {u"k1"_s}, 5, 1, {u"kitchen"_s});
    // Completion and approval share one instant, 16:00 UTC, which is what makes this the one-line
    // case.
    dishes.completedAt = dishes.approvedAt = dishes.lastModifyAt = activityTabsGalleryAt(1);
    // Reported by a child yesterday, approved today: two lines.
    Activity piano = activityTabsGalleryRow(u"Practise the piano"_s, {u"k2"_s}, 10, 0);
    piano.completedAt = activityTabsGalleryAt(20);
    // Approval comes 18 hours after completion, at 15:00 UTC on the 17th against 21:00 on the
    // 16th, so the two instants need a line each.
    piano.approvedAt = piano.lastModifyAt = activityTabsGalleryAt(2);
    piano.parentScheduleId = u"schedule"_s;
    // With a consequence, made by a child for itself.
    Activity homework = activityTabsGalleryRow(u"Homework"_s, {u"k3"_s}, 8, 2, {u"school"_s, u"maths"_s});
    homework.completedAt = homework.approvedAt = homework.lastModifyAt = activityTabsGalleryAt(30);
    homework.consequencesNoRewards = true;
    // This is the bare avatar id, without the prefix that belongSmartIds carries. It names the
    // same child as the row's owner.
    homework.createdBy = u"k3"_s;
    // The whole family's, with no instant but its last change.
    Activity walk = activityTabsGalleryRow(u"Walk the dog"_s, {}, 4, 1);
    // 144 hours back is 11 December, 17:00 UTC. completedAt and approvedAt stay unset, so this is
    // the sole instant to fall back on besides createdAt.
    walk.lastModifyAt = activityTabsGalleryAt(24 * 6);
    return {dishes, piano, homework, walk};
}

std::vector<Activity> activityTabsGallerySchedules() {
    // A one-off calendar lists its dates as text, day first: offset 3 gives 20-12-2026.
    const auto day = [](int offset) {
        return kActivityTabsGalleryNow.date().addDays(offset).toString(u"dd-MM-yyyy"_s);
    };
    Activity piano = activityTabsGalleryRow(u"Practise the piano"_s, {u"k2"_s}, 10, 0, {u"music"_s});
    piano.status = ActivityStatusEnum::due;
    piano.calendars = {Calendar::instanceDaily(activityTabsGalleryAt(24 * 3))};
    piano.timeSlot = CalendarTimeSlot(std::nullopt, 0, 19 * 3600);
    // The number is the lead time in minutes, so one hour is 60. This row has four reminders,
    // while the trip has one and the other two rows have none.
    piano.reminders = {{u"15 min before"_s, 15}, {u"1 hour before"_s, 60}, {u"At noon"_s, 300}, {u"Early"_s, 600}};
    Activity trip = activityTabsGalleryRow(u"Pack for the trip"_s, {u"k1"_s, u"k3"_s}, 6, 2);
    trip.status = ActivityStatusEnum::due;
    trip.calendars = {Calendar(std::nullopt, std::nullopt, activityTabsGalleryAt(24), std::nullopt,
                               {CalendarTimeSlot::instance()}, RecurrenceType::ONE_OFF, {day(3), day(4)})};
    // The consequence is given as a rule id here, in contrast to the no-rewards flag on the
    // homework row.
    trip.consequencesModeRuleId = u"rule"_s;
    trip.reminders = {{u"The evening before"_s, 720}};
    Activity garden = activityTabsGalleryRow(u"Water the garden"_s, {}, 3, 0, {u"outdoors"_s});
    garden.status = ActivityStatusEnum::due;
    // The series runs from 18 October to 12 December 2026 and so ended five days before the fixed
    // now. This is the expired row that the opening filter hides.
    garden.calendars = {Calendar::instanceDaily(activityTabsGalleryAt(24 * 60), activityTabsGalleryAt(24 * 5))};
    Activity bins = activityTabsGalleryRow(u"Take out the bins"_s, {u"k2"_s}, 2, 0);
    bins.status = ActivityStatusEnum::due;
    // The start lies two days ahead, on 19 December. It uses addDays because activityTabsGalleryAt
    // counts backwards.
    bins.calendars = {
        Calendar::instanceWeekdays(platform::Timestamp::fromDateTime(kActivityTabsGalleryNow.addDays(2)))};
    return {piano, trip, garden, bins};
}

// Works for both tabs, since it needs nothing but their table(). Size is set first, then events
// are processed on this thread because the pass and the filling advance through the event loop;
// the tab is returned only when both report that they are done.
template <typename Tab>
QWidget* activityTabsGallerySettled(Tab* tab) {
    tab->setFixedSize(1180, 430);
    while (tab->table().engine().isPassRunning() || tab->table().model().isFilling()) QCoreApplication::processEvents();
    return tab;
}

QWidget* activityTabsGalleryCompletedTab(std::vector<Activity> rows) {
    ActivityTabsGalleryState& state = activityTabsGalleryState();
    // Replaced before the tab is built, so asking for a new activity from the gallery does
    // nothing.
    Openers::current().createActivity = [](QWidget*, const std::optional<QString>&) {};
    CompletedActivitiesTab::Dependencies d;
    // The rows are captured by value because the tab may call this source after the function has
    // returned, for instance for another date range.
    d.completedActivities = [rows](const std::optional<QString>&, const CustomDateRange&,
                                   const CompletedActivitiesTab::OnActivities& onActivities) {
        onActivities(rows);
        return platform::Subscription();
    };
    d.avatars = liveSourceOf(state.avatars);
    d.account = liveSourceOf(state.account);
    d.table = {.dateTimeNow = [] { return kActivityTabsGalleryNow; }};
    return activityTabsGallerySettled(new CompletedActivitiesTab(std::move(d), {}));
}

QWidget* activityTabsGalleryScheduledTab(std::vector<Activity> rows, bool everyStatus) {
    ActivityTabsGalleryState& state = activityTabsGalleryState();
    Openers::current().createActivity = [](QWidget*, const std::optional<QString>&) {};
    ScheduledActivitiesTab::Dependencies d;
    d.scheduledActivities = [rows](const std::optional<QString>&,
                                   const ScheduledActivitiesTab::OnActivities& onActivities) {
        onActivities(rows);
        return platform::Subscription();
    };
    d.avatars = liveSourceOf(state.avatars);
    d.account = liveSourceOf(state.account);
    d.table = {.dateTimeNow = [] { return kActivityTabsGalleryNow; }};
    auto* tab = new ScheduledActivitiesTab(std::move(d), {});
    // The filters are cleared before the settling wait, so a pass started by this change is waited
    // for as well.
    if (everyStatus) tab->table().engine().setActiveFilters({});
    return activityTabsGallerySettled(tab);
}

}  // namespace

QWidget* activityTabsGalleryCompletedSection() {
    return gallery::section(u"Completed tab"_s, {{u"one line when approved as completed, two when it waited"_s,
                                                  activityTabsGalleryCompletedTab(activityTabsGalleryCompleted())},
                                                 {u"empty"_s, activityTabsGalleryCompletedTab({})}});
}

QWidget* activityTabsGalleryScheduledSection() {
    return gallery::section(
        u"Scheduled tab"_s,
        {{u"as it opens: expired hidden"_s, activityTabsGalleryScheduledTab(activityTabsGallerySchedules(), false)},
         {u"every status"_s, activityTabsGalleryScheduledTab(activityTabsGallerySchedules(), true)},
         {u"empty"_s, activityTabsGalleryScheduledTab({}, false)}});
}
