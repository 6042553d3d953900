/*
 * Turns the usual wait for an element round: a time-out passes the step and a found element fails
 * it. execute() leaves the wait to tryWaitFor(), which reduces the result to a bool, then gives
 * the event loop a turn and checks for cancellation before it judges that bool. The order matters
 * because tryWaitFor() also answers true for a cancelled wait.
 */
#include "app/automation/ensure_not_exists_step.h"

#include "app/automation/cancel_token.h"
#include "app/automation/test_controller.h"
#include "platform/core/error_codes.h"

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::Value;

Expected<std::optional<EnsureNotExistsStep>> EnsureNotExistsStep::fromDynamic(const Value& json) {
    // Null is a valid input that means no step, unlike a value of another kind, which is an error.
    if (json.isNull()) return std::optional<EnsureNotExistsStep>();
    const platform::ValueMap* map = json.asMap();
    if (!map) return platform::Error{QString(platform::errc::kInvalidArgument), u"the values are not an object"_s};
    auto step = fromDynamic(*map);
    if (!step) return step.error();
    return std::optional<EnsureNotExistsStep>(std::move(*step));
}

Expected<EnsureNotExistsStep> EnsureNotExistsStep::fromDynamic(const platform::ValueMap& values) {
    auto arguments = elementArguments(values);
    if (!arguments) return arguments.error();
    EnsureNotExistsStep step;
    step.testableId = arguments->testableId;
    step.timeout = arguments->timeout;
    return step;
}

QString EnsureNotExistsStep::id() const { return u"ensure_not_exists"_s; }

platform::ValueMap EnsureNotExistsStep::toJson() const {
    return elementJson(testableId, timeout);
}

QString EnsureNotExistsStep::behaviorDrivenDescription() const {
    QString text = timeout ? u"ensure the `{{testableId}}` widget not exists and fail if it can be found in "
                             u"`{{timeout}}` seconds."_s
                           : u"ensure the `{{testableId}}` widget not exists."_s;
    // The identifier goes in last, so one that itself contains {{timeout}} is shown as written. A
    // timeout of 5 reads "in `5` seconds."
    if (timeout) text.replace(u"{{timeout}}"_s, QString::number(timeout->count()));
    return text.replace(u"{{testableId}}"_s, testableId);
}

QCoro::Task<bool> EnsureNotExistsStep::tryWaitFor(QString identifier, std::shared_ptr<CancelToken> cancel,
                                                  TestController& controller) const {
    std::optional<std::chrono::milliseconds> wait;
    if (timeout) wait = std::chrono::milliseconds(*timeout);
    auto waiting = waitFor(controller, identifier, wait, cancel);
    const auto found = co_await std::move(waiting);
    if (found) co_return *found != nullptr;
    // The time-out is recognised by its message alone, so waitFor() must build it with the same
    // timeoutText() and the same resolved identifier; a differing text would count as found.
    co_return found.error().message != timeoutText(identifier);
}

QCoro::Task<Expected<void>> EnsureNotExistsStep::execute(TestController& controller,
                                                         std::shared_ptr<CancelToken> cancel, TestReport&) {
    QPointer<TestController> owner(&controller);
    const QString identifier = controller.resolveVariable(testableId);
    log(controller, u"ensure_not_exists('"_s + identifier + u"')"_s);
    auto waiting = tryWaitFor(identifier, cancel, controller);
    const bool found = co_await std::move(waiting);
    // The controller may have been destroyed during the wait, and its settings are needed next.
    if (!owner) co_return platform::Error{QString(platform::errc::kAborted), cancelledText()};
    // A zero sleep still suspends for one slice of TestController::sleep(). Its result can be
    // dropped because the token is read right after.
    auto yielding = TestController::sleep(owner->settings().nowMicros, std::chrono::milliseconds(0), cancel);
    co_await std::move(yielding);
    // Must come before the test of found, or a cancelled run would be reported as a widget that
    // was found.
    if (cancel->isCancelled()) co_return platform::Error{QString(platform::errc::kAborted), cancelledText()};
    if (found)
        co_return platform::Error{QString(platform::errc::kFailedPrecondition),
                                  u"testableId: ["_s + identifier + u"] -- widget has been found."_s};
    co_return Expected<void>();
}
