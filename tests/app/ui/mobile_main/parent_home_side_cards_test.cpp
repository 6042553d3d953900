/*
 * Tests the cards beside the parent's home page: the PIN reminder and the approvals of activities
 * and goals. The widgets get streams for their data and recording lambdas for their services, so a
 * test pushes a list or record, presses a button and reads what was called and which toast
 * appeared. Services that answer later are coroutines, so tests wait for the toast or the call
 * before they check anything. The approval cards change form with the number of waiting items:
 * hidden for none, buttons for one, a summary leading to the page for several.
 */
#include "app/ui/mobile_main/dashboard_screen/activities_for_approval_widget.h"
#include "app/ui/mobile_main/dashboard_screen/goals_for_approval_widget.h"
#include "app/ui/mobile_main/dashboard_screen/parent_pin_warning.h"
#include "app/ui/mobile_main/dashboard_screen/side_column_card.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "platform/value/value_json.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/user_card/general_activity_card.h"
#include "app/widget/user_card/unlocked_goal_card.h"
#include "tests/support/screen_test.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// --- the PIN reminder ------------------------------------------------------------------

struct PinWarningCase {
    const char* name;
    std::optional<UserType> avatarType;  // none: no avatar selected
    // False leaves the user stream without a value, as if no record had arrived.
    bool user;
    // No value and an empty text both count as having no PIN.
    std::optional<QString> pin;
    bool shows;
};

void PrintTo(const PinWarningCase& c, std::ostream* os) { *os << c.name; }

class ParentPinWarningTest : public testing_support::ScreenTest {
protected:
    // `typed` is what the PIN pad returns, with no value for a pad closed without entry. `stores`
    // is the answer of the write.
    ParentPinWarning* showWarning(std::optional<QString> typed, bool stores) {
        ParentPinWarning::Dependencies d{
            .selectedAvatar = liveSourceOf(avatar),
            .selectedUser = liveSourceOf(user),
            .chooseNewPin = [this, typed](QWidget*) -> QCoro::Task<std::optional<QString>> {
                ++asked;
                co_return typed;
            },
            .updateUser = [this, stores](QString userId, platform::ValueMap fields) -> QCoro::Task<bool> {
                // Recorded before the answer is given, so an attempt that fails is listed too.
                writes.append({userId, fields});
                co_return stores;
            },
            .showToast = [this](const QString& text, ToastType type) { toasts.append({text, type}); },
        };
        return show(new ParentPinWarning(std::move(d)));
    }

    // Puts the member and the user record into the streams; whatever is left out stays without a
    // value. It can be called again while the card is shown, which then acts like an update of the
    // record.
    void signIn(std::optional<UserType> type, bool withUser, std::optional<QString> pin) {
        if (type) {
            Avatar a;
            a.id = u"mom"_s;
            a.userType = *type;
            avatar.add(a);
        }
        if (withUser) {
            User u(u"u1"_s, {}, {}, {});
            u.pin = std::move(pin);
            user.add(u);
        }
    }

    ValueStreamController<Avatar> avatar;
    ValueStreamController<User> user;
    int asked = 0;
    QList<std::pair<QString, platform::ValueMap>> writes;
    QList<std::pair<QString, ToastType>> toasts;
};

class ParentPinWarningCases : public ParentPinWarningTest, public ::testing::WithParamInterface<PinWarningCase> {};

// Nothing is pressed here, so the arguments for the pad and the write do not matter. The card must
// not exist and the widget must be hidden as well, or an empty gap would stay in the column.
TEST_P(ParentPinWarningCases, ShowsOnlyForAnAdultWithoutPin) {
    const PinWarningCase& c = GetParam();
    signIn(c.avatarType, c.user, c.pin);
    ParentPinWarning* warning = showWarning(std::nullopt, true);
    EXPECT_EQ(bool(warning->card()), c.shows);
    EXPECT_EQ(warning->isVisible(), c.shows);
}

