/*
 * Drives the approval and survey counters with in-memory streams and reads back the number they
 * show. A test pushes a value into a ValueStreamController and checks the badge on the next line,
 * because the value reaches it synchronously. The survey tests combine the surveys, the selected
 * member and that member's votes, and watch the vote subscriptions open and close as the selection
 * changes. The last test reads surveys and votes from the test back end's Firestore instead, where
 * answers arrive later, so it waits for its counts.
 */
#include "app/main/globals_provider.h"
#include "app/root/badge_routes.h"
#include "app/services/global_data_holder.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/labels/activities_waiting_approval_badge.h"
#include "app/widget/labels/status_badge.h"
#include "app/widget/labels/surveys_pending_builder.h"
#include "app/widget/labels/surveys_to_vote_badge.h"
#include "app/widget/labels/unlocked_goals_waiting_approval_badge.h"
#include "app/widget/theme/kit_colors.h"
#include "platform/firestore/firestore.h"
#include "tests/support/screen_test.h"

#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

// The fixed completed value of 4 makes a sum over the wrong field visible: agendas with 2, 3 and 0
// for approval must give 5, while adding completed as well would give 17.
ActivitiesAgenda badgeAgenda(const QString& avatarId, qint64 forApproval) {
    return ActivitiesAgenda{.avatarId = u"avat_"_s + avatarId, .forApproval = forApproval, .completed = 4};
}

UnlockedGoal badgeGoal(const QString& id, UnlockedGoalStatus status) {
    UnlockedGoal goal;
    goal.id = id;
    goal.status = status;
    return goal;
}

Avatar badgeMember(const QString& id) {
    AvatarFields fields;
    fields.id = id;
    fields.name = id;
    return Avatar(fields);
}

Survey badgeSurvey(const QString& id, bool enabled) { return Survey{.id = id, .enabled = enabled}; }

// The number a counter shows, 0 when it shows nothing (and then takes no room).
qint64 shownCount(const CountBadge& badge) {
    // A zero count has no inner badge at all, so shown() is null here. The size check uses EXPECT
    // because ASSERT macros cannot be used in a function that returns a value.
    if (!badge.shown()) {
        EXPECT_EQ(badge.sizeHint(), QSize(0, 0));
        return 0;
    }
    // The number is read from the accessible name of the drawn badge, not from count(), so a
    // stored count that was not redrawn fails here.
    EXPECT_EQ(badge.shown()->accessibleName(), QString::number(badge.count()));
    return badge.shown()->accessibleName().toLongLong();
}

TEST(ApprovalBadges, TheActivitiesBadgeAddsUpEveryChildsActivitiesForApproval) {
    ValueStreamController<std::vector<ActivitiesAgenda>> agendas;
    // The controller has no value yet, so this also covers a badge built before its data arrives.
    ActivitiesWaitingApprovalBadge badge({.agendas = liveSourceOf(agendas)});
    EXPECT_EQ(shownCount(badge), 0);
    // The agenda with 0 for approval must neither hide the counter nor change the sum: 2 + 3 + 0 =
    // 5.
    agendas.add(
        std::vector<ActivitiesAgenda>{badgeAgenda(u"a1"_s, 2), badgeAgenda(u"a2"_s, 3), badgeAgenda(u"a3"_s, 0)});
    EXPECT_EQ(shownCount(badge), 5);
    // An empty list has to take away the counter that was drawn for 5, not leave the old number
    // standing.
    agendas.add(std::vector<ActivitiesAgenda>{});
    EXPECT_EQ(shownCount(badge), 0);
}

TEST(ApprovalBadges, TheGoalsBadgeCountsOnlyGoalsWaitingForApproval) {
    ValueStreamController<std::vector<UnlockedGoal>> goals;
    UnlockedGoalsWaitingApprovalBadge badge({.unlockedGoals = liveSourceOf(goals)});
    // Four different statuses are mixed and only g1 and g5 wait for approval, so counting the
    // whole list would give 5 instead of 2.
    goals.add(std::vector<UnlockedGoal>{
        badgeGoal(u"g1"_s, UnlockedGoalStatus::waiting_approval),
        badgeGoal(u"g2"_s, UnlockedGoalStatus::approved_not_received), badgeGoal(u"g3"_s, UnlockedGoalStatus::rejected),
        badgeGoal(u"g4"_s, UnlockedGoalStatus::received), badgeGoal(u"g5"_s, UnlockedGoalStatus::waiting_approval)});
    EXPECT_EQ(shownCount(badge), 2);
}

