/*
 * Runs the web application inside the UI-test harness. The constructor sets up the test store, the
 * step registry, the controller and the runner, and then builds the first web application in the
 * runner's app area. The controller works through the closures in its settings; onReset among them
 * clears the preferences, signs out, resets the back end and has the web application replaced.
 * Those closures borrow this object and its store, so they are usable only while it lives.
 */
#include "app/root/automation_web_app.h"

#include "app/automation/automation_console.h"
#include "app/automation/ensure_not_exists_step.h"
#include "app/automation/firebase_test_store.h"
#include "app/automation/test_controller_custom.h"
#include "app/automation/test_report_page_custom.h"
#include "app/automation/test_runner.h"
#include "app/automation/test_step_registry.h"
#include "app/automation/test_suite_report_page_custom.h"
#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/root/test_ids.h"
#include "app/root/web_app.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/cloud_functions_client.h"
#include "app/services/global_data_holder.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/device_clock.h"
#include "app/utils/package_info.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kAutomationCollection = u"web_automation"_s;

}  // namespace

TestStepRegistry& AutomationWebApp::registerSteps(TestStepRegistry& registry) {
    registry.registerCustomStep(
        {u"ensure_not_exists"_s, u"Ensure Not Exists"_s, u"Ensures the requested widget not exists with the set id."_s,
         QStringList{u"testableId"_s}, TestStepRegistry::Form::Element,
         [](const platform::ValueMap& values) -> platform::Expected<std::unique_ptr<TestRunnerStep>> {
             auto step = EnsureNotExistsStep::fromDynamic(values);
             // A description that cannot be turned into a step is returned as an error, so the
             // caller never receives a null step.
             if (!step) return step.error();
             return std::unique_ptr<TestRunnerStep>(std::make_unique<EnsureNotExistsStep>(std::move(*step)));
         }});
    return registry;
}

AutomationWebApp::AutomationWebApp(GlobalsProvider& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(u"tid_automation_web_app"_s);
    NavigationService& navigation = container.navigationService();
    store_ = std::make_unique<FirebaseTestStore>(container.firestoreProvider(), kAutomationCollection);
    TestStepRegistry& registry = registerSteps(TestStepRegistry::shared());

    TestController::Settings settings;
    // Asked anew at each call, so the framework does not hold on to a navigator from before a
    // rebuild.
    settings.navigator = [&navigation] { return navigation.navigator(); };
    settings.onReset = [this] { return onReset(); };
    settings.registry = &registry;
    FirebaseTestStore* store = store_.get();
    settings.testReader = [store](std::optional<QString> suiteName) {
        return store->testReader(std::move(suiteName), DeviceClock::nowMillis());
    };
    settings.testWriter = [store](PendingTest test) { return store->testWriter(std::move(test)); };
    settings.testReportPage = [](TestController& controller, const TestReport& report) -> QWidget* {
        return new TestReportPageCustom(controller, report);
    };
    // The suite page carries the time the harness made it.
    const QDateTime created = QDateTime::fromMSecsSinceEpoch(DeviceClock::nowMillis(), AppTimeZone::zone());
    settings.testSuiteReportPage = [created](TestController&, const TestSuiteReport& report) -> QWidget* {
        return new TestSuiteReportPageCustom(created, report);
    };
    settings.buildNumber = PackageInfo::current().buildNumber;
    controller_ = new TestControllerCustom(screenshots_, container.imageUploadUtils(), std::move(settings), this);
    automationEnabled_ = container.appSharedPreferences().isAutomationEnabled();
    // Comes before rebuildWebApp, so the first application's widgets are created with the test ids
    // already configured.
    TestIds::configure(container, automationEnabled_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // With the switch off the controller still exists, since controller() and the destructor rely
    // on it, but the runner is given null.
    runner_ = new TestRunner({.enabled = automationEnabled_,
                              .controller = automationEnabled_ ? controller_ : nullptr,
                              .progressOpacity = 0.4,
                              .flashFoundElements = true,
                              .testElementsEnabled = automationEnabled_,
                              .globalOverlayOpacity = 0.4},
                             this);
    layout->addWidget(runner_);
    // The controller received screenshots_ earlier, but the area to capture exists only once the
    // runner does.
    screenshots_.bind(runner_->appArea());
    rebuildWebApp();
}

AutomationWebApp::~AutomationWebApp() {
    // A run still under way stops at its next step.
    controller_->cancelRunningTests();
}

WebApp* AutomationWebApp::webApp() const { return webApp_.data(); }

void AutomationWebApp::rebuildWebApp() {
    // The old application is deleted before the new one is made, so the two never exist side by
    // side. On the first call the pointer is null and delete does nothing.
    delete webApp_.data();
    webApp_ = new WebApp(container_, runner_->appArea());
    runner_->appArea()->layout()->addWidget(webApp_);
    Q_EMIT webAppRebuilt();
}

QCoro::Task<void> AutomationWebApp::onReset() {
    QPointer<AutomationWebApp> self(this);
    // The members are read before the first co_await, because this object may be destroyed during
    // any wait. After that only locals are used, until the last line returns to the object through
    // the QPointer.
    const std::optional<QString> suite = controller_->suiteName();
    AppSharedPreferences& preferences = container_.appSharedPreferences();
    GlobalDataHolder& holder = container_.globalDataHolder();
    CloudFunctionsClient& functions = container_.cloudFunctionsClient();
    AutomationConsole::print(u">>>>> Reset. Suite Name: "_s + suite.value_or(u"null"_s));
    std::optional<QString> failure;
    auto clearing = preferences.automationClear();
    const auto cleared = co_await std::move(clearing);
    if (!cleared) failure = cleared.error().message;
    // A failed clear skips the sign-out and the back-end reset; the failure is printed and the
    // rebuild below still takes place.
    if (!failure) {
        auto signingOut = holder.signOut(GlobalDataHolder::SignOutOptions{.showConfirm = false});
        co_await std::move(signingOut);
        // The back end's answer is not read: it resets nothing for a caller without credentials.
        auto resetting = functions.resetAutomation(suite);
        const auto reset = co_await std::move(resetting);
        if (!reset) failure = reset.error().message;
    }
    if (failure) AutomationConsole::print(u"Some error in reset: "_s + *failure);
    if (self) self->rebuildWebApp();
}
