#pragma once

#include "app/input_formatters/percentage_input_formatter.h"

#include <QValidator>

// Turns what is typed into capitals and keeps the cursor and selection where they were.
// A character whose capital is more than one character (German ß) stays as typed, so the
// text never grows and a one-character field keeps what was typed.
class UpperCaseTextFormatter : public QValidator {
    Q_OBJECT
public:
    explicit UpperCaseTextFormatter(QObject* parent = nullptr) : QValidator(parent) {}

    static QString toUpperKeepingLength(const QString& text);
    static TextEditingValue formatEditUpdate(const TextEditingValue& oldValue, const TextEditingValue& newValue);

    // Every text is accepted; it comes back in capitals.
    State validate(QString& input, int& pos) const override;
};
