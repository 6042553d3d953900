#pragma once

#include "app/automation/pending_test.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class TestController;

// The framework's list of stored tests: the tester filters by suite, ticks the tests to
// run (those stored as active come ticked) and runs them as one suite, or exports one.
class TestListPage : public QWidget {
    Q_OBJECT
public:
    explicit TestListPage(TestController& controller, QWidget* parent = nullptr);

    const std::vector<PendingTest>& tests() const { return tests_; }
    // The ticked tests of the shown suite, in list order.
    std::vector<PendingTest> selectedTests() const;
    void runSelected();

private:
    void load();
    void showTests();

    TestController& controller_;
    std::vector<PendingTest> tests_;
    QComboBox* suites_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* run_ = nullptr;
    QPushButton* export_ = nullptr;
};
