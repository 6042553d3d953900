/*
 * Covers the two activity dialogs from both ends: through the opener registry, and straight from
 * AddActivityRoutes with a signed-in account behind it. The first test needs no account, since it
 * only opens and dismisses the dialogs and watches which editor gets called. The second must call
 * signIn() before it asks for the dialog's dependencies, because the activity taken on is written
 * to the account and then read back with the server's own Firestore access. Dialogs and writes
 * finish asynchronously, so the tests drain events or wait for a condition before they assert.
 */
#include "app/root/add_activity_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/root_openers.h"
#include "app/routing/openers.h"
#include "app/services/activity_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/cheap_auth_options.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;

namespace {

// The two dialogs as the roots build them, over a signed-in family whose stored
// activities are read back; only the hub's two lists come from stand-ins.
class AddActivityRoutesTest : public DialogTestWindow {
protected:
    // The account document already names the new uid as its manager when the account id is put in
    // the global holder, so anything reacting to the id finds a complete account. The helper
    // returns void because the ASSERT macros need that.
    void signIn() {
        backend().setAuthOptions(testing_support::cheapAuthOptions());
        server_ = std::make_unique<server::Server>(backend());
        const auto uid = testing_support::signInToAccount(backend(), u"ann@family.test"_s, u"fam"_s);
        ASSERT_TRUE(uid);
        ASSERT_TRUE(testing_support::run(backend()
                                             .serverFirestore()
                                             ->doc(u"accounts/fam"_s)
                                             .set({{u"accountManagers"_s, Value(ValueList{Value(*uid)})}})));
        container().globalDataHolder().accountId.add(u"fam"_s);
        container().activityService();
        testing_support::drainEvents();
    }
    // A failed read gives an empty vector, so the caller's check on the size reports it before an
    // element is touched.
    std::vector<Activity> storedActivities() {
        auto read = testing_support::run(backend().serverFirestore()->collection(u"accounts/fam/activities"_s).get());
        std::vector<Activity> activities;
        if (!read) return activities;
        for (const auto& document : read->docs())
            activities.push_back(
                Activity::fromDocumentSnapshot(document.id(), document.data(), LogService::instance()));
        return activities;
    }

    std::unique_ptr<server::Server> server_;
};

TEST_F(AddActivityRoutesTest, TheRegistryOpensBothDialogsAndTheEditorSlotIsTheOneUsed) {
    fillOpeners(container());
    ASSERT_TRUE(Openers::current().createActivity);
    ASSERT_TRUE(Openers::current().chooseActivity);
    Openers::current().createActivity(opener(), std::nullopt);
    testing_support::drainEvents();
    EXPECT_NE(find(u"tid_create_activity_dialog"_s), nullptr);
    press(Qt::Key_Escape);

    // The outer optional says whether the dialog has finished, the inner one whether it gave an
    // activity. While the dialog is open the outer is empty; after Escape it holds an empty inner
    // optional.
    auto chosen = std::make_shared<std::optional<std::optional<Openers::ChosenActivity>>>();
    // The lambda captures nothing and takes the shared pointer by value, so the suspended
    // coroutine keeps its result alive by itself.
    auto keep = [](QWidget* from, auto out) -> QCoro::Task<void> {
        auto task = Openers::current().chooseActivity(from, u"k1"_s);
        *out = co_await std::move(task);
    };
    auto running = keep(opener(), chosen);
    (void)running;
    testing_support::drainEvents();
    ASSERT_NE(find(u"tid_create_activity_child_style_dialog"_s), nullptr);
    press(Qt::Key_Escape);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return chosen->has_value(); }));
    EXPECT_FALSE(chosen->value()) << "closed: no activity";

    std::vector<Activity> edited;
    // The slot is replaced after fillOpeners() has run. openEditor must therefore end up in this
    // function, and the true it returns must come back to the caller.
    Openers::current().activityEditor = [&edited](QWidget*, const Activity& activity) -> QCoro::Task<bool> {
        edited.push_back(activity);
        co_return true;
    };
    Activity activity;
    activity.instance.name = u"Swim"_s;
    EXPECT_TRUE(testing_support::run(AddActivityRoutes::createActivity(container()).openEditor(opener(), activity)));
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited.front().instance.name, u"Swim"_s);
}

TEST_F(AddActivityRoutesTest, TakingAnActivityOnStoresItForTheChildOnce) {
    signIn();
    CreateActivityChildStyleDialog::Dependencies dependencies = AddActivityRoutes::chooseActivity(container());
    Avatar child;
    child.id = u"k1"_s;
    child.name = u"Ann"_s;
    ActivityTemplate item;
    item.id = u"t1"_s;
    item.templateContent.name = u"Read a book"_s;
    item.reward = ActivityReward(0, 1, 0, 5);
    // The listener is called at once with one child, and the empty subscription is enough because
    // no later change is sent.
    dependencies.avatars = [child](auto listener) {
        listener(std::vector<Avatar>{child});
        return platform::Subscription();
    };
    dependencies.templates = [item](auto listener) {
        listener(std::vector<ActivityTemplate>{item});
        return platform::Subscription();
    };
    auto* dialog = new CreateActivityChildStyleDialog(std::move(dependencies), u"k1"_s);
    auto result = open(dialog);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return dialog->shown().has_value(); }));
    click(get(u"tid_i_want_this_Read a book"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return result->has_value(); }));
    const std::vector<Activity> stored = storedActivities();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().instance.name, u"Read a book"_s);
    // The smart id is the prefix "avat_" followed by the child's id, so "k1" gives "avat_k1".
    EXPECT_EQ(stored.front().belongSmartIds, QStringList{u"avat_k1"_s});
    EXPECT_EQ(stored.front().createdBy, u"k1"_s);
    EXPECT_EQ(stored.front().parentActivityTemplate, u"t1"_s);
    EXPECT_EQ(stored.front().status, ActivityStatusEnum::due);
    EXPECT_EQ(stored.front().id, (**result)->value<Activity>().id) << "closed with the stored activity";
}

}  // namespace
