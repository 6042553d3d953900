/*
 * Records steps as open entries that are closed later, and derives the pass counts and the suite's
 * view of a test from them.
 */
#include "app/automation/test_report.h"

#include <algorithm>

using namespace Qt::StringLiterals;

void TestReport::startStep(const QString& id, std::optional<platform::ValueMap> values, qint64 nowMicros) {
    steps.push_back(TestStepReport{id, nowMicros, std::nullopt, std::nullopt, std::move(values)});
}

void TestReport::endStep(std::optional<QString> error, qint64 nowMicros) {
    // An end without a started step is ignored, as back() on an empty vector is undefined.
    if (steps.empty()) return;
    steps.back().endMicros = nowMicros;
    steps.back().error = std::move(error);
}

int TestReport::passedSteps() const {
    return int(std::count_if(steps.begin(), steps.end(), [](const TestStepReport& step) { return !step.error; }));
}

// A report with no steps and no exception succeeds, since 0 equals 0. An exception fails it even
// when every recorded step passed.
bool TestReport::success() const {
    return runtimeException.isEmpty() && passedSteps() == int(steps.size());
}

TestSuiteResult TestSuiteResult::fromReport(const TestReport& report) {
    TestSuiteResult result;
    result.name = report.name && !report.name->isEmpty() ? *report.name : u"<unknown>"_s;
    result.numStepsPassed = report.passedSteps();
    result.numSteps = int(report.steps.size());
    result.steps = report.steps;
    result.suiteName = report.suiteName.value_or(QString());
    result.version = report.version;
    result.buildNumber = report.buildNumber;
    return result;
}

int TestSuiteReport::testsPassed() const {
    return int(std::count_if(results.begin(), results.end(), [](const TestSuiteResult& r) { return r.passed(); }));
}
