/*
 * Holds what the concrete steps share: the waits around a step, the search for an element, the
 * reading of arguments and the texts of failures. Arguments come from a value map through
 * `elementArguments` and go back through `elementJson`. Waits use the controller's clock and stop
 * early or fail through the cancel token that is handed along.
 */
#include "app/automation/test_runner_step.h"

#include "app/automation/cancel_token.h"
#include "app/automation/test_controller.h"
#include "app/widget/testable/automation_registry.h"
#include "platform/core/error_codes.h"

#include <QWidget>

using namespace Qt::StringLiterals;
using platform::Error;
using platform::Expected;

namespace {

constexpr std::chrono::milliseconds kTestRunnerStepPoll{100};

}  // namespace

QString TestRunnerStep::cancelledText() { return u"[CANCELLED]: step was cancelled by the test"_s; }

QString TestRunnerStep::timeoutText(const QString& testableId) {
    return u"Exception: testableId: ["_s + testableId + u"] -- Timeout exceeded."_s;
}

QCoro::Task<void> TestRunnerStep::preStepSleep(TestController& controller, std::shared_ptr<CancelToken> cancel) {
    auto waiting = TestController::sleep(controller.settings().nowMicros, controller.settings().preStepDelay, cancel);
    co_await std::move(waiting);
}

QCoro::Task<void> TestRunnerStep::postStepSleep(TestController& controller, std::shared_ptr<CancelToken> cancel) {
    auto waiting = TestController::sleep(controller.settings().nowMicros, controller.settings().postStepDelay, cancel);
    co_await std::move(waiting);
}

// The id and the token are taken by value because the coroutine outlives the caller's expressions
// while it is suspended.
QCoro::Task<Expected<QWidget*>> TestRunnerStep::waitFor(TestController& controller, QString testableId,
                                                         std::optional<std::chrono::milliseconds> timeout,
                                                         std::shared_ptr<CancelToken> cancel) {
    // The controller may be deleted during a sleep. The guarded pointer then turns null, and the
    // copied clock lets the loop go on without touching the controller.
    QPointer<TestController> owner(&controller);
    const TestController::Micros now = controller.settings().nowMicros;
    // The clock counts microseconds, so a wait of 5 s, 5000 ms, adds 5,000,000.
    const qint64 deadline = now() + qint64(timeout.value_or(controller.settings().defaultWait).count()) * 1000;
    while (true) {
        // Cancellation is tested before the search, so a cancelled step fails even if its element
        // has just appeared.
        if (cancel->isCancelled()) co_return Error{QString(platform::errc::kAborted), cancelledText()};
        QWidget* found = AutomationRegistry::find(testableId);
        if (found && found->isVisible()) {
            if (owner) Q_EMIT owner->elementFound(found);
            co_return found;
        }
        // Tested after the search, so a timeout of 0 still gets one look. The sleep is not
        // shortened to fit: with 250 ms the looks come at about 0, 100, 200 and 300 ms, and the
        // last one fails.
        if (now() >= deadline) co_return Error{QString(platform::errc::kDeadlineExceeded), timeoutText(testableId)};
        auto polling = TestController::sleep(now, kTestRunnerStepPoll, cancel);
        co_await std::move(polling);
    }
}

void TestRunnerStep::log(TestController& controller, const QString& line) { controller.logStep(line); }

std::optional<QString> TestRunnerStep::textArgument(const platform::ValueMap& values, QStringView key) {
    const platform::Value* value = values.find(key);
    const QString* text = value ? value->asText() : nullptr;
    return text ? std::optional<QString>(*text) : std::nullopt;
}

Expected<std::optional<std::chrono::seconds>> TestRunnerStep::secondsArgument(const platform::ValueMap& values,
                                                                            QStringView key) {
    const platform::Value* value = values.find(key);
    if (!value || value->isNull()) return std::optional<std::chrono::seconds>();
    // A day at most: a longer wait is a typing error, and its microseconds must not overflow.
    constexpr qint64 kLongest = 24 * 3600;
    // Both limits are allowed: 0 and 86400 pass, -1 and 86401 give the Error.
    if (const auto whole = value->asInteger(); whole && *whole >= 0 && *whole <= kLongest)
        return std::optional(std::chrono::seconds(*whole));
    return Error{QString(platform::errc::kInvalidArgument), u"\""_s + key.toString() + u"\" is not whole seconds"_s};
}

Expected<TestRunnerStep::ElementArguments> TestRunnerStep::elementArguments(const platform::ValueMap& values) {
    const auto id = textArgument(values, u"testableId");
    if (!id) return Error{QString(platform::errc::kInvalidArgument), u"\"testableId\" is not text"_s};
    auto timeout = secondsArgument(values, u"timeout");
    if (!timeout) return timeout.error();
    // `*timeout` removes only the outer Expected; the inner optional may still be empty, which
    // makes `waitFor` use the controller's default.
    return ElementArguments{*id, *timeout};
}

// A missing timeout is written as null, which `secondsArgument` reads back as none.
platform::ValueMap TestRunnerStep::elementJson(const QString& testableId, std::optional<std::chrono::seconds> timeout) {
    return {{u"testableId"_s, platform::Value(testableId)},
            {u"timeout"_s, timeout ? platform::Value(qint64(timeout->count())) : platform::Value()}};
}
