#include "app/services/activity_reminders/reminder_plan.h"
#include "app/services/global_data_holder.h"
#include "app/services/selected_dependencies_service.h"
#include "app/utils/secure_platform.h"
#include "tests/app/services/family_hub_fixture.h"
#include "tests/app/services/family_records.h"

#include <QStringList>

#include <map>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;
using testing_support::processEventsUntil;
using testing_support::run;
namespace fr = family_records;

namespace {

// Records what the hub asks for instead of showing anything. The calls list keeps the order of
// plans and cancels, while planned holds the requests made since the last channel cancel.
struct PlannedNotifications : ReminderNotifications {
    QCoro::Task<bool> scheduleNotification(ReminderRequest request) override {
        planned.push_back(request);
        calls.append(u"plan "_s + request.notificationKey);
        co_return true;
    }
    QCoro::Task<void> cancelSchedulesByGroupKey(QString groupKey) override {
        // A group cancel is only logged and leaves planned as it was. A shrinking planned list
        // therefore proves that a channel cancel and a fresh round of planning took place.
        calls.append(u"cancel group "_s + groupKey);
        co_return;
    }
    QCoro::Task<void> cancelSchedulesByChannelKey(QString channel) override {
        calls.append(u"cancel channel "_s + channel);
        // Empties the list whatever the channel is, so each full replanning starts counting from
        // zero.
        planned.clear();
        co_return;
    }
    std::vector<ReminderRequest> planned;
    QStringList calls;
};

// The kid's daily walk, due at 08:00 with a reminder 30 minutes before; 07:00 now.
class HubRemindersTest : public ::testing::Test {
protected:
    HubRemindersTest() : world_(true, QDateTime(QDate(2026, 3, 10), QTime(7, 0), QTimeZone::utc())) {}

    void SetUp() override {
        SecurePlatform::setEdition(u"desktop"_s);
        ASSERT_TRUE(world_.ok());
        world_.hub().setReminderNotifications(&notifications_);
        ASSERT_TRUE(world_.put(u"accounts/a"_s, {{u"name"_s, Value(u"Family"_s)}}));
        ASSERT_TRUE(world_.put(u"accounts/a/avatars/kid"_s, fr::avatar(u"Kid"_s, u"u-kid"_s, UserType::CHILD)));
        Activity walk;
        walk.instance.name = u"Walk the dog"_s;
        walk.reward = ActivityReward(0, 0, 0, 1);
        // The recurrence starts at timestamp zero, long before the test's day, so both 10 and 11
        // March 2026 are occurrences.
        walk.calendars = {
            Calendar::instance(RecurrenceType::DAILY, Timestamp{0, 0}).copyWith({.startDate = Timestamp{0, 0}})};
        // The time of day is in seconds after midnight: 8 * 3600 = 28800 is 08:00.
        walk.timeSlot = CalendarTimeSlot(std::nullopt, 0, 8 * 3600);
        // Thirty minutes before 08:00 is 07:30, still ahead of the 07:00 clock, so today's
        // reminder is planned too. The 30 comes back as the last part of the notification key.
        walk.reminders = {Reminder{u"soon"_s, 30}};
        // A smart id is the avatar's document id behind the prefix avat_, so this has to match the
        // avatar stored as kid above.
        walk.belongSmartIds = {u"avat_kid"_s};
        walk.initialAvatarMap = ValueMap{{u"kid"_s, Value(u"Kid"_s)}};
        walk.avatarMap = walk.initialAvatarMap;
        walk.createdAt = Timestamp{0, 0};
        walk.lastModifyAt = Timestamp{0, 0};
        // The last part of the path, walk, is the id that the payloads pass as parentScheduleId.
        ASSERT_TRUE(world_.put(u"accounts/a/activities/walk"_s, *walk.forRequest()));
    }
    // Detaches the recorder while both objects still exist. It is declared after world_ and so
    // destroyed first, which would otherwise leave the hub with a dangling pointer.
    void TearDown() override { world_.hub().setReminderNotifications(nullptr); }

    // Account and avatar are set before the hub starts. The selection arrives through the event
    // loop, so the helper waits for it; a completion sent earlier would be refused for want of an
    // avatar.
    void selectKid() {
        world_.holder().accountId.add(u"a"_s);
        world_.holder().avatarId.add(u"kid"_s);
        world_.hub().init();
        ASSERT_TRUE(processEventsUntil([&] { return world_.hub().selectedAvatar.currentValue().has_value(); }));
    }

