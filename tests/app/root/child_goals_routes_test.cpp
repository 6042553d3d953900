/*
 * Follows a child's goals from the offer, through the purchase, to a request's approval, rejection
 * or delivery, over the store of a signed-in family. The page tests seed goals or requests, press
 * a card, answer the popups that follow, and then check the goals, unlocked_goals and transactions
 * collections, which a purchase changes together. One parameterized suite feeds the preview from
 * hand-made streams, and another wires a request's card to the real service. Popups are looked up
 * by type in the window's overlay, and the tests pump events until one is up or a live list has
 * caught up.
 */
#include "app/root/child_goals_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/root_openers.h"
#include "app/services/global_data_holder.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/unlocked_goal_service.h"
#include "app/ui/mobile_main/dashboard_screen/child_style_goal_card.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/unlocked_goal_sent_dialog.h"
#include "app/widget/highlight/highlight_grid_view.h"
#include "app/widget/labels/gem_amount.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "app/widget/user_card/unlocked_goal_card.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/app/root/family_routes_fixture.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/cheap_auth_options.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// The child's goals over the store of a signed-in family: Mia has 10 gems, Leo none.
class ChildGoalsTest : public FamilyRoutesFixture {
protected:
    void SetUp() override {
        FamilyRoutesFixture::SetUp();
        // A fatal failure in the base SetUp returns from that call alone; without this check the
        // avatars would be stored over a fixture that is half set up.
        if (HasFatalFailure()) return;
        storeAvatar(u"mia"_s, u"Mia"_s, UserType::CHILD, 10);
        storeAvatar(u"leo"_s, u"Leo"_s, UserType::CHILD, 0);
        storeAvatar(u"ann"_s, u"Ann"_s, UserType::ACCOUNT_MANAGER, 0);
        // The selected avatar is the manager Ann, while the page and the previews are given Mia's
        // id explicitly.
        container().globalDataHolder().avatarId.add(u"ann"_s);
        fillOpeners(container());
    }

    // A failed listing gives an empty list, the same as an empty collection. The paths here are
    // relative to accounts/fam, unlike those passed to stored().
    std::vector<ValueMap> storedIn(const QString& collection) {
        std::vector<ValueMap> documents;
        auto listing =
            testing_support::run(backend().serverFirestore()->collection(u"accounts/fam/"_s + collection).get());
        if (listing)
            for (const auto& document : listing->docs()) documents.push_back(document.data());
        return documents;
    }
    void storeAvatar(const QString& id, const QString& name, UserType type, double gems) {
        Avatar avatar;
        avatar.id = id;
        avatar.name = name;
        avatar.userType = type;
        // Of the four amounts just the second is set, and it is the one the tests treat as the gem
        // balance.
        avatar.pointsObj = ActivityReward(0, gems, 0, 0);
        store(u"accounts/fam/avatars/"_s + id, *avatar.forRequest());
    }
    // Takes the number of redemptions still left, which a purchase lowers by one. Storing under an
    // id that is already there replaces the goal, which is how a test makes one run out behind the
    // page's back.
    void storeGoal(const QString& id, const QString& name, qint64 cost, qint64 left, const QStringList& children) {
        ValueList linked;
        for (const QString& child : children) linked.push_back(Value(child));
        store(u"accounts/fam/goals/"_s + id, {{u"name"_s, name},
                                              {u"cost"_s, Value(cost)},
                                              {u"maxRedemptions"_s, Value(left)},
                                              {u"linkedAvatars"_s, Value(linked)}});
    }
    // The name is built from the id, so request r is called "Goal r"; the request card test
    // repeats that name by hand.
    void storeRequest(const QString& id, const QString& avatarId, UnlockedGoalStatus status, qint64 cost = 30) {
        UnlockedGoal request;
        request.id = id;
        request.name = u"Goal "_s + id;
        request.avatarId = avatarId;
        request.cost = cost;
        request.status = status;
        store(u"accounts/fam/unlocked_goals/"_s + id, request.forRequest());
    }
    // Chosen around Mia's 10 gems: the bike costs exactly that, the kite one more, the zoo has no
    // redemptions left, the car is Leo's alone, and the ball is shared and cheapest. They are not
    // stored in order of cost, so the page has to sort them.
    void storeFamilyGoals() {
        storeGoal(u"bike"_s, u"Bike"_s, 10, 2, {u"mia"_s});
        storeGoal(u"kite"_s, u"Kite"_s, 11, 1, {u"mia"_s});
        storeGoal(u"zoo"_s, u"Zoo"_s, 5, 0, {u"mia"_s});
        storeGoal(u"car"_s, u"Car"_s, 3, 1, {u"leo"_s});
        storeGoal(u"ball"_s, u"Ball"_s, 1, 3, {u"mia"_s, u"leo"_s});
    }