// The first three cases vary the PIN of an adult, where any non-empty text hides the card. The
// next two show that children get no reminder even without a PIN. The last two leave out the user
// or the avatar, and then nothing is shown.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParentPinWarningCases,
    ::testing::Values(PinWarningCase{"AdultWithoutPin", UserType::ACCOUNT_MANAGER, true, std::nullopt, true},
                      PinWarningCase{"AdultWithEmptyPin", UserType::ACCOUNT_MANAGER, true, u""_s, true},
                      PinWarningCase{"AdultWithPin", UserType::ACCOUNT_MANAGER, true, u"stored"_s, false},
                      PinWarningCase{"TrustedChild", UserType::TRUSTED_CHILD, true, std::nullopt, false},
                      PinWarningCase{"Child", UserType::CHILD, true, std::nullopt, false},
                      PinWarningCase{"NoUser", UserType::ACCOUNT_MANAGER, false, std::nullopt, false},
                      PinWarningCase{"NoAvatar", std::nullopt, true, std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows the whole path: Return on the card opens the pad, the pad returns 2468, its encoded form
// goes to the user record, and the success toast comes after the write.
TEST_F(ParentPinWarningTest, StoresOnlyTheEncodedPinAndTellsOnceStored) {
    signIn(UserType::ACCOUNT_MANAGER, true, std::nullopt);
    ParentPinWarning* warning = showWarning(u"2468"_s, true);
    ASSERT_TRUE(warning->card());
    EXPECT_EQ(warning->card()->accessibleName(), locText(u"user_profile_menu"_s, u"popup_title_secure_with_pin"_s));
    // The card is used by keyboard here and by mouse in the tests below, which covers both ways.
    warning->card()->setFocus();
    QTest::keyClick(warning->card(), Qt::Key_Return);
    // The toast is the last step of the chain, so once it is there the write has already been
    // recorded.
    ASSERT_TRUE(waitUntil([&] { return !toasts.isEmpty(); }));
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes.front().first, u"u1"_s);
    // Points into the recorded map and is read again further down, so `writes` must not change
    // until then.
    const platform::Value* stored = writes.front().second.find(u"pin"_s);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->toString(), User::encode(u"2468"_s).value());
    EXPECT_NE(stored->toString(), u"2468"_s) << "never the PIN as typed";
    EXPECT_EQ(toasts, (QList<std::pair<QString, ToastType>>{
                          {locText(u"mobile_pin_verify"_s, u"new_pin_set"_s), ToastType::SUCCESS}}));
    // The card goes when the user record brings the PIN.
    signIn(UserType::ACCOUNT_MANAGER, true, stored->toString());
    EXPECT_FALSE(warning->card());
}

// The write answers false. The list of toasts is compared as a whole, so a success toast next to
// the error would fail the test.
TEST_F(ParentPinWarningTest, AFailedWriteSaysSoAndTheCardStays) {
    signIn(UserType::ACCOUNT_MANAGER, true, std::nullopt);
    ParentPinWarning* warning = showWarning(u"2468"_s, false);
    click(*warning->card());
    ASSERT_TRUE(waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts, (QList<std::pair<QString, ToastType>>{
                          {locText(u"mobile_pin_verify"_s, u"new_pin_not_saved"_s), ToastType::ERROR}}))
        << "no success before the write is known";
    EXPECT_TRUE(warning->card());
}

TEST_F(ParentPinWarningTest, ClosingThePadWritesNothing) {
    signIn(UserType::ACCOUNT_MANAGER, true, std::nullopt);
    ParentPinWarning* warning = showWarning(std::nullopt, true);
    click(*warning->card());
    ASSERT_TRUE(waitUntil([&] { return asked == 1; }));
    // Having been asked is not the end of the chain. The pending events are run so that a write or
    // toast coming after the pad would be seen before the checks for emptiness.
    testing_support::drainEvents();
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(warning->card());
}

// --- approvals -------------------------------------------------------------------------

Activity approvalActivity(const QString& id, ActivityStatusEnum status) {
    // The name is built from the id, so "a" becomes "Task a", the text expected in the rejection
    // toast.
    Activity activity;
    activity.id = id;
    activity.instance.name = u"Task "_s + id;
    activity.status = status;
    return activity;
}

// Shared by the activity and the goal tests; the goal test brings its own feeds and uses only the
// toast list from here.
class ApprovalCardsTest : public testing_support::ScreenTest {
protected:
    // `rejectFailure` is what the service answers to a rejection: no value means it worked, a text
    // is the error.
    ActivitiesForApprovalWidget* showActivities(std::optional<QString> rejectFailure = std::nullopt) {
        ActivitiesForApprovalWidget::Dependencies d{
            .todaysActivities = liveSourceOf(activities),
            .avatars = [] { return std::vector<Avatar>(); },
            .selectedAvatar = [] {
                Avatar mom;
                mom.id = u"mom"_s;
                return std::optional<Avatar>(mom);
            },
            .rejectActivity = [this, rejectFailure](Activity activity, std::optional<Avatar> approver,
                                                    std::vector<Avatar>) -> QCoro::Task<std::optional<QString>> {
                // Written as "activity:approver", for example "a:mom". Without an approver the
                // part after the colon is empty.
                rejected.append(activity.id.value_or(QString()) + u':' + (approver ? approver->id : QString()));
                co_return rejectFailure;
            },
            .approveActivity = [this](QWidget*, const Activity& activity) {
                approving.append(activity.id.value_or(QString()));
            },
            .navigateToActivities = [this](const platform::Value& arguments) { navigated.append(arguments); },
            .showToast = [this](const QString& text, ToastType type) { toasts.append({text, type}); },
        };
        return show(new ActivitiesForApprovalWidget(std::move(d)));
    }

