#pragma once

#include "app/widget/fields/switch_field.h"
#include "app/widget/theme/text_style.h"

#include <QWidget>

class QLabel;

// A switch row: the label (with an optional help icon), an optional description below
// and the switch at the end. A click anywhere on the row toggles like the switch.
class SwitchTextField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool value = false;
        std::function<void(bool)> onChanged;
        QString label;
        std::optional<QString> description;
        std::optional<TextStyle> labelStyle;
        std::optional<QString> tooltip;
        std::optional<QMargins> padding;
        bool disabled = false;
        SwitchField::Guard guard;
    };

    explicit SwitchTextField(Options options, QWidget* parent = nullptr);

    bool value() const { return switch_->value(); }
    void setValue(bool value) { switch_->setValue(value); }
    SwitchField* switchField() const { return switch_; }
    QLabel* descriptionLabel() const { return description_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Options options_;
    SwitchField* switch_ = nullptr;
    QLabel* description_ = nullptr;
};
