/*
 * Runs stored tests step by step and gathers their reports. runTests() hands tests to execute(),
 * which passes the steps one at a time to executeStep(); that makes a runner from the registry and
 * puts the pre and post sleeps around it. A run takes its cancel token once and shares it with its
 * steps. The controller can be destroyed while a coroutine is suspended, so after a wait a
 * QPointer is checked before members are used again.
 */
#include "app/automation/test_controller.h"

#include "app/automation/automation_console.h"
#include "app/automation/test_runner_step.h"
#include "app/automation/test_step_registry.h"
#include "app/utils/device_clock.h"
#include "platform/core/error_codes.h"
#include "platform/value/value_json.h"

#include <QRegularExpression>
#include <QWidget>

#include <qcoro/qcorotimer.h>

using namespace Qt::StringLiterals;
using platform::Error;
using platform::Expected;

namespace {

// How long one slice of a wait lasts in real time: a moved clock is seen this soon.
constexpr std::chrono::milliseconds kTestControllerSlice{10};

}  // namespace

TestController::TestController(Settings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), cancel_(std::make_shared<CancelToken>()) {
    // With a default clock in place, the other methods call nowMicros without checking it.
    if (!settings_.nowMicros) settings_.nowMicros = [] { return DeviceClock::nowMicros(); };
}

// Suspended coroutines hold their own share of the token, so they can still see this after the
// controller is gone.
TestController::~TestController() { cancel_->cancel(); }

qint64 TestController::nowMicros() const { return settings_.nowMicros(); }

QCoro::Task<bool> TestController::sleep(Micros nowMicros, std::chrono::milliseconds duration,
                                        std::shared_ptr<CancelToken> cancel) {
    // The clock counts microseconds: 2 seconds from 5,000,000 gives 2000 * 1000 + 5,000,000 =
    // 7,000,000.
    const qint64 deadline = nowMicros() + qint64(duration.count()) * 1000;
    // The body runs before the first clock test, so even a zero duration yields to the event loop
    // once. Cancellation is tested before the deadline and wins when both have come.
    do {
        co_await QCoro::sleepFor(kTestControllerSlice);
        if (cancel->isCancelled()) co_return false;
    } while (nowMicros() < deadline);
    co_return true;
}

void TestController::cancelRunningTests() {
    cancel_->cancel();
    // A cancelled token cannot be reset, so a new one is needed, or the next execute() would stop
    // before its first step.
    cancel_ = std::make_shared<CancelToken>();
}

// With user set to "ann", "Hi {{ user }}!" becomes "Hi ann!". Unknown names stay as written, and
// values that are not text go in as JSON. Inserted text is not scanned again, so a value holding
// {{x}} is left alone.
QString TestController::resolveVariable(const QString& text) const {
    static const QRegularExpression reference(u"\\{\\{([^{}]+)\\}\\}"_s);
    QString resolved;
    qsizetype from = 0;
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        resolved += text.mid(from, match.capturedStart() - from);
        const platform::Value* value = variables_.find(match.captured(1).trimmed());
        if (!value)
            resolved += match.captured(0);
        else if (const QString* asText = value->asText())
            resolved += *asText;
        else
            resolved += platform::toJsonText(*value);
        from = match.capturedEnd();
    }
    return resolved + text.mid(from);
}

void TestController::setVariable(const QString& name, const platform::Value& value) { variables_.insert(name, value); }

void TestController::setCurrentStep(std::optional<QString> step) {
    // Stored before the signal, so that a slot reading the current step sees the new one.
    currentStep_ = std::move(step);
    Q_EMIT currentStepChanged();
}

void TestController::logStep(const QString& line) { AutomationConsole::print(line); }

void TestController::showPage(QWidget* page) {
    if (page) Q_EMIT pageShown(page);
}

QCoro::Task<Expected<std::vector<PendingTest>>> TestController::loadTests(std::optional<QString> suiteName) {
    // No reader means no tests, whereas exportTest() treats a missing writer as an error.
    if (!settings_.testReader) co_return std::vector<PendingTest>();
    auto reading = settings_.testReader(std::move(suiteName));
    co_return co_await std::move(reading);
}

QCoro::Task<Expected<void>> TestController::exportTest(PendingTest test) {
    if (!settings_.testWriter) co_return Error{QString(platform::errc::kFailedPrecondition), u"no test writer"_s};
    auto writing = settings_.testWriter(std::move(test));
    co_return co_await std::move(writing);
}

