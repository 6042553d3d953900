/*
 * Capitalises text in two ways: one builds a fresh field value from an edited one, the other
 * rewrites the validator's input in place and refuses nothing.
 */
#include "app/input_formatters/upper_case_text_formatter.h"

#include <algorithm>

TextEditingValue UpperCaseTextFormatter::formatEditUpdate(const TextEditingValue&, const TextEditingValue& newValue) {
    TextEditingValue result;
    result.text = newValue.text.toUpper();
    // A negative offset stays as it is, since -1 marks no selection; others are capped at the new
    // length.
    const auto within = [&result](int offset) { return offset < 0 ? offset : std::min(offset, int(result.text.size())); };
    result.selectionBase = within(newValue.selectionBase);
    result.selectionExtent = within(newValue.selectionExtent);
    return result;
}

QValidator::State UpperCaseTextFormatter::validate(QString& input, int& pos) const {
    input = input.toUpper();
    pos = std::clamp(pos, 0, int(input.size()));
    return Acceptable;
}