    // Shows Mia's page on the given tab, 0 for the goals and 1 for the purchases, and returns when
    // it has stopped loading. Goals and cards may still arrive after that, so the tests wait for
    // the ones they need.
    ChildGoalsScreenMobileWeb* showPage(int initialTab = 0) {
        auto* page =
            new ChildGoalsScreenMobileWeb(ChildGoalsRoutes::childGoalsScreen(container()), u"mia"_s, initialTab);
        page_ = page;
        window().layout()->addWidget(page);
        page->show();
        EXPECT_TRUE(testing_support::processEventsUntil([page] { return !page->isLoading(); }));
        return page;
    }
    static QStringList idsOf(const std::vector<Goal>& goals) {
        QStringList ids;
        // A goal without an id becomes an empty string, so that it still shows up in the
        // comparison.
        for (const Goal& goal : goals) ids.append(goal.id.value_or(QString()));
        return ids;
    }
    QStringList toastTexts() {
        QStringList texts;
        for (auto* toast : window().toastOverlay()->findChildren<DismissibleToast*>())
            texts.append(toast->accessibleName());
        return texts;
    }
    // Finds a popup by its class, or gives null when there is none. A closed dialog can still be
    // in the overlay, which is why the helpers below also ask closed().
    template <typename W>
    W* layerWidget() {
        return window().popupOverlay()->findChild<W*>();
    }
    // The confirmation's unlock button, once the question is up.
    ProgressButton* confirmationUnlock() {
        ProgressButton* button = nullptr;
        testing_support::processEventsUntil([&] {
            auto* dialog = layerWidget<UnlockGoalConfirmationDialog>();
            // The button is reset on every try, so a wait that runs out returns null and not a
            // button of a dialog that has closed.
            button = dialog && !dialog->closed() ? dialog->unlockButton() : nullptr;
            return button != nullptr;
        });
        return button;
    }
    // The goal-sent dialog's OK, pressed once it is up.
    bool closeSentDialog() {
        UnlockedGoalSentDialog* sent = nullptr;
        if (!testing_support::processEventsUntil([&] {
                sent = layerWidget<UnlockedGoalSentDialog>();
                return sent && !sent->closed();
            }))
            return false;
        // Success means more than the press: the helper answers true once no layer is left open,
        // so a popup that remains makes the caller fail.
        sent->submit();
        return testing_support::processEventsUntil([this] { return openLayers() == 0; });
    }
    ChildStyleGoalCard* cardOf(ChildGoalsScreenMobileWeb* page, const QString& name) {
        // Cards are told apart by the goal's name. The result is null for a goal that is not
        // offered and until its card has been built, so tests wait for it before using it.
        return page->findChild<ChildStyleGoalCard*>(u"tid_goal_card_"_s + name);
    }
};

TEST_F(ChildGoalsTest, OffersTheChildsGoalsWithRedemptionsLeftCheapestFirst) {
    storeFamilyGoals();
    auto* page = showPage();
    // Five goals are seeded; zoo and car drop out, which leaves three costing 1, 10 and 11.
    ASSERT_TRUE(testing_support::processEventsUntil([page] { return page->offeredGoals().size() == 3; }));
    EXPECT_EQ(idsOf(page->offeredGoals()), (QStringList{u"ball"_s, u"bike"_s, u"kite"_s}))
        << "none left (zoo) and not the child's (car) are not offered";
    // The list of offered goals can be complete before the cards are laid out, so the cards need a
    // wait of their own.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return cardOf(page, u"Kite"_s) != nullptr; }));
    EXPECT_TRUE(cardOf(page, u"Bike"_s)->isAffordable()) << "10 gems buy a goal of 10";
    EXPECT_FALSE(cardOf(page, u"Kite"_s)->isAffordable()) << "10 gems do not buy a goal of 11";
}

