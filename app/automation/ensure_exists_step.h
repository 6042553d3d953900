/*
 * Declares a step holding an element identifier and an optional wait, which fromDynamic() fills
 * and execute() uses. The task may suspend, so its caller keeps the step alive until it ends, as
 * TestController::executeStep() does.
 */
#pragma once

#include "app/automation/test_runner_step.h"

#include <chrono>
#include <optional>

// Passes once the element of an identifier is on screen; fails after the wait.
class EnsureExistsStep : public TestRunnerStep {
public:
    QString testableId;
    // None leaves the length of the wait to waitFor().
    std::optional<std::chrono::seconds> timeout;

    static platform::Expected<EnsureExistsStep> fromDynamic(const platform::ValueMap& values);

    QString id() const override;
    platform::ValueMap toJson() const override;
    QString behaviorDrivenDescription() const override;
    [[nodiscard]] QCoro::Task<platform::Expected<void>> execute(TestController& controller,
                                                               std::shared_ptr<CancelToken> cancel,
                                                               TestReport& report) override;
};
