/*
 * Builds three pages about goals: request cards in several statuses, the goal preview with its
 * confirmation dialog, and a child's goals screen. Small factory functions make the goals and
 * requests, and one shared state object holds them in stream controllers, as the widgets expect
 * live sources. Actions are left empty or answered by stubs, since the pages are just drawn. Time
 * is fixed by a constant that both the request dates and the screen's clock use, so the ages shown
 * do not drift.
 */
#include "app/dialogs/goal/goal_preview.h"
#include "app/dialogs/goal/unlock_goal_confirmation_dialog.h"
#include "app/ui/mobile_main/dashboard_screen/child_goals_screen_mobile_web.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "app/widget/user_card/unlocked_goal_card.h"
#include "tests/gallery/gallery_registry.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// The point from which the ages of the requests are counted, Friday 18 December 2026, 09:00 UTC.
const platform::Timestamp kGoalPreviewGalleryNow =
    platform::Timestamp::fromDateTime(QDateTime(QDate(2026, 12, 18), QTime(9, 0), QTimeZone::utc()));

// The parameter left goes into maxRedemptions, so 0 makes a goal with none remaining. The goals
// are all linked to the avatar mia, whose id must match the one in the shared state.
Goal goalPreviewGalleryGoal(const QString& id, const QString& name, qint64 cost, qint64 left,
                            std::optional<QString> img = std::nullopt, const QString& description = {}) {
    Goal goal;
    goal.id = id;
    goal.name = name;
    goal.description = description;
    goal.cost = cost;
    goal.maxRedemptions = left;
    goal.linkedAvatars = {u"mia"_s};
    goal.img = std::move(img);
    return goal;
}

