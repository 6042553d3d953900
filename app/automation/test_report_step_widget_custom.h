#pragma once

#include "app/automation/test_report.h"

#include <QFrame>

// One step of a report: a check mark or a red cross, the error in red when the step
// failed, its kind with its duration ("1,250ms" in the App's locale) and its non-null
// argument values in a monospace font.
class TestReportStepWidgetCustom : public QFrame {
    Q_OBJECT
public:
    explicit TestReportStepWidgetCustom(const TestStepReport& step, QWidget* parent = nullptr);

    // "#,##0ms" in the selected language's number format.
    static QString durationText(qint64 millis);
    // "key: value" lines of the values without nulls; none when nothing is left.
    static QStringList valueLines(const std::optional<platform::ValueMap>& values);
};
