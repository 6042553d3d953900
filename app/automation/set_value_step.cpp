/*
 * Waits for an element and then puts a text into it. Both the identifier and the value may hold
 * variables, which execute() resolves before the wait, so a change made during the wait has no
 * effect on this step. How the text is written depends on the kind of widget found.
 */
#include "app/automation/set_value_step.h"

#include "app/automation/test_controller.h"
#include "app/widget/testable/automation_registry.h"
#include "platform/core/error_codes.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::Value;

Expected<SetValueStep> SetValueStep::fromDynamic(const platform::ValueMap& values) {
    SetValueStep step;
    const auto id = textArgument(values, u"testableId");
    if (!id) return platform::Error{QString(platform::errc::kInvalidArgument), u"\"testableId\" is not text"_s};
    step.testableId = *id;
    // Without a usable value the step writes an empty text, which clears a field; only the
    // identifier and the timeout can make parsing fail.
    step.value = textArgument(values, u"value").value_or(QString());
    auto timeout = secondsArgument(values, u"timeout");
    if (!timeout) return timeout.error();
    step.timeout = *timeout;
    return step;
}

QString SetValueStep::id() const { return u"set_value"_s; }

platform::ValueMap SetValueStep::toJson() const {
    // A missing timeout is written as null, so the key is always present.
    return {{u"testableId"_s, Value(testableId)},
            {u"value"_s, Value(value)},
            {u"timeout"_s, timeout ? Value(qint64(timeout->count())) : Value()}};
}

QString SetValueStep::behaviorDrivenDescription() const {
    return u"set the `%1` widget's value to `%2`."_s.arg(testableId, value);
}

QCoro::Task<Expected<void>> SetValueStep::execute(TestController& controller, std::shared_ptr<CancelToken> cancel,
                                                  TestReport&) {
    const QString identifier = controller.resolveVariable(testableId);
    const QString resolved = controller.resolveVariable(value);
    log(controller, u"set_value('"_s + identifier + u"', '"_s + resolved + u"')"_s);
    auto waiting = waitFor(controller, identifier, timeout, cancel);
    const Expected<QWidget*> found = co_await std::move(waiting);
    if (!found) co_return found.error();
    // The element's own setter first; plain text fields take the text.
    if (auto* line = qobject_cast<QLineEdit*>(*found))
        line->setText(resolved);
    else if (auto* text = qobject_cast<QPlainTextEdit*>(*found))
        text->setPlainText(resolved);
    else
        AutomationRegistry::setValue(identifier, resolved);
    co_return Expected<void>();
}
