#include "app/automation/test_controller_custom.h"
#include "app/automation/test_list_page.h"
#include "app/automation/test_runner.h"
#include "app/automation/test_suite_report_page_custom.h"
#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/root/automation_web_app.h"
#include "app/root/desktop_root.h"
#include "app/root/web_app.h"
#include "app/services/cloud_functions_client.h"
#include "app/services/global_data_holder.h"
#include "app/constants/generated_environment.h"
#include "app/widget/testable/automation_registry.h"
#include "app/widget/testable/testable_wrapper.h"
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

// A marked button of the test's own beside the web application: the sign-in page the
// reset leads to marks none yet. It survives the web application's rebuild.
QPushButton* markedButton(QWidget& window, int& taps) {
    auto* button = new QPushButton(u"Probe"_s, &window);
    TestableWrapper::wrapTestable(button, u"tid_probe_button"_s);
    QObject::connect(button, &QPushButton::clicked, button, [&taps] { ++taps; });
    button->setGeometry(0, 0, 80, 30);
    button->show();
    button->raise();
    return button;
}

TEST_F(AutomationWebAppTest, StaffRunASuiteInTheWebAppAndReadItsReport) {
    ASSERT_TRUE(testing_support::run(container().appSharedPreferences().setAutomation(true)));
    signInStaff();
    const ValueList steps{
        Value(harnessStep(u"tap"_s, ValueMap{{u"testableId"_s, u"tid_probe_button"_s}})),
        Value(harnessStep(u"ensure_not_exists"_s, ValueMap{{u"testableId"_s, u"tid_never_shown"_s}, {u"timeout"_s, 1}})),
        Value(harnessStep(u"ensure_not_exists"_s, ValueMap{{u"testableId"_s, u"tid_probe_button"_s}, {u"timeout"_s, 1}}))};
    seed(u"web_automation/t1"_s, ValueMap{{u"name"_s, u"Probe"_s}, {u"suiteName"_s, u"Smoke"_s}, {u"steps"_s, steps}});
    // Neither of these is a test: no steps, no name.
    seed(u"web_automation/t2"_s, ValueMap{{u"name"_s, u"Empty"_s}, {u"steps"_s, ValueList{}}});
    seed(u"web_automation/t3"_s, ValueMap{{u"steps"_s, steps}});

    auto* app = show(new AutomationWebApp(container()));
    ASSERT_TRUE(app->automationEnabled());
    int taps = 0;
    markedButton(window(), taps);
    // Staff load the list (the rules keep it to staff) and run the pre-selected test.
    app->runner()->openTestList();
    auto* list = qobject_cast<TestListPage*>(app->runner()->currentPage());
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitUntil([&] { return list->tests().size() == 1; }));
    ASSERT_EQ(list->selectedTests().size(), 1u);
    const WebApp* before = app->webApp();

    ::testing::internal::CaptureStdout();
    list->runSelected();
    ASSERT_TRUE(runClockUntil(
        [&] { return qobject_cast<TestSuiteReportPageCustom*>(app->runner()->currentPage()) != nullptr; }));
    testing_support::drainEvents();
    const QString printed = QString::fromStdString(::testing::internal::GetCapturedStdout());

    // The reset signed out and rebuilt the web application; the steps ran after it.
    EXPECT_NE(app->webApp(), before);
    EXPECT_FALSE(clients().auth->currentUser().has_value());
    EXPECT_EQ(taps, 1);
    const auto report = app->controller().lastReport();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->passedSteps(), 2);
    EXPECT_EQ(report->steps.size(), 3u);
    EXPECT_EQ(report->steps[2].error, u"testableId: [tid_probe_button] -- widget has been found."_s);
    EXPECT_EQ(app->controller().suiteName(), u"Smoke"_s);

    const QStringList lines = printed.split(u'\n', Qt::SkipEmptyParts);
    const QString rule(69, u'-');
    EXPECT_TRUE(lines.contains(u">>>>> Smoke:Probe"_s)) << printed.toStdString();
    EXPECT_TRUE(lines.contains(rule));
    EXPECT_TRUE(lines.contains(u">>>>> Reset. Suite Name: Smoke"_s));
    EXPECT_TRUE(lines.contains(u"ensure_not_exists('tid_never_shown')"_s));
    EXPECT_TRUE(lines.contains(u"Web suite: Smoke .Tests passed: 0. Tests failed: 1"_s));
    EXPECT_TRUE(lines.contains(u"Tests passed: 0. Tests failed: 1"_s));
    EXPECT_FALSE(printed.contains(u"Some error in reset"_s)) << printed.toStdString();
    // Signed out, the screenshot is refused by the storage rules (and logged): only a
    // signed-in tester's failures leave one (the next test).
    EXPECT_TRUE(storedScreenshots().isEmpty());
}