    // Reads the collection once and keeps the records made from the schedule. The schedule itself
    // is left out because its own parentScheduleId is not walk. A failed read looks the same as no
    // records.
    std::vector<Activity> instancesOfTheWalk() {
        auto read = run(world_.store().collection(u"accounts/a/activities"_s).get());
        std::vector<Activity> found;
        if (read)
            for (const auto& document : read->docs()) {
                Activity activity =
                    Activity::fromDocumentSnapshot(document.id(), document.data(), LogService::instance());
                if (activity.parentScheduleId == u"walk"_s) found.push_back(activity);
            }
        return found;
    }

    // Works in UTC like the world's clock, so the values match the times built into the
    // notification keys.
    static qint64 millisAt(int day, int hour, int minute) {
        return QDateTime(QDate(2026, 3, day), QTime(hour, minute), QTimeZone::utc()).toMSecsSinceEpoch();
    }

    testing_support::FamilyHubWorld world_;
    PlannedNotifications notifications_;
};

TEST_F(HubRemindersTest, TheSelectedChildsRemindersArePlannedAndReplannedWhenTodaysIsDone) {
    selectKid();
    // Two requests are expected, one for today and one for tomorrow. Their keys hold the moment
    // the reminder fires, 07:30, and not the 08:00 at which the walk is due.
    ASSERT_TRUE(processEventsUntil([&] { return notifications_.planned.size() == 2; }));
    EXPECT_EQ(notifications_.calls, (QStringList{u"cancel channel scheduled_activity_notifications"_s,
                                                 u"plan reminder_walk_%1_30"_s.arg(millisAt(10, 7, 30)),
                                                 u"plan reminder_walk_%1_30"_s.arg(millisAt(11, 7, 30))}));
    // Forgets the first round, so the wait below can only be met by calls that follow the
    // completion.
    notifications_.calls.clear();

    // Done today (waiting for approval): its group goes, only tomorrow's stays.
    auto done = run(world_.hub().completeActivityReminder(
        {{u"parentScheduleId"_s, Value(u"walk"_s)}, {u"targetDate"_s, Value(QString::number(millisAt(10, 8, 0)))}}));
    // A returned text would be the reason for a refusal; an empty result means the completion was
    // accepted.
    EXPECT_FALSE(done);
    // The group cancel alone leaves two requests in planned. Reaching one needs the channel cancel
    // to clear the list and a single new plan to follow.
    ASSERT_TRUE(processEventsUntil(
        [&] { return notifications_.calls.contains(u"cancel group walk"_s) && notifications_.planned.size() == 1; }));
    EXPECT_EQ(notifications_.planned[0].notificationKey, u"reminder_walk_%1_30"_s.arg(millisAt(11, 7, 30)));
    const auto instances = instancesOfTheWalk();
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(instances[0].status, ActivityStatusEnum::approval_required);
    EXPECT_EQ(instances[0].belongSmartIds, QStringList{u"avat_kid"_s});

    // Completing again changes nothing.
    EXPECT_FALSE(run(world_.hub().completeActivityReminder({{u"parentScheduleId"_s, Value(u"walk"_s)}})));
    // The second payload has no targetDate. A count of one shows that it added neither a second
    // record for today nor one for another day.
    EXPECT_EQ(instancesOfTheWalk().size(), 1u);
}

// A walk shared by two children: each completes it from the reminder on the same day.
// Each completion is the child's own record, under the id the agenda gives that child's
// instance, and the second does not write over the first.
TEST_F(HubRemindersTest, TwoChildrenCompletingOneScheduleOnOneDayWriteTwoRecords) {
    ASSERT_TRUE(world_.put(u"accounts/a/avatars/sis"_s, fr::avatar(u"Sis"_s, u"u-sis"_s, UserType::CHILD)));
    // Edits the stored document rather than building a new one, so everything but the children
    // stays as SetUp wrote it. This happens before the hub is started.
    auto walk = run(world_.store().doc(u"accounts/a/activities/walk"_s).get());
    ASSERT_TRUE(walk && walk->exists());
    ValueMap shared = walk->data();
    shared.insert(u"belongSmartIds"_s, Value(platform::ValueList{Value(u"avat_kid"_s), Value(u"avat_sis"_s)}));
    const ValueMap both{{u"kid"_s, Value(u"Kid"_s)}, {u"sis"_s, Value(u"Sis"_s)}};
    shared.insert(u"avatarMap"_s, Value(both));
    shared.insert(u"initialAvatarMap"_s, Value(both));
    ASSERT_TRUE(world_.put(u"accounts/a/activities/walk"_s, shared));
    selectKid();
    // Both children send the same payload, so only the selected avatar can tell the two
    // completions apart.
    const ValueMap payload{{u"parentScheduleId"_s, Value(u"walk"_s)}};
    EXPECT_FALSE(run(world_.hub().completeActivityReminder(payload)));
    world_.holder().avatarId.add(u"sis"_s);
    // Waiting for just any selection would pass at once, since kid is still selected. The second
    // completion would then run for the wrong child.
    ASSERT_TRUE(processEventsUntil([&] {
        const auto& selected = world_.hub().selectedAvatar.currentValue();
        return selected && selected->id == u"sis"_s;
    }));
    EXPECT_FALSE(run(world_.hub().completeActivityReminder(payload)));

    std::map<QString, Activity> byChild;
    for (const Activity& instance : instancesOfTheWalk()) {
        // Each record must name exactly one child, which also makes the front() below valid.
        ASSERT_EQ(instance.belongSmartIds.size(), 1) << instance.id->toStdString();
        byChild.emplace(instance.belongSmartIds.front(), instance);
    }
    // The map is keyed by smart id, so two records of the same child would fall into one entry and
    // fail this check.
    ASSERT_EQ(byChild.size(), 2u) << "one record per child";
    for (const QString& child : {u"kid"_s, u"sis"_s}) {
        const Activity& instance = byChild.at(u"avat_"_s + child);
        EXPECT_EQ(instance.status, ActivityStatusEnum::approval_required);
        EXPECT_EQ(instance.avatarMap.keys(), QStringList{child});
        // The agenda's own instance of that child and day is this document.
        EXPECT_EQ(instance.id, u"walk-2026-03-10-"_s + child);
    }
}

TEST_F(HubRemindersTest, SigningTheFamilyOutTakesBackItsPlannedReminders) {
    selectKid();
    ASSERT_TRUE(processEventsUntil([&] { return notifications_.planned.size() == 2; }));
    notifications_.calls.clear();
    // An empty account id stands for signing out.
    world_.holder().accountId.add(std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return !notifications_.calls.isEmpty(); }));
    // Lets any late call come in before the exact comparison, so a replanning after the cancel
    // would be noticed.
    testing_support::drainEvents();
    EXPECT_EQ(notifications_.calls, QStringList{u"cancel channel scheduled_activity_notifications"_s});
    EXPECT_TRUE(notifications_.planned.empty());
}

