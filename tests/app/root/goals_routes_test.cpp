/*
 * Opens the goals page through the page table's "/goals" route over a seeded store and checks the
 * rows it lists, the tab it starts on and the documents its actions leave behind. Rows arrive
 * asynchronously, so tests wait for a table to settle before they read it. Changes go through the
 * page's or the dialog's own calls, and their results are read back from the store and not from
 * the widgets. The rule for which actions a status offers is static and is tested without a page.
 */
#include "app/root/goals_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/main_page_table.h"
#include "app/root/root_openers.h"
#include "app/services/global_data_holder.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/unlocked_goal_service.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/app/root/family_routes_fixture.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/cheap_auth_options.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

using GoalsPageAction = GoalsScreenMobileWeb::RequestAction;

// The goals page as the page table builds it, over the store of a signed-in family with
// two children and the signed-in parent selected.
class GoalsRoutesTest : public FamilyRoutesFixture {
protected:
    void SetUp() override {
        FamilyRoutesFixture::SetUp();
        // An ASSERT that fails in the base SetUp returns only from that function, so without this
        // check the seeding would go on with no signed-in account.
        if (HasFatalFailure()) return;
        storeAvatar(u"mia"_s, u"Mia"_s, UserType::CHILD);
        storeAvatar(u"leo"_s, u"Leo"_s, UserType::CHILD);
        storeAvatar(u"ann"_s, u"Ann"_s, UserType::ACCOUNT_MANAGER);
        // Selects Ann's avatar as the one using the app; the refund test later expects this id as
        // the refund's creator.
        container().globalDataHolder().avatarId.add(u"ann"_s);
        fillOpeners(container());
    }

    void storeAvatar(const QString& id, const QString& name, UserType type) {
        Avatar avatar;
        avatar.id = id;
        avatar.name = name;
        avatar.userType = type;
        store(u"accounts/fam/avatars/"_s + id, *avatar.forRequest());
    }
    // Here `left` becomes maxRedemptions, the first sort key of the goals table, and `cost` the
    // second. The goal is linked to Mia alone.
    void storeGoal(const QString& id, const QString& name, qint64 left, qint64 cost) {
        store(u"accounts/fam/goals/"_s + id, {{u"name"_s, name},
                                              {u"cost"_s, Value(cost)},
                                              {u"maxRedemptions"_s, Value(left)},
                                              {u"linkedAvatars"_s, Value(ValueList{Value(u"mia"_s)})}});
    }
    void storeRequest(const QString& id, const QString& avatarId, UnlockedGoalStatus status, qint64 cost = 30) {
        UnlockedGoal request;
        request.id = id;
        request.name = u"Goal "_s + id;
        request.avatarId = avatarId;
        request.cost = cost;
        request.status = status;
        store(u"accounts/fam/unlocked_goals/"_s + id, request.forRequest());
    }
    GoalsScreenMobileWeb* showPage(const Value& arguments = Value()) {
        auto* page = MainPageTable::makePage(container(), {u"/goals"_s, arguments}, std::nullopt, nullptr);
        // The base TearDown deletes the page through this pointer, before the window goes.
        page_ = page;
        window().layout()->addWidget(page);
        page->show();
        testing_support::drainEvents();
        auto* typed = qobject_cast<GoalsScreenMobileWeb*>(page);
        // ASSERT macros work only in functions that return void, so a wrong page is reported here
        // and returned as null. Callers must check the result before using it.
        EXPECT_NE(typed, nullptr) << "/goals built another page";
        if (typed) EXPECT_TRUE(testing_support::processEventsUntil([typed] { return !typed->isLoading(); }));
        return typed;
    }
    // The row count alone could match halfway through a refill or a sorting pass, so the engine
    // and the model must both be idle too. With `rows` 0 the count proves little, and the wait
    // relies on shownItems() being set.
    static bool waitSettled(AdvancedTableWidget* table, int rows) {
        return testing_support::processEventsUntil([table, rows] {
            return !table->engine().isPassRunning() && !table->model().isFilling() && table->engine().shownItems() &&
                   table->model().rowCount() == rows;
        });
    }
    // The ids come in display order, so comparing the whole list checks the sorting as well as the
    // contents.
    static QStringList rowIds(AdvancedTableWidget* table) {
        QStringList ids;
        for (int row = 0; row < table->model().rowCount(); ++row)
            ids.append(table->model().index(row, 0).data(AdvancedTableModel::RowTestIdRole).toString());
        return ids;
    }
    // Gives nullopt for a missing document as well as for a status that is absent or not text, so
    // a comparison with an expected status fails cleanly instead of dereferencing nothing.
    std::optional<QString> statusOf(const QString& id) {
        const auto record = stored(u"accounts/fam/unlocked_goals/"_s + id);
        if (!record) return std::nullopt;
        const Value* status = record->find(u"status");
        return status && status->asText() ? std::optional(*status->asText()) : std::nullopt;
    }
    // Collects the toasts that are children of the overlay at this moment. Callers count them by
    // type and do not rely on their order.
    std::vector<ToastType> toasts() {
        std::vector<ToastType> shown;
        for (auto* toast : window().toastOverlay()->findChildren<DismissibleToast*>()) shown.push_back(toast->type());
        return shown;
    }
};