    ValueStreamController<std::vector<Activity>> activities;
    QStringList rejected;
    QStringList approving;
    QList<platform::Value> navigated;
    QList<std::pair<QString, ToastType>> toasts;
};

// One widget is taken through none, one, two and again none waiting, so every change of form
// happens on a card already shown.
TEST_F(ApprovalCardsTest, NoneOneOrSeveralActivitiesWaiting) {
    activities.add(std::vector<Activity>{approvalActivity(u"a"_s, ActivityStatusEnum::done)});
    ActivitiesForApprovalWidget* card = showActivities();
    EXPECT_FALSE(card->isVisible()) << "nothing waits: no space";

    // "b" is done and does not count, which leaves one waiting activity and so its own card with
    // buttons.
    activities.add(std::vector<Activity>{approvalActivity(u"a"_s, ActivityStatusEnum::approval_required),
                    approvalActivity(u"b"_s, ActivityStatusEnum::done)});
    EXPECT_TRUE(card->isVisible());
    ASSERT_TRUE(find(u"tid_general_activity_card"_s));
    auto* approve = qobject_cast<QAbstractButton*>(find(u"tid_approval_activity_approve"_s));
    ASSERT_TRUE(approve);
    click(*approve);
    EXPECT_EQ(approving, QStringList{u"a"_s});

    activities.add(std::vector<Activity>{approvalActivity(u"a"_s, ActivityStatusEnum::approval_required),
                    approvalActivity(u"b"_s, ActivityStatusEnum::approval_required)});
    EXPECT_FALSE(find(u"tid_approval_activity_approve"_s)) << "several: only their count";
    // The summary is created when the second activity arrives, so it is looked up only now.
    auto* summary = card->findChild<SideColumnCard*>();
    ASSERT_TRUE(summary);
    // The localized title has a "{}" where the count goes, here 2.
    EXPECT_EQ(summary->accessibleName(),
              locText(u"activities_for_approval"_s, u"dashboard_card_title"_s).replace(u"{}"_s, u"2"_s));
    summary->setFocus();
    QTest::keyClick(summary, Qt::Key_Return);
    ASSERT_EQ(navigated.size(), 1);
    // The activities page is opened with its status filter already set to the waiting ones.
    EXPECT_EQ(platform::toJsonText(navigated.front()), u"{\"defaultStatusFilter\":[\"approval_required\"]}"_s);

    activities.add(std::vector<Activity>{});
    EXPECT_FALSE(card->isVisible()) << "approved: the card leaves without a page change";
}

struct RejectCase {
    const char* name;
    // No value stands for a rejection that was stored.
    std::optional<QString> failure;
    // A key in the "activity_mobile_widget" group, resolved at run time so that the test does not
    // depend on a language.
    QString toastKey;
    ToastType type;
};

void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }

class ApprovalReject : public ApprovalCardsTest, public ::testing::WithParamInterface<RejectCase> {};

