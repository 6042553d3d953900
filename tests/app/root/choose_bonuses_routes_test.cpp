/*
 * Opens the bonus chooser and the reward dialog through the app's own openers and route functions,
 * and checks what the caller gets back. A small coroutine awaits the answer and writes it to a
 * shared optional, while the test pumps events, looks widgets up by object name and clicks or
 * presses Escape. The openers have to be filled before the chooser can be asked for by way of
 * Openers::current().
 */
#include "app/root/choose_bonuses_routes.h"
#include "app/root/home_routes.h"
#include "app/root/root_openers.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

class ChooseBonusesRoutesTest : public DialogTestWindow {};

TEST_F(ChooseBonusesRoutesTest, TheRegistryAndTheApprovalsListOpenTheChooser) {
    fillOpeners(container());
    ASSERT_TRUE(Openers::current().chooseBonuses);
    container().globalDataHolder().isManager.add(true);
    Activity activity;
    activity.id = u"a"_s;
    activity.instance.name = u"Dishes"_s;
    activity.reward = ActivityReward(0, 0, 0, 3);

    // The outer optional fills once the chooser has answered, the inner one only if an activity
    // came back, so Escape gives a filled outer and an empty inner.
    auto result = std::make_shared<std::optional<std::optional<Activity>>>();
    // The lambda captures nothing: what the suspended coroutine still needs is passed as
    // arguments, which are copied into its own frame.
    auto keep = [](QWidget* from, Activity shown, auto out) -> QCoro::Task<void> {
        auto task = Openers::current().chooseBonuses(from, shown, false);
        *out = co_await std::move(task);
    };
    auto running = keep(opener(), activity, result);
    (void)running;
    testing_support::drainEvents();
    ASSERT_NE(find(u"tid_choose_bonuses_view"_s), nullptr);
    // The bonus editor is registered: the add button opens it over the chooser.
    ASSERT_TRUE(get(u"tid_bonus_dialog_add"_s).isVisible());
    click(get(u"global::add_bonus"_s));
    ASSERT_NE(find(u"tid_bonus_dialog"_s), nullptr);
    // The two layers are the chooser and the bonus dialog over it; each Escape closes only the top
    // one.
    EXPECT_EQ(openLayers(), 2);
    press(Qt::Key_Escape);
    EXPECT_EQ(openLayers(), 1);
    press(Qt::Key_Escape);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return result->has_value(); }));
    EXPECT_FALSE(result->value());

    HomeRoutes::activitiesForApproval(container()).approveActivity(opener(), activity);
    testing_support::drainEvents();
    ASSERT_NE(find(u"tid_choose_bonuses_view"_s), nullptr);
    EXPECT_NE(find(u"tid_complete_with_selected_bonuses"_s), nullptr) << "the list approves at once";
}

TEST_F(ChooseBonusesRoutesTest, TheRewardDialogAsksAboutNothingAndKeepsAnUnstoredRewardOpen) {
    container().globalDataHolder().isManager.add(true);
    auto result = std::make_shared<std::optional<std::optional<Reward>>>();
    auto keep = [](GlobalsProvider* c, QWidget* from, auto out) -> QCoro::Task<void> {
        auto task = ChooseBonusesRoutes::openManageReward(*c, from, Activity{});
        *out = co_await std::move(task);
    };
    auto running = keep(&container(), opener(), result);
    (void)running;
    testing_support::drainEvents();
    ASSERT_NE(find(u"tid_manage_reward_dialog"_s), nullptr);
    // No family is selected, so the live reward list never comes: the spinner stays.
    EXPECT_TRUE(get(u"tid_manage_rewards_spinner"_s).isVisible());
    press(Qt::Key_Escape);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return result->has_value(); }));

    // Its pieces: saving without a family fails (and says so), the zero question is a confirmation.
    ManageActivityRewardDialog::Dependencies dependencies = ChooseBonusesRoutes::manageReward(container());
    // The returned text is the error, so a filled optional means the reward was not stored.
    const std::optional<QString> failure = testing_support::run(dependencies.saveReward(u"r1"_s, Reward{}));
    EXPECT_TRUE(failure);
    auto asking = std::make_shared<std::optional<bool>>();
    // The dependencies go in by value, so the callback lives as long as the question stays open.
    auto ask = [](ManageActivityRewardDialog::Dependencies d, QWidget* from, auto out) -> QCoro::Task<void> {
        auto task = d.confirmZeroReward(from);
        *out = co_await std::move(task);
    };
    auto question = ask(dependencies, opener(), asking);
    (void)question;
    testing_support::drainEvents();
    click(get(u"tid_dialog_submit"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return asking->has_value(); }));
    EXPECT_TRUE(asking->value());
}

}  // namespace