// The tab the page opens on: the arguments' index clamped to the two tabs.
struct GoalsTabCase {
    // Also becomes the test name's suffix, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* label;
    Value arguments;
    int tab;
};

class GoalsOpeningTab : public GoalsRoutesTest, public ::testing::WithParamInterface<GoalsTabCase> {};

TEST_P(GoalsOpeningTab, IsTheIndexClampedToTheTabs) {
    auto* page = showPage(GetParam().arguments);
    ASSERT_TRUE(page);
    ASSERT_NE(page->tabs(), nullptr);
    EXPECT_EQ(page->tabs()->currentIndex(), GetParam().tab);
}

// Takes any Value, so a case can pass text or a number out of range just as a route's arguments
// might hold it.
ValueMap goalsTabArguments(Value index) { return {{u"initialInnerTabIndex"_s, std::move(index)}}; }

// With two tabs the valid indexes are 0 and 1, so 7 becomes 1 and -3 becomes 0. Text is parsed as
// a number: "1" opens tab 1, while "abc" and missing arguments fall back to 0.
INSTANTIATE_TEST_SUITE_P(
    Indexes, GoalsOpeningTab,
    ::testing::Values(GoalsTabCase{"None", Value(), 0}, GoalsTabCase{"Requests", Value(goalsTabArguments(Value(1))), 1},
                      GoalsTabCase{"BeyondTheLast", Value(goalsTabArguments(Value(7))), 1},
                      GoalsTabCase{"Negative", Value(goalsTabArguments(Value(-3))), 0},
                      GoalsTabCase{"NotANumber", Value(goalsTabArguments(Value(u"abc"_s))), 0},
                      GoalsTabCase{"NumberFromAnAddress", Value(goalsTabArguments(Value(u"1"_s))), 1}),
    [](const ::testing::TestParamInfo<GoalsTabCase>& info) { return std::string(info.param.label); });

TEST_F(GoalsRoutesTest, GoalsAreListedByRedemptionsLeftThenByCost) {
    // Both keys sort downwards: 5 left comes first, then the two goals with 2 left, cost 30 before
    // cost 10, and the goal with 0 left comes last even though it costs the most. The expected
    // order differs from both the id order and the alphabetical one.
    storeGoal(u"a"_s, u"Bike"_s, 2, 10);
    storeGoal(u"b"_s, u"Cinema"_s, 0, 50);
    storeGoal(u"c"_s, u"Zoo"_s, 2, 30);
    storeGoal(u"d"_s, u"Ice cream"_s, 5, 1);
    auto* page = showPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitSettled(page->goalsTable(), 4));
    EXPECT_EQ(rowIds(page->goalsTable()), (QStringList{u"tid_goal_name_Ice cream"_s, u"tid_goal_name_Zoo"_s,
                                                       u"tid_goal_name_Bike"_s, u"tid_goal_name_Cinema"_s}));
}

