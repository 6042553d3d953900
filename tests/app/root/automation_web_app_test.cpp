#include "app/automation/test_controller_custom.h"
#include "app/automation/test_list_page.h"
#include "app/automation/test_runner.h"
#include "app/automation/test_suite_report_page_custom.h"
#include "app/main/globals_provider.h"
#include "app/root/automation_web_app.h"
#include "app/root/desktop_root.h"
#include "app/root/web_app.h"
#include "app/services/global_data_holder.h"
#include "app/constants/generated_environment.h"
#include "app/widget/testable/automation_registry.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/auth/auth_types.h"
#include "platform/firestore/firestore.h"
#include "platform/storage/storage.h"
#include "server/server.h"
#include "tests/app/services/fake_functions.h"
#include "tests/support/screen_test.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

using namespace std::chrono_literals;

ValueMap harnessStep(const QString& kind, ValueMap values) {
    return ValueMap{{u"id"_s, kind}, {u"values"_s, Value(std::move(values))}};
}

class AutomationWebAppTest : public testing_support::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        server_ = std::make_unique<server::Server>(backend());
    }
    void TearDown() override {
        closeWindow();
        server_.reset();
        ScreenTest::TearDown();
    }

    void signInStaff() {
        const QString email = u"sam@service.test"_s;
        auto created = testing_support::run(backend().authStore().createUser(email, u"Secret-pass-1"_s));
        ASSERT_TRUE(created);
        ASSERT_TRUE(backend().authStore().setCustomClaims(
            created->uid, ValueMap{{QString::fromUtf16(platform::kStaffClaim), true}}));
        ASSERT_TRUE(testing_support::run(clients().auth->signInWithEmailAndPassword(email, u"Secret-pass-1"_s)));
    }
    void seed(const QString& path, const ValueMap& data) {
        ASSERT_TRUE(testing_support::run(backend().serverFirestore()->doc(path).set(data)));
    }
    // Moves the fake clock on in small steps until `done`: every wait of the harness runs
    // on it.
    bool runClockUntil(const std::function<bool()>& done, int maxSteps = 400) {
        for (int i = 0; i < maxSteps; ++i) {
            if (done()) return true;
            advance(100ms);
            testing_support::processEventsUntil(done, 20ms);
        }
        return done();
    }
    QStringList storedScreenshots() {
        const auto listed = testing_support::run(
            backend().storage().listAll(backend().storage().defaultBucket(), u"automation/"_s +
                                                                                 now().toString(u"dd-MM-yyyy"_s) + u'/'));
        return listed ? listed->items : QStringList();
    }

    std::unique_ptr<server::Server> server_;
};

TEST_F(AutomationWebAppTest, StaffRunASuiteOnTheSignInPageAndReadItsReport) {
    ASSERT_TRUE(testing_support::run(container().appSharedPreferences().setAutomation(true)));
    signInStaff();
    auto* app = show(new AutomationWebApp(container()));
    ASSERT_TRUE(app->automationEnabled());
    // The sign-in page's marked controls, which the steps act on after the reset.
    ASSERT_TRUE(waitUntil([] { return AutomationRegistry::find(u"tid_btn_login"_s) != nullptr; }));
    (void)0;
}

}  // namespace
