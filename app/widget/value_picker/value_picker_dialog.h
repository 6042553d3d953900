#pragma once

#include "app/widget/dialogs/basic_dialog_headless.h"
#include "app/widget/value_picker/value_picker.h"

#include <QPointer>

// A dialog around a `ValuePicker`: Cancel closes it with no value; Save, shown only
// while the picked value differs from the initial one, closes it with the picked value.
class ValuePickerDialog : public BasicDialogHeadless {
    Q_OBJECT
public:
    struct Options {
        QVariantList values;
        std::optional<QVariant> initialValue;
        QString title;
        std::function<QString(const QVariant&)> label;
        std::optional<TextStyle> selectedStyle;
    };

    explicit ValuePickerDialog(Options options, QWidget* parent = nullptr);

    const QVariant& selectedValue() const { return selected_; }
    ValuePicker* picker() const { return picker_; }
    // Rebuilt with another initial value: the picked value takes it.
    void setInitialValue(const std::optional<QVariant>& value);

private:
    void select(const QVariant& value);

    std::optional<QVariant> initial_;
    QVariant selected_;
    // Cleared by Qt when the picker goes: a dialog's children are destroyed after its own
    // members, where a handler of the picker's `destroyed` would write into a dead dialog.
    QPointer<ValuePicker> picker_;
};
