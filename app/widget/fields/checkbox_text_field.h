/*
 * Wraps a CheckboxField and a label, reading and writing the value straight through the box.
 */
#pragma once

#include "app/widget/fields/checkbox_field.h"
#include "app/widget/theme/text_style.h"

#include <QWidget>

class QLabel;

// A check box row: the box, then its label; a click anywhere on the row toggles it.
class CheckboxTextField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool value = false;
        std::function<void(bool)> onChanged;
        QString label;
        std::optional<TextStyle> labelStyle;
        std::optional<QColor> activeColor;
        std::optional<QColor> checkColor;
        std::optional<QColor> borderColor;
    };

    explicit CheckboxTextField(Options options, QWidget* parent = nullptr);

    bool value() const { return checkbox_->value(); }
    // Does not run onChanged, which follows only the user's toggles.
    void setValue(bool value) { checkbox_->setValue(value); }
    CheckboxField* checkbox() const { return checkbox_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // options_.value is only the starting value; later changes live in checkbox_.
    Options options_;
    // Has this widget as its Qt parent, which deletes it.
    CheckboxField* checkbox_ = nullptr;
};