// A list that arrives again with the same count keeps the drawn counter: nothing is laid
// out or painted again.
TEST(ApprovalBadges, TheSameCountArrivingAgainRebuildsNothing) {
    // The stream starts with a value, so the badge draws its counter during construction and that
    // first drawing is the one rebuild expected below.
    ValueStreamController<std::vector<ActivitiesAgenda>> agendas(
        std::vector<ActivitiesAgenda>{badgeAgenda(u"a1"_s, 2), badgeAgenda(u"a2"_s, 3)});
    ActivitiesWaitingApprovalBadge badge({.agendas = liveSourceOf(agendas)});
    // QPointer turns null when its widget is deleted. If the badge replaced the counter, the later
    // comparison with drawn.data() would therefore fail.
    const QPointer<StatusBadge> drawn = badge.shown();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(badge.rebuilds(), 1);
    // Another child's numbers move, the sum stays 5.
    agendas.add(std::vector<ActivitiesAgenda>{badgeAgenda(u"a1"_s, 4), badgeAgenda(u"a2"_s, 1)});
    EXPECT_EQ(badge.shown(), drawn.data());
    EXPECT_EQ(badge.rebuilds(), 1);

    ValueStreamController<std::vector<UnlockedGoal>> goals(
        std::vector<UnlockedGoal>{badgeGoal(u"g1"_s, UnlockedGoalStatus::waiting_approval)});
    UnlockedGoalsWaitingApprovalBadge goalsBadge({.unlockedGoals = liveSourceOf(goals)});
    const QPointer<StatusBadge> goalDrawn = goalsBadge.shown();
    // The list grows, but the new goal is rejected, so the count stays 1 and the same widget must
    // remain.
    goals.add(std::vector<UnlockedGoal>{badgeGoal(u"g1"_s, UnlockedGoalStatus::waiting_approval),
                                        badgeGoal(u"g2"_s, UnlockedGoalStatus::rejected)});
    EXPECT_EQ(goalsBadge.shown(), goalDrawn.data());
    EXPECT_EQ(goalsBadge.rebuilds(), 1);
}

TEST(ApprovalBadges, TheCounterIsWhiteOnPinkAndEndsItsListenerWhenGone) {
    ValueStreamController<std::vector<ActivitiesAgenda>> agendas(
        std::vector<ActivitiesAgenda>{badgeAgenda(u"a1"_s, 12)});
    // Made on the heap so that the test can end the badge's life while the stream still exists and
    // then look at the listener count.
    auto* badge = new ActivitiesWaitingApprovalBadge({.agendas = liveSourceOf(agendas)});
    ASSERT_TRUE(badge->shown());
    EXPECT_EQ(badge->shown()->objectName(), u"tid_activities_waiting_approval_badge_count"_s);
    EXPECT_EQ(badge->shown()->backgroundColor(), KitColors::kPink);
    EXPECT_EQ(agendas.listenerCount(), 1);
    delete badge;
    EXPECT_EQ(agendas.listenerCount(), 0);
}

// The surveys counter over its own streams: the member's votes come from a table by
// member, and each member's subscription is counted while it lasts.
class SurveysBadgeTest : public ::testing::Test {
protected:
    // The callbacks capture the fixture, so a badge built from them must not outlive the test
    // object.
    SurveysPendingBuilder::Dependencies dependencies() {
        return {.surveys = liveSourceOf(surveys),
                .avatarVotes =
                    [this](const QString& avatarId, SurveysPendingBuilder::VotesListener listener) {
                        ++opened[avatarId];
                        // The votes are delivered before the subscription handle is returned, so
                        // the receiver has to accept a call while it is still opening. A member
                        // missing from the table gets an empty list through operator[].
                        listener(votes[avatarId]);
                        // Ending the subscription runs this callback, which brings the member's
                        // number back down. A value of 0 afterwards means that everything opened
                        // was also ended.
                        return platform::Subscription([this, avatarId] { --opened[avatarId]; });
                    },
                .selectedAvatar = liveSourceOf(selected),
                .isSuperAdmin = [this] { return staff; }};
    }

    // Two surveys are on and one is off, so a member without votes has 2 waiting.
    ValueStreamController<std::vector<Survey>> surveys{
        std::vector<Survey>{badgeSurvey(u"s1"_s, true), badgeSurvey(u"s2"_s, true), badgeSurvey(u"s3"_s, false)}};
    // Starts without a value, which stands for nobody being selected.
    ValueStreamController<Avatar> selected;
    std::map<QString, std::vector<SurveyVote>> votes{{u"a1"_s, {SurveyVote{.surveyId = u"s1"_s}}}, {u"a2"_s, {}}};
    std::map<QString, int> opened;
    // Read through the callback each time it is asked, not copied when the dependencies are made.
    bool staff = false;
};