TEST_F(ChildGoalsTest, AGoalTooDearSaysSoAndAsksNothing) {
    storeFamilyGoals();
    auto* page = showPage();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return cardOf(page, u"Kite"_s) != nullptr; }));
    cardOf(page, u"Kite"_s)->unlockButton()->click();
    // Lets a question that was opened by mistake appear before the layers are counted.
    testing_support::drainEvents();
    EXPECT_EQ(openLayers(), 0);
    EXPECT_TRUE(toastTexts().contains(locText(u"transaction_pages"_s, u"error_not_enough_gems"_s)));
    EXPECT_TRUE(storedIn(u"unlocked_goals"_s).empty());
}

// The purchase, its sent dialog, then the purchases tab with the new one counted and shining.
TEST_F(ChildGoalsTest, UnlockAsksThenSendsThenShowsThePurchase) {
    storeFamilyGoals();
    auto* page = showPage();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return cardOf(page, u"Bike"_s) != nullptr; }));
    cardOf(page, u"Bike"_s)->unlockButton()->click();
    ProgressButton* unlock = confirmationUnlock();
    ASSERT_NE(unlock, nullptr);
    // The question shows the balance after the purchase: 10 gems less the bike's 10 leaves 0.
    auto* left = layerWidget<UnlockGoalConfirmationDialog>()->findChild<GemAmount*>(u"tid_unlock_gems_left"_s);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->text(), u"0"_s);
    unlock->click();
    ASSERT_TRUE(closeSentDialog());
    ASSERT_NE(page->tabs(), nullptr);
    EXPECT_TRUE(testing_support::processEventsUntil([page] { return page->tabs()->currentIndex() == 1; }));

    // One purchase leaves three marks in the store: a request waiting for approval, one
    // transaction that removes gems, and a goal with one redemption fewer, here 2 down to 1.
    const std::vector<ValueMap> requests = storedIn(u"unlocked_goals"_s);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].value(u"status"), Value(u"waiting_approval"_s));
    EXPECT_EQ(requests[0].value(u"avatarId"), Value(u"mia"_s));
    const std::vector<ValueMap> movements = storedIn(u"transactions"_s);
    ASSERT_EQ(movements.size(), 1u);
    EXPECT_EQ(movements[0].value(u"action"), Value(u"gems-remove"_s));
    EXPECT_EQ(stored(u"accounts/fam/goals/bike"_s)->value(u"maxRedemptions"), Value(1));

    // The page's own list follows the store through a live query, so the new request may reach it
    // later than the store shows it.
    ASSERT_TRUE(testing_support::processEventsUntil(
        [page] { return page->countOf(UnlockedGoalStatus::waiting_approval) == 1; }));
    ASSERT_EQ(page->shownUnlockedGoals().size(), 1u);
    ASSERT_NE(page->unlockedGrid(), nullptr);
    // The grid is asked whether it highlighted this id at some point, so the check does not depend
    // on catching the highlight while it shines.
    EXPECT_TRUE(page->unlockedGrid()->wasHighlighted(page->shownUnlockedGoals().front().id));
}

