/*
 * Declares a step with a single setting, the length of its pause. It looks up no element, so it
 * has no identifier.
 */
#pragma once

#include "app/automation/test_runner_step.h"

#include <chrono>
#include <optional>

// Waits for a number of seconds on the harness's clock.
class SleepStep : public TestRunnerStep {
public:
    // Not optional, unlike the element steps: zero stands for a timeout that was not given.
    std::chrono::seconds timeout{0};

    static platform::Expected<SleepStep> fromDynamic(const platform::ValueMap& values);

    QString id() const override;
    platform::ValueMap toJson() const override;
    QString behaviorDrivenDescription() const override;
    [[nodiscard]] QCoro::Task<platform::Expected<void>> execute(TestController& controller,
                                                               std::shared_ptr<CancelToken> cancel,
                                                               TestReport& report) override;
};
