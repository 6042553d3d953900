/*
 * Holds the picked value between the picker, which reports changes to select(), and the Save
 * action, which closes the dialog with it. select() compares each value with initial_ to decide
 * whether there is a Save action at all.
 */
#include "app/widget/value_picker/value_picker_dialog.h"

using namespace Qt::StringLiterals;

ValuePickerDialog::ValuePickerDialog(Options options, QWidget* parent)
    : BasicDialogHeadless(new ValuePicker({.values = options.values,
                                           .value = options.initialValue.value_or(
                                               options.values.isEmpty() ? QVariant() : options.values.first()),
                                           .onChanged = [this](const QVariant& value) { select(value); },
                                           .label = options.label,
                                           .selectedStyle = options.selectedStyle}),
                          {.title = options.title}, parent),
      initial_(options.initialValue),
      selected_(options.initialValue.value_or(options.values.isEmpty() ? QVariant() : options.values.first())) {
    // The picker went to the base class before this class's members existed, so it is looked up
    // among the children.
    picker_ = findChild<ValuePicker*>();
    picker_->setMaximumHeight(410);
    setFirstField(picker_);
    select(selected_);
}

void ValuePickerDialog::select(const QVariant& value) {
    selected_ = value;
    // With no initial value, whatever is picked can be saved, the preselected first value
    // included.
    const bool changed = !initial_ || value != *initial_;
    if (changed)
        setSaveAction([this]() -> QCoro::Task<bool> {
            closeWith(selected_);
            co_return true;
        });
    else
        setSaveAction(nullptr);
}

void ValuePickerDialog::setInitialValue(const std::optional<QVariant>& value) {
    if (!value || value == initial_) return;
    // Must change before select(), which then finds no difference and removes the Save action.
    // setValue() does not report, so select() is called here.
    initial_ = value;
    if (picker_) picker_->setValue(*value);
    select(*value);
}
