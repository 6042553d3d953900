/*
 * Judges a field's text by comparing the pattern's first match with the whole input; the two
 * factories supply the patterns.
 */
#include "app/input_formatters/filtering_text_input_formatter_extension.h"

using namespace Qt::StringLiterals;

PatternInputFilter::PatternInputFilter(QRegularExpression pattern, QObject* parent)
    : QValidator(parent), pattern_(std::move(pattern)) {}

QValidator::State PatternInputFilter::validate(QString& input, int&) const {
    const auto match = pattern_.match(input);
    // The length check matters for a pattern without an end anchor: in "1.234" the decimal one
    // matches just "1.23", 4 of 5 characters, so the text is refused.
    if (match.hasMatch() && match.capturedStart() == 0 && match.capturedLength() == input.length()) return Acceptable;
    return input.isEmpty() ? Intermediate : Invalid;
}

PatternInputFilter* FilteringTextInputFormatterExtension::digitsAny(QObject* parent) {
    return new PatternInputFilter(QRegularExpression(u"^-?([0-9]+)?$"_s), parent);
}

PatternInputFilter* FilteringTextInputFormatterExtension::digitWithTwoPlaceDecimal(QObject* parent) {
    return new PatternInputFilter(QRegularExpression(uR"(^\d+\.?\d{0,2})"_s), parent);
}