QCoro::Task<TestReport> TestController::execute(Execution execution) {
    QPointer<TestController> self(this);
    TestReport report;
    report.name = execution.name;
    report.suiteName = execution.suiteName;
    report.version = execution.version;
    report.buildNumber = settings_.buildNumber;
    if (execution.reset && settings_.onReset) {
        auto resetting = settings_.onReset();
        co_await std::move(resetting);
        if (!self) co_return report;
    }
    std::shared_ptr<CancelToken> cancel = cancel_;
    currentTest_ = PendingTest{execution.name, execution.suiteName, execution.steps, true, execution.version, 0};
    // Variables last for one test; those set by an earlier test are gone.
    variables_ = {};
    running_ = true;
    Q_EMIT runningChanged(true);
    const int total = int(execution.steps.size());
    Q_EMIT progressChanged(0, total);
    int done = 0;
    for (const TestStep& step : execution.steps) {
        if (cancel->isCancelled()) {
            report.runtimeException = TestRunnerStep::cancelledText();
            break;
        }
        auto running = executeStep(cancel, report, step);
        const Expected<bool> passed = co_await std::move(running);
        if (!self) co_return report;
        // An error ends the run with an exception text. A plain false means that the step itself
        // failed, and executeStep() has already put its message in the report.
        if (!passed) {
            report.runtimeException = passed.error().message;
            break;
        }
        // A failed step counts as done: if the second of three fails, progress goes 0, 1, 2 of 3
        // and stops.
        Q_EMIT progressChanged(++done, total);
        if (!*passed) break;
    }
    running_ = false;
    Q_EMIT runningChanged(false);
    // The suite report is a borrowed pointer that must stay valid until this task ends; runTests()
    // ensures it by awaiting each run.
    if (execution.suiteReport) execution.suiteReport->results.push_back(TestSuiteResult::fromReport(report));
    if (execution.submitReport) lastReport_ = report;
    // A test within a suite shows no page of its own, as runTests() shows one for the whole suite.
    if (!execution.suiteReport && settings_.testReportPage) showPage(settings_.testReportPage(*this, report));
    co_return report;
}

QCoro::Task<TestSuiteReport> TestController::runTests(std::vector<PendingTest> tests) {
    QPointer<TestController> self(this);
    TestSuiteReport suite;
    for (const PendingTest& test : tests) {
        if (test.steps.empty()) continue;
        auto running = execute(Execution{test.steps, test.name, test.suiteName, &suite, true, true, test.version});
        co_await std::move(running);
        if (!self) co_return suite;
        if (cancel_->isCancelled()) break;
    }
    // Shown even when no test had steps, with an empty report.
    if (settings_.testSuiteReportPage) showPage(settings_.testSuiteReportPage(*this, suite));
    co_return suite;
}

QCoro::Task<Expected<bool>> TestController::executeStep(std::shared_ptr<CancelToken> cancel, TestReport& report,
                                                        TestStep step) {
    QPointer<TestController> self(this);
    if (!settings_.registry) co_return Error{QString(platform::errc::kFailedPrecondition), u"no step registry"_s};
    auto made = settings_.registry->makeRunnerStep(step.id, step.values);
    if (!made) co_return made.error();
    // The coroutine owns the runner, which keeps it alive while its tasks are suspended.
    std::shared_ptr<TestRunnerStep> runner = std::move(*made);
    if (cancel->isCancelled()) co_return Error{QString(platform::errc::kAborted), TestRunnerStep::cancelledText()};
    auto waiting = runner->preStepSleep(*this, cancel);
    co_await std::move(waiting);
    // The caller finds the controller gone before it looks at this false, so it is not taken for a
    // failed step.
    if (!self) co_return false;
    // The start is taken after the pre-step sleep, which therefore does not count towards the
    // step's time.
    report.startStep(step.id, step.values, nowMicros());
    if (cancel->isCancelled()) co_return Error{QString(platform::errc::kAborted), TestRunnerStep::cancelledText()};
    setCurrentStep(step.id);
    auto executing = runner->execute(*this, cancel, report);
    const Expected<void> done = co_await std::move(executing);
    if (!self) co_return false;
    setCurrentStep(std::nullopt);
    // The step's record is closed before the cancellation check, so a step interrupted while
    // executing still gets its end time and message.
    report.endStep(done ? std::nullopt : std::optional<QString>(done.error().message), nowMicros());
    if (cancel->isCancelled()) co_return Error{QString(platform::errc::kAborted), TestRunnerStep::cancelledText()};
    auto pausing = runner->postStepSleep(*this, cancel);
    co_await std::move(pausing);
    // No member is used after the last sleep, so no check of self is needed here.
    co_return bool(done);
}
