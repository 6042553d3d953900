/*
 * Checks how activities are approved, rejected, undone and listed, first as a plain decision on
 * values and then through the service on top of a test store. The agenda fixture seeds one account
 * with a standard activity and a daily schedule, and the later fixtures derive from it, so they
 * share a start at 07:00 UTC on 10 March 2026. Tests advance the world's clock by hand, and the
 * expected slots, days and orders follow from it. Stored results and live lists are awaited with
 * processEventsUntil() before they are compared.
 */
#include "app/services/activity_service.h"

#include "app/services/global_data_holder.h"
#include "app/extensions/custom_date_range.h"
#include "app/utils/secure_platform.h"
#include "tests/app/services/family_hub_fixture.h"
#include "tests/app/services/family_records.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;
using testing_support::processEventsUntil;
using testing_support::run;
namespace fr = family_records;

namespace {

// --- the trust rule ---------------------------------------------------------------------

struct TrustCase {
    // Also becomes the suffix of the test's name through the generator below the table, so it has
    // to be unique there and made of letters and digits.
    const char* name;
    // Handed to the rule as its last argument. It outweighs the other conditions: the Manager case
    // has no avatar, no auto-approval and no reward, and is still allowed.
    bool manager;
    bool withAvatar;
    UserType type;
    bool autoApproval;
    bool withReward;
    // Smart ids as an activity stores them: the tests use avat_ plus the avatar's id for one child
    // and acc_ plus the account's id for the whole family.
    QStringList owners;
    // The largest sum of reward and bonus the avatar may approve by itself, the limit included: 15
    // tokens pass at level 15 and are refused at level 14.
    qint64 trustLevel;
    bool bonusApplied;
    bool allowed;
    QString message;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// TrustCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }

class TrustRuleTest : public ::testing::TestWithParam<TrustCase> {};

// The rule is a static function of its arguments, so this suite builds the values in memory and
// needs neither a store nor a clock.
TEST_P(TrustRuleTest, DecidesWhetherTheCompletionCountsAsApprovedAtOnce) {
    const TrustCase& c = GetParam();
    Activity activity;
    activity.instance.autoApproval = c.autoApproval;
    activity.instance.multiply = 2;
    if (c.withReward) activity.reward = ActivityReward(0, 0, 0, 5);  // 10 tokens with the multiplier
    activity.belongSmartIds = c.owners;
    // Three ways for a bonus to be marked: weekend is true and defined, off is defined but false,
    // and gone is true but has no definition in the list passed below. Just weekend may count: 50
    // % of 10 tokens is 5, for a total of 15. Had off counted as well, its 100 % would have added
    // another 10.
    if (c.bonusApplied)
        activity.applyBonuses =
            ValueMap{{u"weekend"_s, Value(true)}, {u"off"_s, Value(false)}, {u"gone"_s, Value(true)}};
    Bonus weekend;
    weekend.id = u"weekend"_s;
    weekend.multiplierTokens = 50;  // half the reward again
    Bonus off;
    off.id = u"off"_s;
    off.multiplierTokens = 100;
    // Stays empty in the cases without an avatar, which is different from an avatar with default
    // values.
    std::optional<Avatar> avatar;
    if (c.withAvatar) {
        avatar = Avatar();
        avatar->id = u"kid"_s;
        avatar->name = u"Kid"_s;
        avatar->userType = c.type;
        avatar->trustLevel = c.trustLevel;
    }
    const auto decision = ActivityService::canAvatarApproveActivity(avatar, activity, {weekend, off}, c.manager);
    EXPECT_EQ(decision.isSucceed, c.allowed);
    // Several cases end in the same refusal, so the message is what shows which check stopped the
    // approval.
    EXPECT_EQ(decision.message, c.message);
}

// From NotTrusted on, each refused case breaks one condition and satisfies the others, so dropping
// a check from the rule makes its own case fail. IdInsideAnotherAvatars guards against comparing
// parts of ids: avat_kid is the beginning of avat_kid2, yet the activity is not the kid's.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrustRuleTest,
    ::testing::Values(
        TrustCase{"Manager", true, false, UserType::CHILD, false, false, {}, 0, false, true, u"Activity manager"_s},
        TrustCase{"NoAvatar", false, false, UserType::CHILD, true, true, {}, 0, false, false, u"Avatar is invalid"_s},
        TrustCase{"NotTrusted",
                  false,
                  true,
                  UserType::CHILD,
                  true,
                  true,
                  {u"avat_kid"_s},
                  100,
                  false,
                  false,
                  u"Avatar is not trusted"_s},
        TrustCase{"NotAutoApproved",
                  false,
                  true,
                  UserType::TRUSTED_CHILD,
                  false,
                  true,
                  {u"avat_kid"_s},
                  100,
                  false,
                  false,
                  u"Activity can not be auto-approved"_s},
        TrustCase{"NoReward",
                  false,
                  true,
                  UserType::TRUSTED_CHILD,
                  true,
                  false,
                  {u"avat_kid"_s},
                  100,
                  false,
                  false,
                  u"Reward is invalid"_s},
        TrustCase{"FamilysOnly",
                  false,
                  true,
                  UserType::TRUSTED_CHILD,
                  true,
                  true,
                  {u"acc_a"_s},
                  100,
                  false,
                  false,
                  u"Avatar was not linked to the activity"_s},
        TrustCase{"IdInsideAnotherAvatars",
                  false,
                  true,
                  UserType::TRUSTED_CHILD,
                  true,
                  true,
                  {u"avat_kid2"_s},
                  100,
                  false,
                  false,
                  u"Avatar was not linked to the activity"_s},
        TrustCase{"ExactlyTheTrustLevel",
                  false,
                  true,
                  UserType::TRUSTED_CHILD,
                  true,
                  true,
                  {u"avat_kid"_s},
                  15,
                  true,
                  true,
                  u"Avatar Kid can approve activity and get 10.0 tokens and 5.0 tokens as bonus"_s},
        TrustCase{"OneTokenOver",
                  false,
                  true,
                  UserType::TRUSTED_CHILD,
                  true,
                  true,
                  {u"avat_kid"_s},
                  14,
                  true,
                  false,
                  u"Avatar trust level(14) is smaller than activity reward(10.0) + bonus(5.0)"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// 0.8 tokens three times with a 25 % bonus is 2.4 + 0.6: exactly 3, which a trust level of
// 3 covers (summed in doubles it is 3.0000000000000004).
TEST(TrustRuleAmountsTest, FractionalTokensAreComparedExactly) {
    Activity activity;
    activity.instance.autoApproval = true;
    activity.instance.multiply = 3;
    activity.reward = ActivityReward(0, 0, 0, 0.8);
    activity.belongSmartIds = {u"avat_kid"_s};
    activity.applyBonuses = ValueMap{{u"quarter"_s, Value(true)}};
    Bonus quarter;
    quarter.id = u"quarter"_s;
    quarter.multiplierTokens = 25;
    Avatar kid;
    kid.id = u"kid"_s;
    kid.name = u"Kid"_s;
    kid.userType = UserType::TRUSTED_CHILD;
    kid.trustLevel = 3;
    const auto decision = ActivityService::canAvatarApproveActivity(kid, activity, {quarter}, false);
    EXPECT_TRUE(decision.isSucceed) << decision.message.toStdString();
    EXPECT_EQ(decision.message, u"Avatar Kid can approve activity and get 2.4 tokens and 0.6 tokens as bonus"_s);
    // The total is compared with ==, not within a tolerance, so the sum of 2.4 and 0.6 has to come
    // out as exactly 3.0 here too, the same amount the trust level was held against.
    EXPECT_EQ(activity.copyWith({.bonuses = ActivityBonuses(0, 0.6)}).totalTokens(), 3.0);
}

// --- today's agenda and approval over the store ------------------------------------

class ActivityAgendaTest : public ::testing::Test {
protected:
    // The clock starts one hour before the walk's slot opens, so a test that wants the slot open
    // advances it by an hour first.
    ActivityAgendaTest() : world_(true, QDateTime(QDate(2026, 3, 10), QTime(7, 0), QTimeZone::utc())) {}

    // Runs before each test of this fixture and of those derived from it. A failed ASSERT here
    // ends the setup, and GoogleTest then skips the test body.
    void SetUp() override {
        SecurePlatform::setEdition(u"desktop"_s);
        ASSERT_TRUE(world_.ok());
        world_.holder().accountId.add(u"a"_s);
        ASSERT_TRUE(world_.put(u"accounts/a"_s, {{u"name"_s, Value(u"Family"_s)}}));
        // A standard activity of the kid's, and a schedule for both children from 08:00.
        Activity dishes;
        dishes.instance.name = u"Dishes"_s;
        dishes.reward = ActivityReward(0, 0, 0, 1);
        dishes.belongSmartIds = {u"avat_kid"_s};
        // Dishes counts as changed at 07:00 sharp. The list of several statuses relies on this
        // when it expects dishes ahead of activities changed earlier.
        dishes.lastModifyAt = Timestamp::fromDateTime(world_.clock().now());
        ASSERT_TRUE(world_.put(u"accounts/a/activities/dishes"_s, *dishes.forRequest()));
        // Copied from dishes, so the walk has the same reward and modification time; what is set
        // below turns it into a schedule.
        Activity walk = dishes;
        walk.instance.name = u"Walk"_s;
        walk.belongSmartIds = {u"avat_kid"_s, u"avat_ann"_s};
        walk.initialAvatarMap = ValueMap{{u"kid"_s, Value(u"Kid"_s)}, {u"ann"_s, Value(u"Ann"_s)}};
        // Daily from the epoch on, so the schedule already covers the test's day and what decides
        // is the time slot.
        walk.calendars = {
            Calendar::instance(RecurrenceType::DAILY, Timestamp{0, 0}).copyWith({.startDate = Timestamp{0, 0}})};
        // The slot is given in seconds after midnight: 28800 is 08:00 and 32400 is 09:00.
        walk.timeSlot = CalendarTimeSlot(std::nullopt, 8 * 3600, 9 * 3600);
        ASSERT_TRUE(world_.put(u"accounts/a/activities/walk"_s, *walk.forRequest()));
    }

    // The kid's instance of the walk at 08:00, when its slot has just opened; none if the
    // schedule does not give exactly one.
    std::optional<Activity> kidsWalkOnceItOpens() {
        // This moves the clock of the whole world, so call the helper once per test: a second call
        // would land on 09:00, when the slot has closed.
        world_.clock().advance(std::chrono::hours(1));
        auto parent = run(world_.activities().activityFuture(u"walk"_s));
        if (!parent) return std::nullopt;
        auto instances =
            world_.activities().recurringScheduledAgenda({*parent}, u"kid"_s, u"a"_s, world_.clock().now());
        if (instances.size() != 1) return std::nullopt;
        return std::move(instances.front());
    }

    // Renders each activity as its name, a colon and its owners joined by plus signs, such as
    // Walk:avat_kid+avat_ann, so one comparison covers order, names and owners.
    static QStringList names(const std::vector<Activity>& activities) {
        QStringList found;
        for (const Activity& a : activities) found.append(a.instance.name + u':' + a.belongSmartIds.join(u'+'));
        return found;
    }

    testing_support::FamilyHubWorld world_;
};

TEST_F(ActivityAgendaTest, ASchedulesInstanceAppearsWhenItsSlotOpensAndGoesWhenItClosesWithoutConsequence) {
    auto& activities = world_.activities();
    std::optional<std::vector<Activity>> agenda;
    // No avatar is given, so the agenda is the whole family's. The callback writes into agenda,
    // which is declared first and therefore outlives the handle kept here.
    auto listening = activities.todayAgenda(std::nullopt, u"a"_s, true, [&](const auto& items) { agenda = items; });
    // Waits for a list with something in it, so an empty first delivery would not end the wait. At
    // 07:00 the walk must still be absent.
    ASSERT_TRUE(processEventsUntil([&] { return agenda && !agenda->empty(); }));
    EXPECT_EQ(names(*agenda), QStringList{u"Dishes:avat_kid"_s});

    world_.clock().advance(std::chrono::hours(1));  // 08:00: the slot opens
    // Advancing the clock alone does not update the list; the tick does. The new list is expected
    // as soon as the call returns, with no event processing in between.
    activities.agendaTick();
    // One item for the schedule, naming both children.
    EXPECT_EQ(names(*agenda), (QStringList{u"Dishes:avat_kid"_s, u"Walk:avat_kid+avat_ann"_s}));
    EXPECT_EQ(agenda->back().parentScheduleId, u"walk"_s);
    // The instance is computed from the schedule and not stored yet, so it has no id of its own
    // and is tied to the walk by parentScheduleId alone.
    EXPECT_FALSE(agenda->back().id);

    // The end of the slot is exclusive: at exactly 09:00 the instance is gone.
    world_.clock().advance(std::chrono::hours(1));  // 09:00: closed, nothing lost by missing it
    activities.agendaTick();
    EXPECT_EQ(names(*agenda), QStringList{u"Dishes:avat_kid"_s});
}

// The instance is asked for on behalf of the kid, but the walk is shared, so approving it has to
// take the day away from Ann as well.
TEST_F(ActivityAgendaTest, ApprovingTodaysInstanceExcludesTheDayForEveryAssigneeAndStoresIt) {
    auto& activities = world_.activities();
    const auto walk = kidsWalkOnceItOpens();
    ASSERT_TRUE(walk);
    Avatar dad;
    dad.id = u"dad"_s;
    dad.userType = UserType::ACCOUNT_MANAGER;
    EXPECT_FALSE(run(activities.approveActivity(*walk, dad, {}, u"a"_s, true, {})));
    // Approval turns the computed instance into a stored document, which is looked up through its
    // parent schedule. The wait ends when there is exactly one and it is approved.
    ASSERT_TRUE(processEventsUntil([&] {
        auto stored = run(activities.activitiesByParentScheduleId(u"walk"_s, u"kid"_s));
        return stored && stored->size() == 1 && stored->front().status == ActivityStatusEnum::approved;
    }));
    // Reads the schedule again, since the excluded days are kept there and not on the approved
    // instance.
    const auto updated = run(activities.activityFuture(u"walk"_s));
    ASSERT_TRUE(updated);
    QStringList excluded;
    for (const auto& e : updated->excludeCalendars) excluded.append(e.avatarId + u'@' + e.dateString.value_or(u"-"_s));
    // Sorted so that the comparison does not depend on the order in which the exclusions were
    // written.
    excluded.sort();
    EXPECT_EQ(excluded, (QStringList{u"ann@2026-03-10"_s, u"kid@2026-03-10"_s}));
    // Today the schedule gives neither child an instance any more.
    EXPECT_TRUE(activities.recurringScheduledAgenda({*updated}, std::nullopt, u"a"_s, world_.clock().now()).empty());
}

// Both approvals use the same copy in memory, which knows nothing of the first one's result, so
// avoiding a duplicate is up to the service.
TEST_F(ActivityAgendaTest, TheSameInstanceApprovedTwiceIsOneDocument) {
    auto& activities = world_.activities();
    const auto walk = kidsWalkOnceItOpens();
    ASSERT_TRUE(walk);
    Avatar dad;
    dad.id = u"dad"_s;
    EXPECT_FALSE(run(activities.approveActivity(*walk, dad, {}, u"a"_s, true, {})));
    // With two seconds between the calls, an identity taken from the moment of approval would give
    // two documents.
    world_.clock().advance(std::chrono::seconds(2));  // a double click
    EXPECT_FALSE(run(activities.approveActivity(*walk, dad, {}, u"a"_s, true, {})));
    testing_support::drainEvents();
    auto stored = run(activities.activitiesByParentScheduleId(u"walk"_s, u"kid"_s));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 1u);
}

// The clock is moved into the slot first; otherwise the empty results would show nothing. The last
// check, for the real id, proves that the schedule does give an instance at this moment.
TEST_F(ActivityAgendaTest, AnIdThatIsPartOfAnotherChildsSeesNoneOfItsSchedules) {
    world_.clock().advance(std::chrono::hours(1));
    auto parent = run(world_.activities().activityFuture(u"walk"_s));
    ASSERT_TRUE(parent);
    const QDateTime now = world_.clock().now();
    EXPECT_TRUE(world_.activities().recurringScheduledAgenda({*parent}, u"ki"_s, u"a"_s, now).empty());
    // An empty id is part of any string, so a substring search would match it. It is also not the
    // same as std::nullopt, which asks for the whole family.
    EXPECT_TRUE(world_.activities().recurringScheduledAgenda({*parent}, QString(), u"a"_s, now).empty());
    EXPECT_EQ(world_.activities().recurringScheduledAgenda({*parent}, u"kid"_s, u"a"_s, now).size(), 1u);
}

TEST_F(ActivityAgendaTest, RejectingAndUndoingRestoreTheFirstAssigneesOrTheWholeFamily) {
    auto& activities = world_.activities();
    auto dishes = run(activities.activityFuture(u"dishes"_s));
    ASSERT_TRUE(dishes);
    // An approved activity that only the kid is assigned to now, while initialAvatarMap still
    // names both children. The bonuses are there so that the rejection has something to clear. The
    // id is set explicitly so that the copy refers to the stored dishes.
    Activity shared =
        dishes->copyWith({.id = dishes->id,
                          .applyBonuses = ValueMap{{u"b"_s, Value(true)}},
                          .avatarMap = ValueMap{{u"kid"_s, Value(u"Kid"_s)}},
                          .initialAvatarMap = ValueMap{{u"kid"_s, Value(u"Kid"_s)}, {u"ann"_s, Value(u"Ann"_s)}},
                          .bonuses = ActivityBonuses(1, 2),
                          .status = Tuple<ActivityStatusEnum, Timestamp>(
                              ActivityStatusEnum::approved, Timestamp::fromDateTime(world_.clock().now()))});
    // An empty optional is the result for success; a value would be a failure.
    EXPECT_EQ(run(activities.rejectActivity(shared, std::nullopt, {})), std::nullopt) << "reported as stored";
    ASSERT_TRUE(processEventsUntil([&] {
        auto read = run(activities.activityFuture(u"dishes"_s));
        return read && read->status == ActivityStatusEnum::rejected;
    }));
    auto rejected = run(activities.activityFuture(u"dishes"_s));
    // The owners are rebuilt from initialAvatarMap, not from avatarMap, which would have given the
    // kid alone. They keep the order in which that map was written, kid before ann.
    EXPECT_EQ(rejected->belongSmartIds, (QStringList{u"avat_kid"_s, u"avat_ann"_s}));
    EXPECT_EQ(rejected->instance.multiply, 1);
    EXPECT_TRUE(rejected->applyBonuses.isEmpty());
    EXPECT_TRUE(rejected->rejectedAt);
    EXPECT_FALSE(rejected->completedAt);

    // Nobody kept: the whole family, not nobody.
    run(activities.undoActivity(dishes->copyWith({.id = dishes->id, .initialAvatarMap = ValueMap{}}), std::nullopt));
    ASSERT_TRUE(processEventsUntil([&] {
        auto read = run(activities.activityFuture(u"dishes"_s));
        return read && read->status == ActivityStatusEnum::due;
    }));
    // With an empty initialAvatarMap there is no child to restore, so the activity goes back to
    // the account's smart id and stays visible to the family.
    EXPECT_EQ(run(activities.activityFuture(u"dishes"_s))->belongSmartIds, QStringList{u"acc_a"_s});
}

// The times each decision leaves, starting from an activity completed an hour ago.
struct DecisionCase {
    const char* name;
    int decision;  // 0 approve as a manager, 1 approve as an untrusted child, 2 reject, 3 undo
    ActivityStatusEnum status;
    bool completedAt;
    // True asks for the stored completion time to be the original one, an hour ago. False leaves
    // the value itself unchecked.
    bool completedKept;
    bool approvedAt;
    bool rejectedAt;
};

void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.name; }

// Derives from the agenda fixture and adds the parameter, so each decision starts on a freshly
// seeded world.
class ActivityDecisionTest : public ActivityAgendaTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(ActivityDecisionTest, SetsTheStatusAndItsTimes) {
    const DecisionCase& c = GetParam();
    auto& activities = world_.activities();
    auto dishes = run(activities.activityFuture(u"dishes"_s));
    ASSERT_TRUE(dishes);
    const Timestamp hourAgo = Timestamp::fromDateTime(world_.clock().now().addSecs(-3600));
    // The completed state exists in this copy alone and is not written to the store. The time in
    // the pair is the completion time that an approval has to carry over.
    const Activity completed = dishes->copyWith(
        {.id = dishes->id,
         .status = Tuple<ActivityStatusEnum, Timestamp>(ActivityStatusEnum::approval_required, hourAgo)});
    Avatar kid;
    kid.id = u"kid"_s;
    kid.name = u"Kid"_s;
    kid.userType = UserType::CHILD;
    switch (c.decision) {
    case 0: EXPECT_FALSE(run(activities.approveActivity(completed, std::nullopt, {}, u"a"_s, true, {}))); break;
    // A child without trust is not refused with an error: the call succeeds and leaves the
    // activity waiting for approval.
    case 1: EXPECT_FALSE(run(activities.approveActivity(completed, kid, {}, u"a"_s, false, {kid}))); break;
    case 2: run(activities.rejectActivity(completed, std::nullopt, {kid})); break;
    default: run(activities.undoActivity(completed, kid)); break;
    }
    std::optional<Activity> stored;
    // Keeps the last document read, so the checks below look at the same version that met the
    // condition.
    ASSERT_TRUE(processEventsUntil([&] {
        stored = run(activities.activityFuture(u"dishes"_s));
        return stored && stored->status == c.status;
    }));
    EXPECT_EQ(bool(stored->completedAt), c.completedAt);
    if (c.completedKept) EXPECT_EQ(stored->completedAt, hourAgo);
    EXPECT_EQ(bool(stored->approvedAt), c.approvedAt);
    EXPECT_EQ(bool(stored->rejectedAt), c.rejectedAt);
    // This test does not advance the clock, so the modification time can be compared exactly.
    EXPECT_EQ(stored->lastModifyAt, Timestamp::fromDateTime(world_.clock().now()));
}

// The four flags are, in order, completedAt, completedKept, approvedAt and rejectedAt. Approving
// adds its own time to the completion time, while rejecting and undoing both clear the completion.
INSTANTIATE_TEST_SUITE_P(
    Decisions, ActivityDecisionTest,
    ::testing::Values(DecisionCase{"Approved", 0, ActivityStatusEnum::approved, true, true, true, false},
                      DecisionCase{"ApprovalRequired", 1, ActivityStatusEnum::approval_required, true, false, false,
                                   false},
                      DecisionCase{"Rejected", 2, ActivityStatusEnum::rejected, false, false, false, true},
                      DecisionCase{"Undone", 3, ActivityStatusEnum::due, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// One activity qualifies and each of the others misses by a single property: waiting has another
// status, old lies 20 days back in a 7-day range, and lookalike belongs to an id that merely
// begins with kid.
TEST_F(ActivityAgendaTest, AChildsCompletedListHoldsItsApprovedActivitiesOfTheRange) {
    auto& activities = world_.activities();
    const QDateTime now = world_.clock().now();
    // The age goes into lastModifyAt, the field by which these activities are placed in the range.
    const auto putDone = [&](const QString& id, const QString& owner, ActivityStatusEnum status, int daysAgo) {
        Activity a;
        a.instance.name = id;
        a.reward = ActivityReward(0, 0, 0, 1);
        a.belongSmartIds = {owner};
        a.status = status;
        a.lastModifyAt = Timestamp::fromDateTime(now.addDays(-daysAgo));
        return world_.put(u"accounts/a/activities/"_s + id, *a.forRequest());
    };
    ASSERT_TRUE(putDone(u"mine"_s, u"avat_kid"_s, ActivityStatusEnum::approved, 1));
    ASSERT_TRUE(putDone(u"waiting"_s, u"avat_kid"_s, ActivityStatusEnum::approval_required, 1));
    ASSERT_TRUE(putDone(u"old"_s, u"avat_kid"_s, ActivityStatusEnum::approved, 20));
    ASSERT_TRUE(putDone(u"lookalike"_s, u"avat_kid2"_s, ActivityStatusEnum::approved, 1));
    // The dates are first set as temporary ones and then taken over by onSaveFilter(), so that
    // call has to come last.
    CustomDateRange week;
    week.setTempStartDate(Timestamp::fromDateTime(now.addDays(-7)));
    week.setTempEndDate(Timestamp::fromDateTime(now));
    week.onSaveFilter();
    // Optional, so that a delivered empty list can be told from no delivery yet.
    std::optional<QStringList> ids;
    auto listening = activities.completedActivities(u"kid"_s, week, [&](const auto& list) {
        QStringList found;
        for (const Activity& a : list) found.append(a.id.value_or(QString()));
        ids = found;
    });
    ASSERT_TRUE(processEventsUntil([&] { return ids.has_value(); }));
    EXPECT_EQ(*ids, QStringList{u"mine"_s});
}

// The instances are written straight to the store, without an approval, so that their creation
// times can be chosen freely.
TEST_F(ActivityAgendaTest, ASchedulesInstancesCanBeReadFromADayOnwards) {
    Activity instance;
    instance.instance.name = u"Walk"_s;
    instance.reward = ActivityReward(0, 0, 0, 1);
    instance.belongSmartIds = {u"avat_kid"_s};
    instance.parentScheduleId = u"walk"_s;
    const QDateTime today = world_.clock().now();
    instance.createdAt = Timestamp::fromDateTime(today.addDays(-1));
    ASSERT_TRUE(world_.put(u"accounts/a/activities/yesterday"_s, *instance.forRequest()));
    // The same object is stored again under another path with just its creation time changed, from
    // 9 to 10 March, so that time alone separates the two documents.
    instance.createdAt = Timestamp::fromDateTime(today);
    ASSERT_TRUE(world_.put(u"accounts/a/activities/today"_s, *instance.forRequest()));

    auto& activities = world_.activities();
    const auto all = run(activities.activitiesByParentScheduleId(u"walk"_s, u"kid"_s));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 2u);
    // The optional third argument is a lower bound on the creation time. Midnight of 10 March
    // drops yesterday's instance and keeps the one from 07:00 today.
    const auto fromToday = run(activities.activitiesByParentScheduleId(
        u"walk"_s, u"kid"_s, Timestamp::fromDateTime(QDateTime(today.date(), QTime(0, 0), QTimeZone::utc()))));
    ASSERT_TRUE(fromToday);
    ASSERT_EQ(fromToday->size(), 1u);
    // No id was set on the object, so the one read back comes from the document's path.
    EXPECT_EQ(fromToday->front().id, u"today"_s);
}

// --- a live list of several statuses ----------------------------------------------------

// The family's list (no avatar) and one child's list of several statuses hold only those
// statuses, newest change first across them, and an activity that moves from one asked
// status to another is listed once.
class ActivityStatusListTest : public ActivityAgendaTest, public ::testing::WithParamInterface<std::optional<QString>> {
protected:
    // Writing an existing id again replaces that activity, which is how the test moves one from
    // status to status. A negative minutesAgo gives a time ahead of the clock: -1 is 07:01.
    bool putActivity(const QString& id, ActivityStatusEnum status, qint64 minutesAgo) {
        Activity activity;
        activity.instance.name = id;
        activity.reward = ActivityReward(0, 0, 0, 1);
        activity.belongSmartIds = {u"avat_kid"_s};
        activity.status = status;
        const Timestamp at = Timestamp::fromDateTime(world_.clock().now().addSecs(-60 * minutesAgo));
        activity.createdAt = at;
        activity.lastModifyAt = at;
        return world_.put(u"accounts/a/activities/"_s + id, *activity.forRequest());
    }

    static QStringList ids(const std::vector<Activity>& activities) {
        QStringList found;
        for (const Activity& a : activities) found.append(a.id.value_or(u"?"_s));
        return found;
    }
};

// The changes lie at 05:00 for asked, 06:00 for started, 06:30 for finished and 07:00 for the
// seeded dishes. Finished is done, which is not asked for, so it must be missing although it is
// newer than two of the listed ones.
TEST_P(ActivityStatusListTest, HoldsTheAskedStatusesNewestChangeFirstAndEachActivityOnce) {
    using S = ActivityStatusEnum;
    ASSERT_TRUE(putActivity(u"asked"_s, S::approval_required, 120));
    ASSERT_TRUE(putActivity(u"started"_s, S::in_progress, 60));
    ASSERT_TRUE(putActivity(u"finished"_s, S::done, 30));
    std::optional<std::vector<Activity>> list;
    auto listening = world_.activities().standardActivitiesByAvatarAndStatus(
        GetParam(), u"a"_s, {S::approval_required, S::due, S::in_progress}, std::nullopt,
        [&](const auto& items) { list = items; });
    // Waits for three items rather than for the first delivery, so a list that is still filling up
    // does not end the wait.
    ASSERT_TRUE(processEventsUntil([&] { return list && list->size() == 3; }));
    EXPECT_EQ(ids(*list), (QStringList{u"dishes"_s, u"started"_s, u"asked"_s}));

    // Approval asked again, now: from one asked status to another, at the top.
    ASSERT_TRUE(putActivity(u"started"_s, S::approval_required, -1));
    ASSERT_TRUE(processEventsUntil([&] { return list && !list->empty() && list->front().id == u"started"_s; }));
    // Lets deliveries that are still queued arrive, so a late list naming started under both its
    // old and its new status would be caught.
    testing_support::drainEvents();
    EXPECT_EQ(ids(*list), (QStringList{u"started"_s, u"dishes"_s, u"asked"_s}));
}

// The activities all belong to the kid, so the family's list and the child's list must come out
// the same.
INSTANTIATE_TEST_SUITE_P(Owners, ActivityStatusListTest, ::testing::Values(std::nullopt, std::optional(u"kid"_s)),
                         [](const auto& info) { return std::string(info.param ? "OneChild" : "Family"); });

}  // namespace

// --- a child's activities approved on one day ---------------------------------------

// The day runs from its midnight up to the next one, exclusive: an approval in the day's
// last second counts, one at the next midnight belongs to the next day.
TEST_F(ActivityAgendaTest, ApprovedOnDayReadsTheChildsApprovalsUpToTheNextMidnight) {
    // The day asked about is 9 March, the day before the world's now. The approval at the next
    // midnight is therefore already in the past at 07:00, and only the end of the day can exclude
    // it.
    const qint64 midnight = QDateTime(QDate(2026, 3, 9), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
    struct Approval {
        QString name;
        Timestamp at;
        ActivityStatusEnum status;
        QString smartId;
    };
    // The first three entries test the edges of the day, with last_second half a second before
    // midnight so that fractions count too. The last two lie within the day but have the wrong
    // status or belong to the sister.
    const Approval approvals[] = {
        {u"first"_s, Timestamp{midnight, 0}, ActivityStatusEnum::approved, u"avat_kid"_s},
        {u"last_second"_s, Timestamp{midnight + 86399, 500'000'000}, ActivityStatusEnum::approved, u"avat_kid"_s},
        {u"next_midnight"_s, Timestamp{midnight + 86400, 0}, ActivityStatusEnum::approved, u"avat_kid"_s},
        {u"day_before"_s, Timestamp{midnight - 1, 0}, ActivityStatusEnum::approved, u"avat_kid"_s},
        {u"only_done"_s, Timestamp{midnight + 600, 0}, ActivityStatusEnum::done, u"avat_kid"_s},
        {u"sisters"_s, Timestamp{midnight + 600, 0}, ActivityStatusEnum::approved, u"avat_ann"_s},
    };
    for (const Approval& a : approvals) {
        Activity activity;
        activity.instance.name = a.name;
        activity.reward = ActivityReward(0, 0, 0, 1);
        activity.status = a.status;
        activity.belongSmartIds = {a.smartId};
        // The same creation time for each, on the day before, so a search by creation time would
        // find none of them.
        activity.createdAt = Timestamp{midnight - 86400, 0};
        activity.lastModifyAt = a.at;
        ASSERT_TRUE(world_.put(u"accounts/a/activities/"_s + a.name, *activity.forRequest()));
    }
    // Asks with noon, 43200 seconds into the day, so the method has to work out both midnights
    // from a time in between.
    const auto found = run(world_.activities().approvedOnDay(u"kid"_s, Timestamp{midnight + 43200, 0}));
    QStringList names;
    for (const Activity& activity : found) names.append(activity.instance.name);
    // Newest approval first, although first was stored before last_second.
    EXPECT_EQ(names, (QStringList{u"last_second"_s, u"first"_s}));
}