TEST_F(SurveysBadgeTest, CountsEnabledSurveysTheSelectedMemberHasNotVotedOn) {
    SurveysToVoteBadge badge(dependencies());
    // Nobody selected: nothing waits.
    EXPECT_EQ(badge.count(), 0);
    selected.add(badgeMember(u"a1"_s));
    // s1 voted, s3 off: only s2.
    EXPECT_EQ(badge.count(), 1);
    // The outer widget wraps a CountBadge, and the outer count and the drawn number are checked
    // separately.
    ASSERT_TRUE(badge.badge());
    EXPECT_EQ(shownCount(*badge.badge()), 1);

    // Another member: the first member's votes end and the count is the new member's.
    selected.add(badgeMember(u"a2"_s));
    EXPECT_EQ(opened[u"a1"_s], 0);
    EXPECT_EQ(opened[u"a2"_s], 1);
    // a2 has no votes, so both s1 and s2 wait while s3 stays out because it is off.
    EXPECT_EQ(shownCount(*badge.badge()), 2);

    // The same member arriving again opens nothing new.
    selected.add(badgeMember(u"a2"_s).copyWith({.name = u"Renamed"_s}));
    EXPECT_EQ(opened[u"a2"_s], 1);

    // Deselecting drops the count to 0 and must also end the votes subscription of a2.
    selected.add(std::nullopt);
    EXPECT_EQ(badge.count(), 0);
    EXPECT_EQ(opened[u"a2"_s], 0);
}

TEST_F(SurveysBadgeTest, StaffSeeNoSurveysWhateverTheData) {
    staff = true;
    // a2 would have two surveys waiting, so the zeros below can come only from the staff flag.
    selected.add(badgeMember(u"a2"_s));
    SurveysToVoteBadge badge(dependencies());
    surveys.add(std::vector<Survey>{badgeSurvey(u"s1"_s, true), badgeSurvey(u"s4"_s, true)});
    EXPECT_EQ(badge.count(), 0);
    EXPECT_EQ(shownCount(*badge.badge()), 0);
}

TEST_F(SurveysBadgeTest, TheBuilderRunsAgainOnlyForANewCount) {
    selected.add(badgeMember(u"a2"_s));
    std::vector<qint64> built;
    // Returning null for a count of 0 is allowed and means that no widget is shown.
    SurveysPendingBuilder builder(dependencies(), [&](qint64 count, QWidget* parent) -> QWidget* {
        built.push_back(count);
        return count > 0 ? new QLabel(u"Surveys"_s, parent) : nullptr;
    });
    // Construction alone runs the callback twice, first with 0 and then with 2 for the selected
    // member.
    EXPECT_EQ(built, (std::vector<qint64>{0, 2}));
    // The list differs, with s5 in place of s3, but two surveys are still enabled, so the callback
    // must not run again.
    surveys.add(
        std::vector<Survey>{badgeSurvey(u"s1"_s, true), badgeSurvey(u"s2"_s, true), badgeSurvey(u"s5"_s, false)});
    EXPECT_EQ(built, (std::vector<qint64>{0, 2}));
    // Only a disabled survey is left, so the count falls from 2 to 0 and the callback runs a third
    // time.
    surveys.add(std::vector<Survey>{badgeSurvey(u"s1"_s, false)});
    EXPECT_EQ(built, (std::vector<qint64>{0, 2, 0}));
    EXPECT_EQ(builder.built(), nullptr);
}

// Through its route: every survey from the back end, and the selected member's votes of
// the selected family.
class SurveysBadgeRouteTest : public ScreenTest {};

TEST_F(SurveysBadgeRouteTest, FollowsTheStoredSurveysAndTheMembersVotes) {
    auto& store = *backend().serverFirestore();
    ASSERT_TRUE(testing_support::run(store.doc(u"surveys/s1"_s).set({{u"enabled"_s, true}})));
    ASSERT_TRUE(testing_support::run(store.doc(u"surveys/s2"_s).set({{u"enabled"_s, true}})));
    // The vote carries the survey, the member and the family, and the family must match the
    // account id set below.
    ASSERT_TRUE(testing_support::run(
        store.doc(u"survey_votes/s1_a1"_s)
            .set({{u"surveyId"_s, u"s1"_s}, {u"avatarId"_s, u"a1"_s}, {u"accountId"_s, u"fam"_s}})));
    container().globalDataHolder().accountId.add(u"fam"_s);
    SurveysPendingBuilder::Dependencies route = BadgeRoutes::surveysPending(container());
    ValueStreamController<Avatar> selected(badgeMember(u"a1"_s));
    // The route's own selection is replaced so that the test picks the member itself, while
    // surveys and votes still come from the route.
    route.selectedAvatar = liveSourceOf(selected);
    auto* badge = show(new SurveysToVoteBadge(route));
    // s1 has a vote from a1, so only s2 waits.
    EXPECT_TRUE(waitUntil([&] { return badge->count() == 1; }));
    // A survey stored while the badge is on screen must raise the count from 1 to 2 without
    // rebuilding the route.
    ASSERT_TRUE(testing_support::run(store.doc(u"surveys/s3"_s).set({{u"enabled"_s, true}})));
    EXPECT_TRUE(waitUntil([&] { return badge->count() == 2; }));
}

}  // namespace
