#pragma once

#include "app/automation/test_report.h"

#include <QWidget>

class TestController;

// The page after a test: "Test Results", the summary (the ring and the name card, or the
// exception that stopped the run), one card per step that ran and the pictures taken.
// "RUN TEST AGAIN" runs the controller's current test once more, after a reset and
// without submitting a report; it is there only while that test has steps.
class TestReportPageCustom : public QWidget {
    Q_OBJECT
public:
    TestReportPageCustom(TestController& controller, TestReport report, QWidget* parent = nullptr);

    const TestReport& report() const { return report_; }

private:
    QWidget* makeSummary();
    void runAgain();

    TestController& controller_;
    TestReport report_;
};
