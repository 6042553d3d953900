#pragma once

#include <QWidget>

#include <optional>

class QLabel;

// A small caption over a value, as the cells of the phone cards show it.
class LabeledContainer : public QWidget {
    Q_OBJECT
public:
    LabeledContainer(const QString& label, QWidget* child, QWidget* parent = nullptr);
    QLabel& label() { return *label_; }
    QWidget& child() { return *child_; }

private:
    QLabel* label_ = nullptr;
    QWidget* child_ = nullptr;
};

// The view itself without a label, so no caption space is left; else the view under its caption.
QWidget* wrapLabel(QWidget* view, const std::optional<QString>& label);
