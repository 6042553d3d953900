/*
 * Sets up a plain line edit from its options once, at construction, and registers it under a test
 * id. The options are not kept, so later changes go through QLineEdit's own setters.
 */
#include "app/widget/fields/text_form_field_t.h"

#include "app/widget/testable/testable_wrapper.h"

TextFormFieldT::TextFormFieldT(Options options, QWidget* parent) : QLineEdit(parent) {
    if (options.initialValue) setText(*options.initialValue);
    if (options.hint) setPlaceholderText(*options.hint);
    // Falls back from the explicit name to the hint, then to an empty name.
    setAccessibleName(options.accessibleName.value_or(options.hint.value_or(QString())));
    setInputMethodHints(options.inputMethodHints);
    setReadOnly(options.readOnly);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (options.style) {
        setFont(options.style->font(font()));
        if (options.style->color) {
            QPalette palette = this->palette();
            palette.setColor(QPalette::Text, *options.style->color);
            setPalette(palette);
        }
    }
    // The hooks capture the widget, so a test reads the text as it is at that moment.
    TestableWrapper::wrapTestable(
        this, options.id,
        {.findValue = [this] { return text(); }, .onSetValue = [this](const QString& value) { setText(value); }});
}
