/*
 * Wraps the base controller's test runs with a console banner and runs single steps through a
 * runner made by the registry. The run entry points store the suite name and print before handing
 * their argument to the base class. A step waits, opens its entry in the report, executes, closes
 * the entry and waits again, with the cancel token checked between these stages. An ordinary
 * failure also uploads a screenshot and comes back as false, while a cancelled run, a failed setup
 * or a destroyed controller comes back as an Error.
 */
#include "app/automation/test_controller_custom.h"

#include "app/automation/automation_console.h"
#include "app/automation/screenshot_controller.h"
#include "app/automation/test_runner_step.h"
#include "app/automation/test_step_registry.h"
#include "app/services/image_upload_utils.h"
#include "app/utils/app_time_zone.h"
#include "platform/core/error_codes.h"

#include <QDate>

using namespace Qt::StringLiterals;
using platform::Error;
using platform::Expected;

namespace {

const QString kTestControllerCustomLogger = u"TestControllerCustom"_s;

// Replaces character by character, so the length stays the same: "a/b\c" becomes "a_b_c". An empty
// name stays empty and only an absent one turns into "null".
QString screenshotName(const std::optional<QString>& name) {
    if (!name) return u"null"_s;
    QString cleaned = *name;
    for (QChar& c : cleaned)
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) c = u'_';
    return cleaned;
}

// Gives the exits for a cancelled run and for a destroyed controller the same error code, so a
// caller can tell them from setup errors.
Error controllerCancelled(const QString& text) { return Error{QString(platform::errc::kAborted), text}; }

}  // namespace

TestControllerCustom::TestControllerCustom(ScreenshotController& screenshots, ImageUploadUtils& uploads,
                                           Settings settings, QObject* parent)
    : TestController(std::move(settings), parent), screenshots_(screenshots), uploads_(uploads) {}

// With no suite, test "a/b" and step "tap", the file in the day's folder is "null:a_b Step:
// #tap.png".
QString TestControllerCustom::screenshotPath(const QDate& day, const std::optional<QString>& suiteName,
                                             const std::optional<QString>& testName, const QString& stepKind) {
    return u"automation/"_s + day.toString(u"dd-MM-yyyy"_s) + u'/' + screenshotName(suiteName) + u':' +
           screenshotName(testName) + u" Step: #"_s + stepKind + u".png"_s;
}

void TestControllerCustom::printBanner(const std::optional<QString>& suiteName, const QString& testName) const {
    const QString rule(69, u'-');
    AutomationConsole::print(rule);
    AutomationConsole::print(u">>>>> "_s + suiteName.value_or(u"null"_s) + u':' + testName);
    AutomationConsole::print(rule);
}

// The suite name and the banner are taken from the execution first, because the call to the base
// class moves it away.
QCoro::Task<TestReport> TestControllerCustom::execute(Execution execution) {
    suiteName_ = execution.suiteName;
    printBanner(execution.suiteName, execution.name);
    auto running = TestController::execute(std::move(execution));
    co_return co_await std::move(running);
}

// An empty list prints nothing and leaves the earlier suite name in place. Otherwise the first
// test supplies both names, read before the vector is moved.
QCoro::Task<TestSuiteReport> TestControllerCustom::runTests(std::vector<PendingTest> tests) {
    if (!tests.empty()) {
        suiteName_ = tests.front().suiteName;
        printBanner(tests.front().suiteName, tests.front().name);
    }
    auto running = TestController::runTests(std::move(tests));
    co_return co_await std::move(running);
}

// Both failures are logged and go no further, so a missing picture cannot replace the step's own
// error. The path is taken by value because the coroutine can suspend after the caller's temporary
// string is gone.
QCoro::Task<void> TestControllerCustom::uploadScreenshot(QString path) {
    const auto png = screenshots_.capturePng();
    if (!png) {
        AutomationConsole::severe(kTestControllerCustomLogger, u"Error capturing the screenshot: nothing to capture"_s);
        co_return;
    }
    auto uploading = uploads_.uploadFileAsBytes(*png, path);
    const auto uploaded = co_await std::move(uploading);
    if (!uploaded)
        AutomationConsole::severe(kTestControllerCustomLogger,
                                  u"Error uploading the screenshot: "_s + uploaded.error().message);
}

QCoro::Task<Expected<bool>> TestControllerCustom::executeStep(std::shared_ptr<CancelToken> cancel,
                                                              TestReport& report, TestStep step) {
    // The controller can be destroyed while a wait is suspended. The pointer is tested after each
    // await that is followed by use of a member; the last await needs no test, since only a local
    // is read after it.
    QPointer<TestController> self(this);
    if (!settings().registry) co_return Error{QString(platform::errc::kFailedPrecondition), u"no step registry"_s};
    auto made = settings().registry->makeRunnerStep(step.id, step.values);
    if (!made) co_return made.error();
    // Shared ownership held in the coroutine frame keeps the runner alive across all the waits
    // below.
    std::shared_ptr<TestRunnerStep> runner = std::move(*made);
    // Leaving here adds no entry to the report. A cancel during the wait that follows still gets
    // an entry, which is opened and closed without executing the step.
    if (cancel->isCancelled()) co_return controllerCancelled(u"[CANCELLED]: step was canceled by the test"_s);
    auto waiting = runner->preStepSleep(*this, cancel);
    co_await std::move(waiting);
    if (!self) co_return controllerCancelled(TestRunnerStep::cancelledText());
    report.startStep(step.id, step.values, nowMicros());

    Expected<void> done;
    if (cancel->isCancelled()) {
        done = controllerCancelled(TestRunnerStep::cancelledText());
    } else {
        setCurrentStep(step.id);
        auto executing = runner->execute(*this, cancel, report);
        done = co_await std::move(executing);
        if (!self) co_return controllerCancelled(TestRunnerStep::cancelledText());
    }
    std::optional<QString> error;
    if (!done) {
        if (cancel->isCancelled()) {
            setCurrentStep(std::nullopt);
            // A cancelled step is closed without an error text, so the report does not count it as
            // failed. The returned Error tells the caller that the run stopped.
            report.endStep(std::nullopt, nowMicros());
            co_return done.error();
        }
        // The clock gives microseconds and Qt wants milliseconds, hence the division by 1000. The
        // day is that of the app's time zone, which can differ from the UTC day near midnight.
        const QDate day = QDateTime::fromMSecsSinceEpoch(nowMicros() / 1000, AppTimeZone::zone()).date();
        auto uploading = uploadScreenshot(screenshotPath(day, report.suiteName, report.name, step.id));
        co_await std::move(uploading);
        if (!self) co_return controllerCancelled(TestRunnerStep::cancelledText());
        AutomationConsole::severe(kTestControllerCustomLogger,
                                  u"Error running test step: "_s + step.id + u": "_s + done.error().message);
        error = done.error().message;
    }
    setCurrentStep(std::nullopt);
    report.endStep(error, nowMicros());
    // The entry is already closed with its real outcome, so a cancel that arrives this late
    // changes only the returned value and skips the closing wait.
    if (cancel->isCancelled()) co_return controllerCancelled(TestRunnerStep::cancelledText());
    auto pausing = runner->postStepSleep(*this, cancel);
    co_await std::move(pausing);
    co_return !error.has_value();
}