// The rejection goes through a coroutine, so the toast is awaited first; by then the call has been
// recorded as well.
TEST_P(ApprovalReject, TellsWhatTheServiceAnswered) {
    const RejectCase& c = GetParam();
    activities.add(std::vector<Activity>{approvalActivity(u"a"_s, ActivityStatusEnum::approval_required)});
    showActivities(c.failure);
    click(*find<QAbstractButton>(u"tid_approval_activity_reject"_s));
    ASSERT_TRUE(waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(rejected, QStringList{u"a:mom"_s}) << "the signed-in adult rejects";
    QString text = locText(u"activity_mobile_widget"_s, c.toastKey);
    text.replace(u"{}"_s, u"Task a"_s);
    // Exactly one toast is allowed. In the failed case it carries the localized text with the
    // activity's name and not the service's own error text.
    EXPECT_EQ(toasts, (QList<std::pair<QString, ToastType>>{{text, c.type}}));
}

// Both answers of the service: stored gives a success toast, an error text gives an error toast.
INSTANTIATE_TEST_SUITE_P(Cases, ApprovalReject,
                         ::testing::Values(RejectCase{"Stored", std::nullopt, u"activity_rejected_new"_s,
                                                      ToastType::SUCCESS},
                                           RejectCase{"Failed", u"Set activity error: denied"_s,
                                                      u"activity_not_rejected"_s, ToastType::ERROR}),
                         [](const auto& info) { return std::string(info.param.name); });

// The fixed name "Bike" matters, as the id of the reject button is made from it.
UnlockedGoal approvalGoal(const QString& id, UnlockedGoalStatus status) {
    UnlockedGoal goal;
    goal.id = id;
    goal.name = u"Bike"_s;
    goal.avatarId = u"ann"_s;
    goal.cost = 40;
    goal.status = status;
    return goal;
}

// Goes from a goal that needs no decision to one that is decided in place and then to two that
// lead to the goals page.
TEST_F(ApprovalCardsTest, GoalsWaitingAreDecidedInPlaceOrOpenTheGoalsPage) {
    ValueStreamController<std::vector<UnlockedGoal>> goals;
    QStringList decided;
    QList<std::pair<QString, platform::Value>> pages;
    // Stays false for the whole test, so the approval is refused and the same goal can then be
    // rejected.
    bool approveWorks = false;
    GoalsForApprovalWidget::Dependencies d{
        .unlockedGoals = liveSourceOf(goals),
        .avatars = [] { return std::vector<Avatar>(); },
        .selectedAvatarId = [] { return std::optional<QString>(u"mom"_s); },
        .approveGoal = [&](QString id) -> QCoro::Task<bool> {
            decided.append(u"approve:"_s + id);
            co_return approveWorks;
        },
        .rejectGoal = [&](QString id, std::optional<QString> adult) -> QCoro::Task<bool> {
            // Includes the adult, to show that the selected avatar "mom" is passed on with the
            // rejection.
            decided.append(u"reject:"_s + id + u':' + adult.value_or(QString()));
            co_return true;
        },
        .requestPage = [&](const QString& route, const platform::Value& arguments) { pages.append({route, arguments}); },
        .showToast = [this](const QString& text, ToastType type) { toasts.append({text, type}); },
    };
    goals.add(std::vector<UnlockedGoal>{approvalGoal(u"g1"_s, UnlockedGoalStatus::approved_not_received)});
    auto* card = show(new GoalsForApprovalWidget(std::move(d)));
    EXPECT_FALSE(card->isVisible()) << "approved but not handed over is not waiting";

    goals.add(std::vector<UnlockedGoal>{approvalGoal(u"g1"_s, UnlockedGoalStatus::waiting_approval)});
    click(*find<QAbstractButton>(u"page_goal::page_title_global::approve"_s));
    ASSERT_TRUE(waitUntil([&] { return toasts.size() == 1; }));
    // Only the last toast is compared, since the list keeps growing: the failed approval is the
    // first entry and the rejection the second.
    EXPECT_EQ(toasts.back(), std::make_pair(locText(u"page_goal"_s, u"failed_to_approve_goal"_s), ToastType::ERROR));
    EXPECT_TRUE(find(u"tid_unlocked_goal_card"_s)) << "the card stays until the status changes";
    click(*find<QAbstractButton>(u"Bike_global::reject"_s));
    ASSERT_TRUE(waitUntil([&] { return toasts.size() == 2; }));
    EXPECT_EQ(toasts.back(), std::make_pair(locText(u"page_goal"_s, u"goal_rejected"_s), ToastType::SUCCESS));
    // The approval is listed although it failed, since the call is recorded before its answer. The
    // card did not try it a second time.
    EXPECT_EQ(decided, (QStringList{u"approve:g1"_s, u"reject:g1:mom"_s}));

    // With two goals waiting the buttons give way to the summary card.
    goals.add(std::vector<UnlockedGoal>{approvalGoal(u"g1"_s, UnlockedGoalStatus::waiting_approval),
               approvalGoal(u"g2"_s, UnlockedGoalStatus::waiting_approval)});
    auto* summary = card->findChild<SideColumnCard*>();
    ASSERT_TRUE(summary);
    // Space is used here and Return in the activities test, so both keys are shown to trigger the
    // summary card.
    QTest::keyClick(summary, Qt::Key_Space);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages.front().first, u"/goals"_s);
    // The goals page is asked to open on its inner tab with index 1 and not on the first one.
    EXPECT_EQ(platform::toJsonText(pages.front().second), u"{\"initialInnerTabIndex\":1}"_s);
}

}  // namespace
