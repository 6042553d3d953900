#include "app/input_formatters/upper_case_text_formatter.h"

QString UpperCaseTextFormatter::toUpperKeepingLength(const QString& text) {
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        // A character outside the basic plane is two UTF-16 units; it is changed whole.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString one = text.mid(i, length);
        const QString upper = one.toUpper();
        result += upper.size() == one.size() ? upper : one;
        i += length;
    }
    return result;
}

TextEditingValue UpperCaseTextFormatter::formatEditUpdate(const TextEditingValue&, const TextEditingValue& newValue) {
    TextEditingValue result = newValue;
    result.text = toUpperKeepingLength(newValue.text);
    return result;
}

QValidator::State UpperCaseTextFormatter::validate(QString& input, int&) const {
    input = toUpperKeepingLength(input);
    return Acceptable;
}
