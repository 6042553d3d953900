#pragma once

#include "app/automation/test_runner_step.h"

#include <chrono>
#include <optional>

// Passes only when the element of an identifier stays off screen for the whole wait; fails as soon as it is there.
class EnsureNotExistsStep : public TestRunnerStep {
public:
    QString testableId;
    std::optional<std::chrono::seconds> timeout;

    // None for a null value; an Error when "testableId" is not text or "timeout" not whole seconds.
    static platform::Expected<std::optional<EnsureNotExistsStep>> fromDynamic(const platform::Value& json);
    static platform::Expected<EnsureNotExistsStep> fromDynamic(const platform::ValueMap& values);

    QString id() const override;
    platform::ValueMap toJson() const override;
    QString behaviorDrivenDescription() const override;
    [[nodiscard]] QCoro::Task<platform::Expected<void>> execute(TestController& controller,
                                                               std::shared_ptr<CancelToken> cancel,
                                                               TestReport& report) override;

    // Whether the element turned up within the wait: only the wait's own time-out counts
    // as absent; any other failure, a cancellation too, counts as found.
    [[nodiscard]] QCoro::Task<bool> tryWaitFor(QString identifier, std::shared_ptr<CancelToken> cancel,
                                               TestController& controller) const;
};