TEST_F(ChildGoalsTest, ADoublePressUnlocksOnce) {
    storeFamilyGoals();
    auto* page = showPage();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return cardOf(page, u"Ball"_s) != nullptr; }));
    const Goal ball = cardOf(page, u"Ball"_s)->goal();
    cardOf(page, u"Ball"_s)->unlockButton()->click();
    ProgressButton* unlock = confirmationUnlock();
    ASSERT_NE(unlock, nullptr);
    // A second press while the question is up starts nothing.
    auto second = page->unlock(ball);
    testing_support::drainEvents();
    // The call to unlock stands for a second press on the card; it must not put another question
    // over the first.
    ASSERT_EQ(openLayers(), 1) << "a second question";
    // No events are processed between the two clicks, so the second arrives before the purchase
    // can have finished. One request, one transaction and 3 redemptions down to 2 show that it was
    // ignored.
    unlock->click();
    unlock->click();
    ASSERT_TRUE(closeSentDialog());
    EXPECT_EQ(storedIn(u"unlocked_goals"_s).size(), 1u);
    EXPECT_EQ(storedIn(u"transactions"_s).size(), 1u);
    EXPECT_EQ(stored(u"accounts/fam/goals/ball"_s)->value(u"maxRedemptions"), Value(2));
}

// The goal went while the child looked: the purchase is refused, said, and nothing sent.
TEST_F(ChildGoalsTest, ARefusedUnlockSaysWhyAndStays) {
    storeFamilyGoals();
    auto* page = showPage();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return cardOf(page, u"Bike"_s) != nullptr; }));
    // This copy keeps the two redemptions it was read with. The goal is then stored again with
    // none, so the page still asks and the refusal comes during the purchase itself.
    const Goal bike = cardOf(page, u"Bike"_s)->goal();
    storeGoal(u"bike"_s, u"Bike"_s, 10, 0, {u"mia"_s});
    auto pressing = page->unlock(bike);
    ProgressButton* unlock = confirmationUnlock();
    ASSERT_NE(unlock, nullptr);
    unlock->click();
    // Waits for the whole unlock to finish, so the toast and the store are looked at after the
    // refusal has been dealt with.
    testing_support::run(std::move(pressing));
    EXPECT_TRUE(toastTexts().contains(locText(u"transaction_pages"_s, u"goal_none_left"_s)));
    EXPECT_EQ(openLayers(), 0) << "no goal-sent dialog";
    EXPECT_EQ(page->tabs()->currentIndex(), 0);
    EXPECT_TRUE(storedIn(u"unlocked_goals"_s).empty());
    EXPECT_TRUE(storedIn(u"transactions"_s).empty());
}

// Not now and Esc answer no: nothing is written and the goals stay.
class ChildGoalsDecline : public ChildGoalsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ChildGoalsDecline, WritesNothing) {
    storeFamilyGoals();
    auto* page = showPage();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return cardOf(page, u"Bike"_s) != nullptr; }));
    cardOf(page, u"Bike"_s)->unlockButton()->click();
    ASSERT_NE(confirmationUnlock(), nullptr);
    auto* dialog = layerWidget<UnlockGoalConfirmationDialog>();
    // True presses the Not now button. False sends Esc, after putting the focus inside the dialog
    // so that the key reaches it.
    if (GetParam()) {
        dialog->notNowButton()->click();
    } else {
        dialog->unlockButton()->setFocus();
        press(Qt::Key_Escape);
    }
    ASSERT_TRUE(testing_support::processEventsUntil([this] { return openLayers() == 0; }));
    EXPECT_EQ(page->tabs()->currentIndex(), 0);
    EXPECT_TRUE(storedIn(u"unlocked_goals"_s).empty());
    // The card's button was busy while the question was up; it must be free again so that the
    // child can try once more.
    EXPECT_FALSE(cardOf(page, u"Bike"_s)->unlockButton()->isBusy());
}

INSTANTIATE_TEST_SUITE_P(Answers, ChildGoalsDecline, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "NotNow" : "Escape"); });

