#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class CancelToken;
class QWidget;
class TestController;
class TestReport;

// One runnable step of a UI test. A step fails with an Error whose message is the text
// the report shows; the waits run on the controller's clock.
class TestRunnerStep {
public:
    virtual ~TestRunnerStep() = default;

    virtual QString id() const = 0;
    virtual platform::ValueMap toJson() const = 0;
    virtual QString behaviorDrivenDescription() const = 0;
    [[nodiscard]] virtual QCoro::Task<platform::Expected<void>> execute(TestController& controller,
                                                                       std::shared_ptr<CancelToken> cancel,
                                                                       TestReport& report) = 0;

    // The waits around a step: before it the controller's pre-step wait, after it its
    // pause (1 s by default).
    [[nodiscard]] QCoro::Task<void> preStepSleep(TestController& controller, std::shared_ptr<CancelToken> cancel);
    [[nodiscard]] QCoro::Task<void> postStepSleep(TestController& controller, std::shared_ptr<CancelToken> cancel);

    static QString cancelledText();
    // "Exception: testableId: [id] -- Timeout exceeded."
    static QString timeoutText(const QString& testableId);

protected:
    // The identifier's element, polled every 100 ms until it is on screen or `timeout`
    // (the controller's default when none) has passed; a found element flashes once.
    static QCoro::Task<platform::Expected<QWidget*>> waitFor(TestController& controller, QString testableId,
                                                             std::optional<std::chrono::milliseconds> timeout,
                                                             std::shared_ptr<CancelToken> cancel);
    // One log line per step: kind('argument').
    static void log(TestController& controller, const QString& line);
    // A text argument (variables resolved); none when missing or not text.
    static std::optional<QString> textArgument(const platform::ValueMap& values, QStringView key);
    // Whole seconds: none when missing or null; an Error of another kind.
    static platform::Expected<std::optional<std::chrono::seconds>> secondsArgument(const platform::ValueMap& values,
                                                                                  QStringView key);

    // The arguments of the steps that act on one element: "testableId" and "timeout".
    struct ElementArguments {
        QString testableId;
        std::optional<std::chrono::seconds> timeout;
    };
    static platform::Expected<ElementArguments> elementArguments(const platform::ValueMap& values);
    static platform::ValueMap elementJson(const QString& testableId, std::optional<std::chrono::seconds> timeout);
};
