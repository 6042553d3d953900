#pragma once

#include "platform/value/value.h"

#include <QString>
#include <QWidget>

#include <map>

class QLabel;
class QLineEdit;
class TestStepRegistry;

// The framework's test actions of one element, opened by a tap on its overlay: the
// element's id, its value and error as the harness reads them, and each step kind that
// acts on an element, whose step for this element (with the arguments typed here) is
// copied to the clipboard in the stored tests' JSON form, to paste into a test's steps.
class TestableActionsPage : public QWidget {
    Q_OBJECT
public:
    TestableActionsPage(QString testableId, const TestStepRegistry& registry, QWidget* parent = nullptr);

    const QString& testableId() const { return testableId_; }
    // The step of `kind` on this element: {"id": kind, "values": {"testableId": id, …}}.
    platform::ValueMap stepJson(const QString& kind) const;
    void copyStep(const QString& kind);
    void copyId();

private:
    QString testableId_;
    // The typed arguments other than the element, by kind and key.
    std::map<QString, std::map<QString, QLineEdit*>> arguments_;
    QLabel* status_ = nullptr;
};
