#pragma once

#include "app/automation/test_report.h"

#include <QFrame>

class QVBoxLayout;

// One test of a suite: a check mark or a red cross, "name (version)", the suite dimmed,
// and "+passed | passed-steps" at the right. A result with steps expands and collapses
// its step rows on a click, Enter or Space.
class TestSuiteResultWidgetCustom : public QFrame {
    Q_OBJECT
public:
    explicit TestSuiteResultWidgetCustom(TestSuiteResult result, QWidget* parent = nullptr);

    bool isExpanded() const { return expanded_; }
    void toggle();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TestSuiteResult result_;
    bool expanded_ = false;
    QWidget* steps_ = nullptr;
};