TEST_F(ChildGoalsTest, FiltersCountEachStatusAndKeepTheirChoice) {
    storeRequest(u"w1"_s, u"mia"_s, UnlockedGoalStatus::waiting_approval);
    storeRequest(u"w2"_s, u"mia"_s, UnlockedGoalStatus::waiting_approval);
    storeRequest(u"x1"_s, u"mia"_s, UnlockedGoalStatus::rejected);
    storeRequest(u"r1"_s, u"mia"_s, UnlockedGoalStatus::received);
    storeRequest(u"l1"_s, u"leo"_s, UnlockedGoalStatus::approved_not_received);
    auto* page = showPage(1);
    // Five requests are stored, but the one of Leo's is left out, so Mia has four.
    ASSERT_TRUE(testing_support::processEventsUntil([page] { return page->unlockedGoals().size() == 4; }));
    EXPECT_EQ(page->countOf(UnlockedGoalStatus::waiting_approval), 2);
    EXPECT_EQ(page->countOf(UnlockedGoalStatus::approved_not_received), 0) << "Leo's is not Mia's";
    EXPECT_EQ(page->countOf(UnlockedGoalStatus::rejected), 1);
    EXPECT_EQ(page->countOf(UnlockedGoalStatus::received), 1);
    EXPECT_EQ(page->shownUnlockedGoals().front().status, UnlockedGoalStatus::waiting_approval) << "waiting first";

    // The filter buttons are found by object name, which is the status's own name, or global::all
    // for the one that shows them all.
    click(*page->findChild<QWidget*>(u"received"_s));
    ASSERT_EQ(page->shownUnlockedGoals().size(), 1u);
    storeRequest(u"w3"_s, u"mia"_s, UnlockedGoalStatus::waiting_approval);
    ASSERT_TRUE(testing_support::processEventsUntil(
        [page] { return page->countOf(UnlockedGoalStatus::waiting_approval) == 3; }));
    // The new waiting request raises its count from 2 to 3, while the list keeps to the chosen
    // filter and still shows the single received one.
    EXPECT_EQ(page->shownUnlockedGoals().size(), 1u) << "counted, not shown under another filter";
    EXPECT_EQ(page->filter(), UnlockedGoalStatus::received);

    click(*page->findChild<QWidget*>(u"approved_not_received"_s));
    EXPECT_TRUE(page->shownUnlockedGoals().empty());
    EXPECT_TRUE(page->findChild<QWidget*>(u"tid_no_unlocked_goals"_s)->isVisible());
    click(*page->findChild<QWidget*>(u"global::all"_s));
    // Mia's four requests from the start and the one added later, with Leo's still left out.
    EXPECT_EQ(page->shownUnlockedGoals().size(), 5u);
}

// A goal card opens its preview with Enter; Esc closes it.
TEST_F(ChildGoalsTest, ACardOpensItsPreviewWithEnter) {
    storeFamilyGoals();
    auto* page = showPage();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return cardOf(page, u"Bike"_s) != nullptr; }));
    ChildStyleGoalCard* card = cardOf(page, u"Bike"_s);
    EXPECT_EQ(card->focusPolicy(), Qt::StrongFocus);
    card->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(testing_support::processEventsUntil([this] { return layerWidget<GoalPreview>() != nullptr; }));
    auto* preview = layerWidget<GoalPreview>();
    // The preview is up before its data has come; Esc is sent once it has stopped waiting, so that
    // the finished preview is what gets closed.
    ASSERT_TRUE(testing_support::processEventsUntil([preview] { return !preview->waiting(); }));
    preview->setFocus();
    press(Qt::Key_Escape);
    EXPECT_TRUE(testing_support::processEventsUntil([this] { return openLayers() == 0; }));
    EXPECT_EQ(page->tabs()->currentIndex(), 0);
}

