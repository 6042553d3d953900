#pragma once

#include "platform/value/value.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The outcome of one step that ran: times are microseconds since the epoch on the
// harness's clock.
struct TestStepReport {
    QString id;
    qint64 startMicros = 0;
    std::optional<qint64> endMicros;
    std::optional<QString> error;
    std::optional<platform::ValueMap> values;

    // End minus start in whole milliseconds; 0 without an end.
    qint64 durationMillis() const { return endMicros ? (*endMicros - startMicros) / 1000 : 0; }
};

struct TestImage {
    QString id;
    QByteArray png;
};

// One run of one test: its steps in run order, the pictures taken and the exception
// that stopped it, if one did.
class TestReport {
public:
    std::optional<QString> name;
    std::optional<QString> suiteName;
    qint64 version = 1;
    std::vector<TestStepReport> steps;
    std::vector<TestImage> images;
    QString runtimeException;
    std::optional<QString> buildNumber;  // of the device the run was on

    void startStep(const QString& id, std::optional<platform::ValueMap> values, qint64 nowMicros);
    void endStep(std::optional<QString> error, qint64 nowMicros);

    int passedSteps() const;
    bool success() const;
};

// One test of a suite, as the suite page shows it.
struct TestSuiteResult {
    QString name;  // "<unknown>" when the test had none
    int numStepsPassed = 0;
    int numSteps = 0;
    std::vector<TestStepReport> steps;
    QString suiteName;
    qint64 version = 1;
    std::optional<QString> buildNumber;

    static TestSuiteResult fromReport(const TestReport& report);
    bool passed() const { return numStepsPassed == numSteps; }
};

struct TestSuiteReport {
    std::vector<TestSuiteResult> results;

    int testsPassed() const;
    bool success() const { return testsPassed() == int(results.size()); }
};
