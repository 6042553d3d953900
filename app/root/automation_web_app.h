#pragma once

#include "app/automation/screenshot_controller.h"

#include <QPointer>
#include <QWidget>

#include <memory>

#include <qcoro/qcorotask.h>

class FirebaseTestStore;
class GlobalsProvider;
class TestControllerCustom;
class TestRunner;
class TestStepRegistry;
class WebApp;

// The web edition's root in development builds: the web application inside the UI-test
// framework. Tests come from "web_automation"; before each one the harness resets the
// service (preferences but the switch, the sign-in, the back end's suite data) and
// rebuilds the web application from nothing; a failing step leaves a screenshot in
// storage. The automation switch is read once, here: with it off the runner and the
// test elements stay inactive and the web edition behaves as usual.
class AutomationWebApp : public QWidget {
    Q_OBJECT
public:
    explicit AutomationWebApp(GlobalsProvider& container, QWidget* parent = nullptr);
    ~AutomationWebApp() override;

    bool automationEnabled() const { return automationEnabled_; }
    WebApp* webApp() const;
    TestControllerCustom& controller() const { return *controller_; }
    TestRunner* runner() const { return runner_; }
    ScreenshotController& screenshots() { return screenshots_; }

    // What the framework awaits before each test; the application is rebuilt in every case.
    [[nodiscard]] QCoro::Task<void> onReset();

    // Adds "ensure_not_exists" to the registry and returns it.
    static TestStepRegistry& registerSteps(TestStepRegistry& registry);

Q_SIGNALS:
    void webAppRebuilt();

private:
    void rebuildWebApp();

    GlobalsProvider& container_;
    bool automationEnabled_ = false;
    ScreenshotController screenshots_;
    std::unique_ptr<FirebaseTestStore> store_;
    TestControllerCustom* controller_ = nullptr;
    TestRunner* runner_ = nullptr;
    QPointer<WebApp> webApp_;
};
