/*
 * Pauses a test for a whole number of seconds. The waiting is done by TestController::sleep() on
 * the clock from the controller's settings, so moving that clock forward can end the pause early.
 */
#include "app/automation/sleep_step.h"

#include "app/automation/test_controller.h"
#include "platform/core/error_codes.h"

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::Value;

Expected<SleepStep> SleepStep::fromDynamic(const platform::ValueMap& values) {
    auto timeout = secondsArgument(values, u"timeout");
    if (!timeout) return timeout.error();
    SleepStep step;
    // A missing timeout becomes zero, which still suspends for one slice of the controller's
    // sleep.
    step.timeout = timeout->value_or(std::chrono::seconds(0));
    return step;
}

QString SleepStep::id() const { return u"sleep"_s; }

platform::ValueMap SleepStep::toJson() const { return {{u"timeout"_s, Value(qint64(timeout.count()))}}; }

QString SleepStep::behaviorDrivenDescription() const { return u"sleep for `%1` seconds."_s.arg(timeout.count()); }

QCoro::Task<Expected<void>> SleepStep::execute(TestController& controller, std::shared_ptr<CancelToken> cancel,
                                               TestReport&) {
    log(controller, u"sleep('"_s + QString::number(timeout.count()) + u"')"_s);
    auto sleeping = TestController::sleep(controller.settings().nowMicros, timeout, cancel);
    // sleep() answers false only when the token was cancelled, so false becomes an aborted error
    // rather than a step that passed early.
    if (!co_await std::move(sleeping)) co_return platform::Error{QString(platform::errc::kAborted), cancelledText()};
    co_return Expected<void>();
}