// From the preview: asked, bought, told; the preview answers true.
TEST_F(ChildGoalsTest, ThePreviewBuysAndAnswersTrue) {
    storeFamilyGoals();
    // Built by hand, so the id, price and linked child have to agree with the stored bike, because
    // the purchase works on the stored goal.
    Goal bike;
    bike.id = u"bike"_s;
    bike.name = u"Bike"_s;
    bike.cost = 10;
    bike.maxRedemptions = 2;
    bike.linkedAvatars = {u"mia"_s};
    // The outer optional tells whether the preview has answered yet. The inner one is the answer,
    // and stays empty when the preview is closed without buying.
    auto answer = std::make_shared<std::optional<std::optional<bool>>>();
    // What the coroutine needs is passed as parameters, which live in its frame until it ends;
    // captures would stay behind in the lambda object. The container goes by reference and
    // outlives the test body.
    auto keep = [](GlobalsProvider& container, QWidget* from, Goal goal,
                   std::shared_ptr<std::optional<std::optional<bool>>> out) -> QCoro::Task<void> {
        auto previewing = ChildGoalsRoutes::openGoalPreview(container, from, std::move(goal), u"mia"_s);
        *out = co_await std::move(previewing);
    };
    auto running = keep(container(), opener(), bike, answer);
    (void)running;
    GoalPreview* preview = nullptr;
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        preview = layerWidget<GoalPreview>();
        // The unlock button is waited for along with the data, because the test presses it right
        // afterwards.
        return preview && !preview->waiting() && preview->unlockButton();
    }));
    EXPECT_TRUE(preview->affordability().canUnlock);
    preview->unlockButton()->click();
    ProgressButton* unlock = confirmationUnlock();
    ASSERT_NE(unlock, nullptr);
    unlock->click();
    ASSERT_TRUE(closeSentDialog());
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answer->has_value(); }));
    EXPECT_EQ(**answer, std::optional<bool>(true));
    EXPECT_EQ(storedIn(u"unlocked_goals"_s).size(), 1u);
}

// What the preview says for a balance and a price.
struct GoalPreviewAffordCase {
    // Becomes the end of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    double gems;
    qint64 cost;
    bool canUnlock;
    QString amount;  // left, or missing
};

class GoalPreviewAfford : public DialogTestWindow, public ::testing::WithParamInterface<GoalPreviewAffordCase> {};

TEST_P(GoalPreviewAfford, SaysWhatIsLeftOrMissing) {
    const GoalPreviewAffordCase& c = GetParam();
    // The calculation is checked by itself first, so a failure shows whether the sum or the widget
    // is wrong.
    const GoalAffordability pure = GoalAffordability::of(c.gems, c.cost);
    EXPECT_EQ(pure.canUnlock, c.canUnlock);

    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<GoalPreview::Balances> balances;
    Avatar mia;
    mia.id = u"mia"_s;
    mia.name = u"Mia"_s;
    // Just the avatars have a value at first. The balances stream stays empty until the preview is
    // open, which makes its waiting state visible to the test.
    avatars.add(std::vector<Avatar>{mia});
    QStringList toasts;
    bool asked = false;
    // The parts this test does not need are left empty. Confirming records that it was asked and
    // answers nullopt, so the attempt ends at the question and nothing is bought.
    GoalPreview::Dependencies d{
        .avatars = liveSourceOf(avatars),
        .balances = liveSourceOf(balances),
        .speeker = {},
        .unlock = {},
        .newRequestId = {},
        .confirm = [&asked](QWidget*, Goal, double) -> QCoro::Task<std::optional<bool>> {
            asked = true;
            co_return std::nullopt;
        },
        .showToast = [&toasts](const QString& text, ToastType) { toasts.append(text); },
    };
    Goal goal;
    goal.id = u"g"_s;
    goal.name = u"Goal"_s;
    goal.cost = c.cost;
    auto answer = open(new GoalPreview(goal, u"mia"_s, std::move(d)));
    auto* preview = find<GoalPreview>(u"tid_goal_preview"_s);
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->waiting()) << "no balance yet";
    balances.add(GoalPreview::Balances{{u"mia"_s, ActivityReward(0, c.gems, 0, 0)}});
    testing_support::drainEvents();
    ASSERT_FALSE(preview->waiting());
    EXPECT_EQ(preview->affordability().canUnlock, c.canUnlock);
    // An affordable goal shows the balance less the price, and one too dear shows the price less
    // the balance: 10 and 11 give 1, 2.5 and 4 give 1.5.
    EXPECT_EQ(find<GemAmount>(u"tid_goal_preview_gems"_s)->text(), c.amount);
    EXPECT_EQ(find<QLabel>(u"tid_goal_preview_footer_before"_s)->text(),
              locText(u"page_goal"_s, c.canUnlock ? u"after_unlocking_youll_have"_s : u"you_need"_s));

    preview->unlockButton()->click();
    testing_support::drainEvents();
    EXPECT_EQ(asked, c.canUnlock);
    EXPECT_EQ(toasts.contains(locText(u"transaction_pages"_s, u"error_not_enough_gems"_s)), !c.canUnlock);
    // Answered with nothing, the preview closes without an answer; refused, it stays.
    EXPECT_EQ(answer->has_value(), c.canUnlock);
    // A refused press leaves the preview open and the answer unset, so it is closed with Esc here;
    // both ways then end in an answer with nothing in it.
    if (!c.canUnlock) {
        preview->setFocus();
        press(Qt::Key_Escape);
        ASSERT_TRUE(answer->has_value()) << "Esc closes the preview";
    }
    EXPECT_FALSE(answer->value().has_value());
}

