#pragma once

#include "app/automation/cancel_token.h"
#include "app/automation/pending_test.h"
#include "app/automation/test_report.h"
#include "platform/core/expected.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class NavigatorState;
class QWidget;
class TestStepRegistry;

// The UI-test framework's controller: runs one test (its steps in order, stopping at the
// first that fails or when the run is cancelled), one step, or a suite, and hands the
// reports to the pages it is configured with. Every wait runs on its clock.
class TestController : public QObject {
    Q_OBJECT
public:
    using Micros = std::function<qint64()>;

    struct Settings {
        std::function<NavigatorState*()> navigator;
        std::function<QCoro::Task<void>()> onReset;
        TestStepRegistry* registry = nullptr;
        std::function<QCoro::Task<platform::Expected<std::vector<PendingTest>>>(std::optional<QString> suiteName)>
            testReader;
        std::function<QCoro::Task<platform::Expected<void>>(PendingTest test)> testWriter;
        // The pages after a test and after a suite; the controller hands them to its host.
        std::function<QWidget*(TestController& controller, const TestReport& report)> testReportPage;
        std::function<QWidget*(TestController& controller, const TestSuiteReport& report)> testSuiteReportPage;
        // Microseconds since the epoch; the device clock when not given.
        Micros nowMicros;
        std::chrono::milliseconds defaultWait{std::chrono::seconds(10)};
        std::chrono::milliseconds preStepDelay{100};
        std::chrono::milliseconds postStepDelay{std::chrono::seconds(1)};
        std::optional<QString> buildNumber;
    };

    struct Execution {
        std::vector<TestStep> steps;
        QString name;
        std::optional<QString> suiteName;
        TestSuiteReport* suiteReport = nullptr;  // collects the result; no test page then
        bool reset = true;
        bool submitReport = true;
        qint64 version = 1;
    };

    explicit TestController(Settings settings, QObject* parent = nullptr);
    ~TestController() override;

    const Settings& settings() const { return settings_; }
    qint64 nowMicros() const;

    [[nodiscard]] virtual QCoro::Task<TestReport> execute(Execution execution);
    // Resets before each test, runs each with its report submitted, and opens the suite page.
    [[nodiscard]] virtual QCoro::Task<TestSuiteReport> runTests(std::vector<PendingTest> tests);
    // Whether the step passed; an Error stops the test (its text is the runtime exception).
    [[nodiscard]] virtual QCoro::Task<platform::Expected<bool>> executeStep(std::shared_ptr<CancelToken> cancel,
                                                                           TestReport& report, TestStep step);

    [[nodiscard]] QCoro::Task<platform::Expected<std::vector<PendingTest>>> loadTests(
        std::optional<QString> suiteName = std::nullopt);
    [[nodiscard]] QCoro::Task<platform::Expected<void>> exportTest(PendingTest test);

    // Cancels the run in progress; the next run gets a new token.
    void cancelRunningTests();
    std::shared_ptr<CancelToken> cancelToken() const { return cancel_; }
    bool isRunning() const { return running_; }

    // `{{name}}` references replaced by the variables' text; unknown names stay.
    QString resolveVariable(const QString& text) const;
    void setVariable(const QString& name, const platform::Value& value);

    const std::optional<PendingTest>& currentTest() const { return currentTest_; }
    const std::optional<QString>& currentStep() const { return currentStep_; }
    void setCurrentStep(std::optional<QString> step);
    std::optional<TestReport> lastReport() const { return lastReport_; }

    // A wait on the clock, in slices; false when the run was cancelled. Zero still yields.
    static QCoro::Task<bool> sleep(Micros nowMicros, std::chrono::milliseconds duration,
                                   std::shared_ptr<CancelToken> cancel);

    // The step log of the current run (one line per step).
    void logStep(const QString& line);

    // Puts `page` in front (the runner shows it); the runner takes it over.
    void showPage(QWidget* page);

Q_SIGNALS:
    void pageShown(QWidget* page);
    void progressChanged(int done, int total);
    void runningChanged(bool running);
    void elementFound(QWidget* element);
    void currentStepChanged();

private:
    Settings settings_;
    std::shared_ptr<CancelToken> cancel_;
    std::optional<PendingTest> currentTest_;
    std::optional<QString> currentStep_;
    std::optional<TestReport> lastReport_;
    platform::ValueMap variables_;
    bool running_ = false;
};