TEST_F(GoalsRoutesTest, RequestsAreListedByStatusWithTheirChildOrADash) {
    // The ids run against the expected order, so a table that kept store order would fail: waiting
    // r3 comes first, then approved r4, rejected r2 and received r1.
    storeRequest(u"r1"_s, u"mia"_s, UnlockedGoalStatus::received);
    storeRequest(u"r2"_s, u"leo"_s, UnlockedGoalStatus::rejected);
    storeRequest(u"r3"_s, u"gone"_s, UnlockedGoalStatus::waiting_approval);
    storeRequest(u"r4"_s, u"mia"_s, UnlockedGoalStatus::approved_not_received);
    auto* page = showPage(Value(goalsTabArguments(Value(1))));
    ASSERT_TRUE(page);
    // The children's names follow the family's list as it arrives.
    ASSERT_TRUE(testing_support::processEventsUntil([page] {
        // Names come from a different list than the requests, so four rows may stand before any
        // name does. Row 1 is r4, Mia's request, and its name in column 1 shows that the list has
        // arrived.
        AdvancedTableWidget* table = page->requestsTable();
        return table && table->model().rowCount() == 4 && !table->engine().isPassRunning() &&
               table->model().index(1, 1).data().toString() == u"Mia"_s;
    }));
    EXPECT_EQ(rowIds(page->requestsTable()), (QStringList{u"tid_unlocked_goal_r3"_s, u"tid_unlocked_goal_r4"_s,
                                                          u"tid_unlocked_goal_r2"_s, u"tid_unlocked_goal_r1"_s}));
    // Row 0 is r3, whose avatar id "gone" matches no stored avatar, so a dash takes the place of
    // the name.
    EXPECT_EQ(page->requestsTable()->model().index(0, 1).data().toString(), u"—"_s);
}

// The buttons each status offers.
struct GoalsActionsCase {
    UnlockedGoalStatus status;
    // The order counts, because the vectors are compared element by element.
    std::vector<GoalsPageAction> actions;
};

class GoalsRequestActions : public ::testing::TestWithParam<GoalsActionsCase> {};

TEST_P(GoalsRequestActions, FollowTheStatusAlone) {
    EXPECT_EQ(GoalsScreenMobileWeb::actionsFor(GetParam().status), GetParam().actions);
}

// A rejected request offers nothing, which makes rejection final, while a received one can only be
// undone. Both open states can still be rejected.
INSTANTIATE_TEST_SUITE_P(
    Statuses, GoalsRequestActions,
    ::testing::Values(GoalsActionsCase{UnlockedGoalStatus::waiting_approval, {GoalsPageAction::reject, GoalsPageAction::approve}},
                      GoalsActionsCase{UnlockedGoalStatus::approved_not_received, {GoalsPageAction::reject, GoalsPageAction::provide}},
                      GoalsActionsCase{UnlockedGoalStatus::rejected, {}},
                      GoalsActionsCase{UnlockedGoalStatus::received, {GoalsPageAction::undo}}));

