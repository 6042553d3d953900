/*
 * Waits for an element and gives the wait's outcome as the step's own. The identifier is stored as
 * written and its variables are resolved only when the step runs, so toJson() and the description
 * still show the placeholder.
 */
#include "app/automation/ensure_exists_step.h"

#include "app/automation/test_controller.h"
#include "platform/core/error_codes.h"

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::Value;

Expected<EnsureExistsStep> EnsureExistsStep::fromDynamic(const platform::ValueMap& values) {
    auto arguments = elementArguments(values);
    if (!arguments) return arguments.error();
    EnsureExistsStep step;
    step.testableId = arguments->testableId;
    step.timeout = arguments->timeout;
    return step;
}

QString EnsureExistsStep::id() const { return u"ensure_exists"_s; }

platform::ValueMap EnsureExistsStep::toJson() const {
    return elementJson(testableId, timeout);
}

QString EnsureExistsStep::behaviorDrivenDescription() const {
    return u"ensure the `%1` widget exists."_s.arg(testableId);
}

QCoro::Task<Expected<void>> EnsureExistsStep::execute(TestController& controller, std::shared_ptr<CancelToken> cancel,
                                                      TestReport&) {
    // With the variable page set to "home", "tab_{{page}}" is logged and awaited as "tab_home".
    const QString identifier = controller.resolveVariable(testableId);
    log(controller, u"ensure_exists('"_s + identifier + u"')"_s);
    auto waiting = waitFor(controller, identifier, timeout, cancel);
    const auto found = co_await std::move(waiting);
    // Whatever ended the wait is passed on unchanged; the widget found is not used.
    if (!found) co_return found.error();
    co_return Expected<void>();
}