// The cases sit on the limit, one gem below it, half a gem off a whole number, and below zero. In
// the last a free goal is still refused, because a balance of -3 is 3 short of 0.
INSTANTIATE_TEST_SUITE_P(Balances, GoalPreviewAfford,
                         ::testing::Values(GoalPreviewAffordCase{"Exactly", 10, 10, true, u"0"_s},
                                           GoalPreviewAffordCase{"OneShort", 10, 11, false, u"1"_s},
                                           GoalPreviewAffordCase{"AHalfShort", 2.5, 4, false, u"1.5"_s},
                                           GoalPreviewAffordCase{"BelowZeroForAFreeGoal", -3, 0, false, u"3"_s}),
                         [](const auto& info) { return std::string(info.param.name); });

// A request's card in each status: its buttons, and what pressing the first does to the
// stored request (a rejection refunds the price once).
struct RequestCardCase {
    const char* name;
    UnlockedGoalStatus status;
    // The order does not matter, since the test just looks up whether an action is in the list.
    std::vector<UnlockedGoalAction> buttons;
    // Nothing means that the case checks the buttons alone. When an action is set, the status
    // expected afterwards must be set too, because it is dereferenced.
    std::optional<UnlockedGoalAction> pressed;
    std::optional<QString> after;
    bool refunds = false;
};

class RequestCardSteps : public ChildGoalsTest, public ::testing::WithParamInterface<RequestCardCase> {};