// A request's course through the page's steps, read back from the store.
TEST_F(GoalsRoutesTest, StepsMoveTheRequestAndRejectionRefundsOnce) {
    storeRequest(u"r1"_s, u"mia"_s, UnlockedGoalStatus::waiting_approval, 30);
    auto* page = showPage(Value(goalsTabArguments(Value(1))));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitSettled(page->requestsTable(), 1));
    // The parent selected in the app is who rejects.
    ASSERT_TRUE(testing_support::processEventsUntil(
        [this] { return container().selectedDependenciesService().selectedAvatar.currentValue().has_value(); }));
    // Only the id and the name are filled in, and this object is reused unchanged for all the
    // steps. Its status is therefore never current, and each check reads the stored one.
    UnlockedGoal request;
    request.id = u"r1"_s;
    request.name = u"Goal r1"_s;

    testing_support::run(page->runAction(GoalsPageAction::approve, request));
    EXPECT_EQ(statusOf(u"r1"_s), u"approved_not_received"_s);
    testing_support::run(page->runAction(GoalsPageAction::provide, request));
    EXPECT_EQ(statusOf(u"r1"_s), u"received"_s);
    testing_support::run(page->runAction(GoalsPageAction::undo, request));
    EXPECT_EQ(statusOf(u"r1"_s), u"approved_not_received"_s);
    testing_support::run(page->runAction(GoalsPageAction::reject, request));
    EXPECT_EQ(statusOf(u"r1"_s), u"rejected"_s);
    // The refund's document id is computed from the request's id, so the refund can be read
    // directly without searching the transactions.
    const auto refund = stored(u"accounts/fam/transactions/"_s + UnlockedGoalService::refundId(u"r1"_s));
    ASSERT_TRUE(refund);
    EXPECT_EQ(refund->value(u"action"), Value(u"gems-add"_s));
    EXPECT_EQ(refund->value(u"createdByAvatarId"), Value(u"ann"_s));
    const auto shown = toasts();
    // One success toast for each of the four steps: approve, provide, undo and reject.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), ToastType::SUCCESS), 4);

    // A rejected request is final: a second rejection is refused and told as a failure.
    testing_support::run(page->runAction(GoalsPageAction::reject, request));
    EXPECT_TRUE(testing_support::processEventsUntil([&] {
        const auto now = toasts();
        return std::count(now.begin(), now.end(), ToastType::ERROR) == 1;
    }));
    EXPECT_EQ(statusOf(u"r1"_s), u"rejected"_s);
}

TEST_F(GoalsRoutesTest, ANewGoalIsStoredWithAGeneratedId) {
    auto* page = showPage();
    ASSERT_TRUE(page);
    // Waits for the empty table first, so that the single row seen later must come from the goal
    // saved here.
    ASSERT_TRUE(waitSettled(page->goalsTable(), 0));
    QWidget* add = window().findChild<QWidget*>(u"app_constants::add_new_goal"_s);
    ASSERT_NE(add, nullptr);
    click(*add);
    ASSERT_EQ(openLayers(), 1);
    auto* dialog = window().findChild<GoalDialog*>();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->nameField()->lineEdit(), u"Bike"_s);
    // Selects whatever the field already holds, so that the typed 40 replaces it instead of being
    // added to it.
    dialog->costField()->lineEdit()->selectAll();
    QTest::keyClicks(dialog->costField()->lineEdit(), u"40"_s);
    // This one choice stands for all the children; the stored list must hold their separate ids
    // and not this constant.
    dialog->choose({GoalDialog::kAllChildrenId});
    testing_support::run(dialog->save());
    EXPECT_FALSE(dialog->costField()->isInError());
    EXPECT_FALSE(dialog->nameError());
    EXPECT_FALSE(dialog->assignmentError());
    // The dialog's layer may close only after save() has finished, so its going is waited for.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return openLayers() == 0; }));
    ASSERT_TRUE(waitSettled(page->goalsTable(), 1));
    auto listing = testing_support::run(backend().serverFirestore()->collection(u"accounts/fam/goals"_s).get());
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->docs().size(), 1u);
    const ValueMap written = listing->docs()[0].data();
    EXPECT_EQ(written.value(u"name"), Value(u"Bike"_s));
    EXPECT_EQ(written.value(u"cost"), Value(40));
    // The test never touches the number of redemptions, so 1 is what the dialog writes by default.
    EXPECT_EQ(written.value(u"maxRedemptions"), Value(1));
    QStringList linked;
    if (const ValueList* ids = written.value(u"linkedAvatars").asList())
        for (const Value& id : *ids) linked.append(id.asText() ? *id.asText() : QString());
    // Sorted because the order in which the ids were written is not part of the expectation.
    linked.sort();
    EXPECT_EQ(linked, (QStringList{u"leo"_s, u"mia"_s})) << "every child, never the parent";
}

}  // namespace
