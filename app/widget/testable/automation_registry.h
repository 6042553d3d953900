#pragma once

#include "app/widget/testable/testable_wrapper.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

// The controls the in-app UI-test harness can find and drive by their element id:
// filled by `TestableWrapper` while automation is on; a destroyed control drops out.
class AutomationRegistry {
public:
    struct Element {
        QString id;
        QPointer<QWidget> widget;
        TestableWrapper::Options options;
    };

    static void add(const QString& id, QWidget* widget, const TestableWrapper::Options& options);
    // The living control of that id, or null: the last marked one that shows (side-by-side
    // forms share ids, one shown at a time), else the last marked one.
    static QWidget* find(const QString& id);
    // The harness's value of the control: its reader's, else the text of a markdown text,
    // label or button, or the tool tip; "" on any failure.
    static QString value(const QString& id);
    // Hands `value` to the control's setter; nothing when it has none.
    static void setValue(const QString& id, const QString& value);
    // The control's error text from its reader; "" without one or on any failure.
    static QString error(const QString& id);
    // Told of every control added from now on (the harness draws its overlays over them);
    // an empty function stops it.
    static void setOnAdded(std::function<void(const QString& id, QWidget* widget)> onAdded);
    static std::vector<QString> ids();
    static void clear();
};