TEST_F(HubRemindersTest, ABlankScheduleOrNoChildIsRefusedWithItsReason) {
    // Neither a schedule id nor an avatar is present here, and the answer shows that the schedule
    // id is checked first.
    EXPECT_EQ(run(world_.hub().completeActivityReminder({})), u"Parent schedule ID was not defined"_s);
    EXPECT_EQ(run(world_.hub().completeActivityReminder({{u"parentScheduleId"_s, Value(u"walk"_s)}})),
              u"Avatar is not available"_s);
    // With a child selected, the only thing left to refuse is a schedule id that has no document.
    selectKid();
    EXPECT_EQ(run(world_.hub().completeActivityReminder({{u"parentScheduleId"_s, Value(u"gone"_s)}})),
              u"Scheduled activity was not found"_s);
}

TEST_F(HubRemindersTest, PostponingPlansOneReminderOnThePostponedChannel) {
    selectKid();
    ASSERT_TRUE(processEventsUntil([&] { return notifications_.planned.size() == 2; }));
    run(world_.hub().postponeReminder(
        {{u"parentScheduleId"_s, Value(u"walk"_s)}, {u"targetDate"_s, Value(QString::number(millisAt(10, 8, 0)))}},
        reminder_plan::kPostponeLongMinutes));
    ASSERT_FALSE(notifications_.planned.empty());
    // The postponed request is the latest one recorded, behind the regular plans. The reference
    // points into the vector, so no events may run while it is in use.
    const ReminderRequest& later = notifications_.planned.back();
    // The key carries the due time of the occurrence, 08:00, taken from targetDate, and not the
    // moment at which the postponed reminder fires.
    EXPECT_EQ(later.notificationKey, u"postpone_walk_%1"_s.arg(millisAt(10, 8, 0)));
    EXPECT_EQ(later.channel(), u"postponed_activity_notifications"_s);
    EXPECT_EQ(later.payload.value(u"avatarId"), Value(u"kid"_s));
}

}  // namespace
