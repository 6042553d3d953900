/*
 * Waits for an element and taps it once. Buttons are clicked through their own click(), and other
 * widgets get a synthetic mouse press and release. The events are sent synchronously, so the
 * handlers have run by the time the step reports success.
 */
#include "app/automation/tap_step.h"

#include "app/automation/test_controller.h"
#include "platform/core/error_codes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::Value;

namespace {

// A press and a release in the middle of the element, as a finger's tap.
void tapStepClick(QWidget* widget) {
    // click() does nothing on a disabled button, and the step still passes.
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->click();
        return;
    }
    // The floating-point rectangle gives the true middle: (50, 20) for a 100 by 40 widget, where
    // QRect::center() would round to (49, 19).
    const QPointF local = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(local);
    // The press handler may delete the widget, for example by closing its page; the release is
    // then dropped.
    QPointer<QWidget> target(widget);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    if (!target) return;
    // The buttons argument is the state after the event, so it is empty here although the left
    // button is the one released.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

}  // namespace

Expected<TapStep> TapStep::fromDynamic(const platform::ValueMap& values) {
    auto arguments = elementArguments(values);
    if (!arguments) return arguments.error();
    TapStep step;
    step.testableId = arguments->testableId;
    step.timeout = arguments->timeout;
    return step;
}

QString TapStep::id() const { return u"tap"_s; }

platform::ValueMap TapStep::toJson() const {
    return elementJson(testableId, timeout);
}

QString TapStep::behaviorDrivenDescription() const { return u"tap the `%1` widget."_s.arg(testableId); }

QCoro::Task<Expected<void>> TapStep::execute(TestController& controller, std::shared_ptr<CancelToken> cancel,
                                             TestReport&) {
    const QString identifier = controller.resolveVariable(testableId);
    log(controller, u"tap('"_s + identifier + u"')"_s);
    auto waiting = waitFor(controller, identifier, timeout, cancel);
    const Expected<QWidget*> found = co_await std::move(waiting);
    if (!found) co_return found.error();
    // Nothing suspends between the wait's end and this call, so the event loop cannot remove the
    // widget in between.
    tapStepClick(*found);
    co_return Expected<void>();
}
