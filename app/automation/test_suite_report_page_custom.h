#pragma once

#include "app/automation/test_report.h"

#include <QDateTime>
#include <QStringList>
#include <QWidget>

#include <optional>

// The page after a suite: "Test Suite Results (<build>)", the ring of tests passed, the
// time the harness made the page, and one row per test. Shortly after it opens it
// prints the suite's summary for a continuous-integration driver, once.
class TestSuiteReportPageCustom : public QWidget {
    Q_OBJECT
public:
    TestSuiteReportPageCustom(QDateTime created, TestSuiteReport report, QWidget* parent = nullptr);

    static QString title(const TestSuiteReport& report);
    // "M/d '@' h:mmaa".
    static QString createdText(const QDateTime& created);
    // The console summary: the counts line, "OK -> " and "FAILED -> " lines, the short
    // counts line and the JSON line; every line it printed, in order.
    static QStringList ciLogs(const TestSuiteReport& report, const std::optional<QString>& suiteName);
    // "[~<time>]": the steps' milliseconds summed (a step without end counts 0) in
    // whole seconds, plus 2 s per step.
    static QString spentTimeOnTest(const std::vector<TestStepReport>& steps);

private:
    QDateTime created_;
    TestSuiteReport report_;
};