TEST_F(AutomationWebAppTest, AFailingStepLeavesOneScreenshotUnderTodaysFolder) {
    ASSERT_TRUE(testing_support::run(container().appSharedPreferences().setAutomation(true)));
    signInStaff();
    auto* app = show(new AutomationWebApp(container()));
    int taps = 0;
    markedButton(window(), taps);
    const std::vector<TestStep> steps{
        TestStep{u"ensure_exists"_s, ValueMap{{u"testableId"_s, u"tid_probe_button"_s}}, std::nullopt},
        TestStep{u"ensure_not_exists"_s, ValueMap{{u"testableId"_s, u"tid_probe_button"_s}}, std::nullopt}};
    bool done = false;
    auto running = [](TestControllerCustom& controller, std::vector<TestStep> run, bool* finished) -> QCoro::Task<void> {
        co_await controller.execute(TestController::Execution{run, u"Sign/in"_s, u"../Smoke"_s, nullptr, false, true, 2});
        *finished = true;
    }(app->controller(), steps, &done);
    ASSERT_TRUE(runClockUntil([&] { return done; }));
    EXPECT_EQ(storedScreenshots(),
              QStringList{u"automation/"_s + now().toString(u"dd-MM-yyyy"_s) + u"/.._Smoke:Sign_in Step: #ensure_not_exists.png"_s});
    // The test page follows a single test.
    EXPECT_TRUE(app->runner()->currentPage());
}

TEST_F(AutomationWebAppTest, AResetBeforeAnySuiteNamesNoSuiteAndRebuildsTheApplication) {
    server_.reset();
    FakeFunctions functions;
    functions.install(backend().httpHost());
    functions.answer(CloudFunction::resetAutomation, 200, R"({"reset":false})");
    ASSERT_TRUE(testing_support::run(container().appSharedPreferences().setAutomation(true)));
    auto* app = show(new AutomationWebApp(container()));
    const WebApp* before = app->webApp();
    ::testing::internal::CaptureStdout();
    testing_support::run(app->onReset());
    const QString printed = QString::fromStdString(::testing::internal::GetCapturedStdout());
    std::vector<FakeFunctions::Seen> resets;
    for (const auto& seen : functions.seen)
        if (seen.path == u"/functions/resetAutomation") resets.push_back(seen);
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets.front().body, QByteArray(R"({"suite":null})"));
    EXPECT_TRUE(resets.front().authorization.isEmpty());
    EXPECT_TRUE(printed.contains(u">>>>> Reset. Suite Name: null"_s));
    EXPECT_NE(app->webApp(), before);
    EXPECT_TRUE(container().appSharedPreferences().isAutomationEnabled());

    // A failing request is printed, and the application is rebuilt all the same.
    functions.answer(CloudFunction::resetAutomation, 500, R"({"error":{"status":"internal","message":"x"}})");
    const WebApp* second = app->webApp();
    ::testing::internal::CaptureStdout();
    testing_support::run(app->onReset());
    EXPECT_TRUE(QString::fromStdString(::testing::internal::GetCapturedStdout()).contains(u"Some error in reset: "_s));
    EXPECT_NE(app->webApp(), second);
    EXPECT_TRUE(container().appSharedPreferences().isAutomationEnabled());
}

TEST_F(AutomationWebAppTest, WithTheSwitchOffNoElementReacts) {
    auto* app = show(new AutomationWebApp(container()));
    EXPECT_FALSE(app->automationEnabled());
    int taps = 0;
    markedButton(window(), taps);
    EXPECT_EQ(AutomationRegistry::find(u"tid_probe_button"_s), nullptr);
    app->runner()->openTestList();
    EXPECT_FALSE(app->runner()->currentPage());
    EXPECT_TRUE(app->webApp());
}

struct WebRootCase {
    const char* name;
    const char16_t* buildType;
    bool harness;
};

class WebRootChoice : public AutomationWebAppTest, public ::testing::WithParamInterface<WebRootCase> {};

TEST_P(WebRootChoice, DevelopmentBuildsStartUnderTheHarness) {
    GeneratedEnvironment::set({{u"buildType"_s, QString::fromUtf16(GetParam().buildType)}});
    QWidget* root = show(makeWebRoot(container()));
    EXPECT_EQ(qobject_cast<AutomationWebApp*>(root) != nullptr, GetParam().harness);
    EXPECT_EQ(qobject_cast<WebApp*>(root) != nullptr, !GetParam().harness);
    GeneratedEnvironment::set({});
}

INSTANTIATE_TEST_SUITE_P(BuildTypes, WebRootChoice,
                         ::testing::Values(WebRootCase{"Prod", u"prod", false}, WebRootCase{"Stage", u"stage", false},
                                           WebRootCase{"Local", u"local", true}, WebRootCase{"Dev", u"dev", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