// Takes an age in place of a date and subtracts it from the fixed time in milliseconds: 60 minutes
// is 3,600,000 ms, which gives 08:00 on the same day, and 3000 minutes gives 07:00 two days
// earlier.
UnlockedGoal goalPreviewGalleryRequest(const QString& id, const QString& name, UnlockedGoalStatus status, qint64 cost,
                                       qint64 minutesAgo) {
    UnlockedGoal request;
    request.id = id;
    request.name = name;
    request.avatarId = u"mia"_s;
    request.status = status;
    request.cost = cost;
    request.createdAt = platform::Timestamp::fromMillisecondsSinceEpoch(
        kGoalPreviewGalleryNow.millisecondsSinceEpoch() - minutesAgo * 60'000);
    return request;
}

// Sample data for one child. The controllers get their values on construction, so a widget that
// reads a source while being built finds data there. The avatar id mia ties balances, goals and
// requests together and must stay the same in all of them.
struct GoalPreviewGalleryState {
    // The lambda is called on the spot, because the avatar needs several assignments and a member
    // initialiser takes one expression.
    ValueStreamController<std::vector<Avatar>> avatars{[] {
        Avatar mia;
        mia.id = u"mia"_s;
        mia.name = u"Mia"_s;
        mia.userType = UserType::CHILD;
        return std::vector<Avatar>{mia};
    }()};
    ValueStreamController<GoalPreview::Balances> balances{
        GoalPreview::Balances{{u"mia"_s, ActivityReward(0, 42.5, 3, 120)}}};
    // The costs lie on both sides of the 42.5 in the child's reward: 40, 5 and 1 are below it, 400
    // and 120 above. The last goal is cheap but has no redemptions left, so price and availability
    // can be seen apart.
    ValueStreamController<std::vector<Goal>> goals{std::vector<Goal>{
        goalPreviewGalleryGoal(u"g1"_s, u"New bike"_s, 400, 1, u"avatars/_CAU_004.png"_s),
        goalPreviewGalleryGoal(u"g2"_s, u"Cinema night"_s, 40, 2),
        goalPreviewGalleryGoal(u"g3"_s, u"Ice cream"_s, 5, 10), goalPreviewGalleryGoal(u"g4"_s, u"Zoo trip"_s, 120, 1),
        goalPreviewGalleryGoal(u"g5"_s, u"Gone"_s, 1, 0)}};
    // One request in each of four statuses. They are not listed by age: 3000, 2000, 60 and then
    // 600 minutes, so any ordering by time on the screen becomes visible.
    ValueStreamController<std::vector<UnlockedGoal>> unlocked{std::vector<UnlockedGoal>{
        goalPreviewGalleryRequest(u"u1"_s, u"Ice cream"_s, UnlockedGoalStatus::received, 5, 3000),
        goalPreviewGalleryRequest(u"u2"_s, u"Zoo trip"_s, UnlockedGoalStatus::rejected, 120, 2000),
        goalPreviewGalleryRequest(u"u3"_s, u"Cinema night"_s, UnlockedGoalStatus::waiting_approval, 40, 60),
        goalPreviewGalleryRequest(u"u4"_s, u"Ice cream"_s, UnlockedGoalStatus::approved_not_received, 5, 600)}};
};

// Created on the first call, from a builder, when the constants above are ready. It is
// deliberately not deleted, so the controllers outlive the widgets whose sources refer to them,
// and no destructor runs at exit.
GoalPreviewGalleryState& goalPreviewGalleryState() {
    static auto* state = new GoalPreviewGalleryState;
    return *state;
}

QWidget* buildGoalRequestsGalleryPage() {
    // Reading through the pointer-like result needs a current value, which the controller has from
    // its construction.
    const std::vector<Avatar> avatars = *goalPreviewGalleryState().avatars.currentValue();
    // Captures the avatars by reference, so it may be called just while this function runs. The
    // requests made here are 5 minutes old, dated 08:55.
    const auto card = [&avatars](UnlockedGoalStatus status, const QString& avatarId = u"mia"_s) {
        UnlockedGoal request = goalPreviewGalleryRequest(u"r"_s, u"Cinema night"_s, status, 40, 5);
        request.avatarId = avatarId;
        // The action stub reports success without changing anything; it serves to give the card a
        // complete set of callbacks.
        auto* shown = new UnlockedGoalCard(
            request, avatars,
            {.run = [](UnlockedGoalAction) -> QCoro::Task<bool> { co_return true; }, .showToast = {}});
        shown->setFixedWidth(420);
        return shown;
    };
    // The last card names an avatar id that is not in the list, which shows how a request looks
    // once its child has been removed.
    return gallery::page({
        gallery::section(u"Unlock request card"_s,
                         {{u"waiting"_s, card(UnlockedGoalStatus::waiting_approval)},
                          {u"to hand over"_s, card(UnlockedGoalStatus::approved_not_received)}}),
        gallery::section(u"Unlock request card, done"_s,
                         {{u"rejected"_s, card(UnlockedGoalStatus::rejected)},
                          {u"handed over"_s, card(UnlockedGoalStatus::received)},
                          {u"child gone"_s, card(UnlockedGoalStatus::waiting_approval, u"gone"_s)}}),
    });
}

// Several previews listen to the same controllers, so they show the same child and balance and
// differ by the goal alone. The fixed square gives the preview, which would otherwise follow its
// content, the same room in both states.
GoalPreview* goalPreviewGalleryPreview(const Goal& goal) {
    GoalPreviewGalleryState& state = goalPreviewGalleryState();
    auto* preview = new GoalPreview(goal, u"mia"_s,
                                    {.avatars = liveSourceOf(state.avatars),
                                     .balances = liveSourceOf(state.balances),
                                     .speeker = {},
                                     .unlock = {},
                                     .newRequestId = {},
                                     .confirm = {},
                                     .showToast = {}});
    preview->setFixedSize(560, 560);
    return preview;
}

QWidget* buildGoalPreviewGalleryPage() {
    // The 2.5 matches the preview beside it: 42.5 in the child's reward less the cost of 40.
    auto* confirmation = new UnlockGoalConfirmationDialog(goalPreviewGalleryGoal(u"g2"_s, u"Cinema night"_s, 40, 2),
                                                          2.5, {.speeker = {}});
    confirmation->setFixedSize(480, 560);
    // The two goals are chosen by price against the 42.5 in the reward: 40 can be paid and 400
    // cannot. The first has a description and no picture, the second a picture and no description,
    // so both layouts are covered.
    return gallery::page({
        gallery::section(u"Goal preview"_s,
                         {{u"can unlock"_s, goalPreviewGalleryPreview(goalPreviewGalleryGoal(
                                                u"g2"_s, u"Cinema night"_s, 40, 2, std::nullopt,
                                                u"A film of your choice on Saturday, with popcorn."_s))},
                          {u"cannot unlock"_s, goalPreviewGalleryPreview(goalPreviewGalleryGoal(
                                                   u"g1"_s, u"New bike"_s, 400, 1, u"avatars/_CAU_004.png"_s))},
                          {u"confirmation"_s, confirmation}}),
    });
}

// Both tabs are shown by separate screens on the same data, since a widget has one parent and
// shows one tab at a time. The clock returns the fixed time, and the activity chooser answers
// false, as if nothing had been chosen.
ChildGoalsScreenMobileWeb* goalPreviewGalleryChildPage(int tab) {
    GoalPreviewGalleryState& state = goalPreviewGalleryState();
    auto* page = new ChildGoalsScreenMobileWeb(
        {.avatars = liveSourceOf(state.avatars),
         .balances = liveSourceOf(state.balances),
         .goals = liveSourceOf(state.goals),
         .unlockedGoals = liveSourceOf(state.unlocked),
         .now = [] { return kGoalPreviewGalleryNow; },
         .makeBalanceStrip = {},
         .openAvatarSettings = {},
         .openSwitchUser = [](QWidget*) {},
         .openExchange = {},
         .chooseActivity = [](QWidget*, const QString&) -> QCoro::Task<bool> { co_return false; },
         .confirm = {},
         .openPreview = {},
         .unlock = {},
         .newRequestId = {},
         .showToast = {}},
        u"mia"_s, tab);
    // A layout for wide windows needs a wide page: 1400 exceeds the gallery's minimum of 720, so
    // the window grows to fit.
    page->setFixedSize(1400, 760);
    return page;
}

QWidget* buildChildGoalsGalleryPage() {
    return gallery::page({
        gallery::section(u"Child goals"_s, {{u"goals"_s, goalPreviewGalleryChildPage(0)}}),
        gallery::section(u"Child goals, unlocked"_s, {{u"all"_s, goalPreviewGalleryChildPage(1)}}),
    });
}

}  // namespace

// These names decide the order, because the gallery sorts by them: child_goals is drawn before
// goal_preview and goal_requests.
KESTROVA_GALLERY_PAGE(goal_requests, buildGoalRequestsGalleryPage)
KESTROVA_GALLERY_PAGE(goal_preview, buildGoalPreviewGalleryPage)
KESTROVA_GALLERY_PAGE(child_goals, buildChildGoalsGalleryPage)