TEST_P(RequestCardSteps, OfferTheStatussStepsAndMoveTheRequest) {
    const RequestCardCase& c = GetParam();
    storeRequest(u"r"_s, u"mia"_s, c.status, 30);
    // The avatars are dereferenced when the card is built, so the live list must have delivered
    // its first value by then.
    ASSERT_TRUE(testing_support::processEventsUntil(
        [this] { return container().selectedDependenciesService().liveAvatars.currentValue().has_value(); }));
    UnlockedGoalService& service = container().unlockedGoalService();
    // Repeats by hand what was stored just above. The card keeps this copy and its old status even
    // after the stored request has moved on, and the second press at the end relies on that.
    UnlockedGoal request;
    request.id = u"r"_s;
    request.name = u"Goal r"_s;
    request.avatarId = u"mia"_s;
    request.cost = 30;
    request.status = c.status;
    QStringList toasts;
    std::vector<ToastType> kinds;
    auto* card = new UnlockedGoalCard(request, *container().selectedDependenciesService().liveAvatars.currentValue(),
                                      {.run = [&service](UnlockedGoalAction action) -> QCoro::Task<bool> {
                                           switch (action) {
                                           case UnlockedGoalAction::approve: return service.approveUnlockedGoal(u"r"_s);
                                           // Rejecting also takes the id of the avatar who does
                                           // it, and the refund is later expected to carry Ann's
                                           // id as its creator.
                                           case UnlockedGoalAction::reject:
                                               return service.rejectUnlockedGoal(u"r"_s, u"ann"_s);
                                           case UnlockedGoalAction::provide: return service.provideUnlockedGoal(u"r"_s);
                                           case UnlockedGoalAction::undo: return service.undoProvidedGoal(u"r"_s);
                                           }
                                           // The four cases return by themselves; this gives the
                                           // function a result for a value outside them.
                                           return service.approveUnlockedGoal(u"r"_s);
                                       },
                                       .showToast =
                                           [&](const QString& text, ToastType type) {
                                               toasts.append(text);
                                               kinds.push_back(type);
                                           }});
    page_ = card;
    window().layout()->addWidget(card);
    card->show();
    EXPECT_EQ(card->childName(), u"Mia"_s);
    EXPECT_EQ(card->isCrossedOut(), c.status == UnlockedGoalStatus::rejected);
    // All four actions are tried, so a button that should not be offered fails the test just like
    // one that is missing.
    for (UnlockedGoalAction action : {UnlockedGoalAction::approve, UnlockedGoalAction::reject,
                                      UnlockedGoalAction::provide, UnlockedGoalAction::undo}) {
        const bool offered = std::find(c.buttons.begin(), c.buttons.end(), action) != c.buttons.end();
        EXPECT_EQ(card->button(action) != nullptr, offered) << int(action);
        if (offered) EXPECT_EQ(card->button(action)->objectName(), UnlockedGoalActions::testId(action, request));
    }
    if (!c.pressed) return;
    testing_support::run(card->runAction(*c.pressed));
    const auto record = stored(u"accounts/fam/unlocked_goals/r"_s);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->value(u"status"), Value(*c.after));
    ASSERT_EQ(kinds.size(), 1u);
    EXPECT_EQ(kinds[0], ToastType::SUCCESS);
    EXPECT_EQ(toasts[0], UnlockedGoalActions::doneText(*c.pressed));
    // The refund's document id is derived from the request's id, so it can be looked up directly,
    // and its absence checked when nothing is to be refunded.
    const auto refund = stored(u"accounts/fam/transactions/"_s + UnlockedGoalService::refundId(u"r"_s));
    EXPECT_EQ(refund.has_value(), c.refunds);
    if (!c.refunds) return;
    EXPECT_EQ(refund->value(u"action"), Value(u"gems-add"_s));
    // A missing gems entry is replaced by an empty Value, so the comparison fails without a null
    // pointer being dereferenced. The refund equals the request's price of 30.
    EXPECT_EQ(refund->value(u"given").find(u"gems") ? *refund->value(u"given").find(u"gems") : Value(), Value(30.0));
    EXPECT_EQ(refund->value(u"createdByAvatarId"), Value(u"ann"_s));
    // The same card pressed again (it still shows the old status): refused, said, no second refund.
    testing_support::run(card->runAction(*c.pressed));
    ASSERT_EQ(kinds.size(), 2u);
    EXPECT_EQ(kinds[1], ToastType::ERROR);
    EXPECT_EQ(toasts[1], UnlockedGoalActions::failedText(*c.pressed));
    // The store still holds the single refund, so repeating the rejection paid nothing back a
    // second time.
    EXPECT_EQ(storedIn(u"transactions"_s).size(), 1u);
}

using A = UnlockedGoalAction;
using S = UnlockedGoalStatus;
// Rejecting refunds the price both before and after approval. Approving, providing and undoing
// move the status without a transaction, and a rejected request offers no further step.
INSTANTIATE_TEST_SUITE_P(
    Statuses, RequestCardSteps,
    ::testing::Values(
        RequestCardCase{
            "WaitingApproved", S::waiting_approval, {A::reject, A::approve}, A::approve, u"approved_not_received"_s},
        RequestCardCase{
            "WaitingRejected", S::waiting_approval, {A::reject, A::approve}, A::reject, u"rejected"_s, true},
        RequestCardCase{
            "ApprovedProvided", S::approved_not_received, {A::reject, A::provide}, A::provide, u"received"_s},
        RequestCardCase{
            "ApprovedRejected", S::approved_not_received, {A::reject, A::provide}, A::reject, u"rejected"_s, true},
        RequestCardCase{"RejectedIsFinal", S::rejected, {}, std::nullopt, std::nullopt},
        RequestCardCase{"ReceivedUndone", S::received, {A::undo}, A::undo, u"approved_not_received"_s}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
