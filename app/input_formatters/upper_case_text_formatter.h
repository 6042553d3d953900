#pragma once

#include "app/input_formatters/percentage_input_formatter.h"

#include <QValidator>

// Turns what is typed into capitals and keeps the cursor and selection where they were.
// A character whose capital is longer (German ß becomes "SS") lengthens the text; the
// selection is kept within the new text.
class UpperCaseTextFormatter : public QValidator {
    Q_OBJECT
public:
    explicit UpperCaseTextFormatter(QObject* parent = nullptr) : QValidator(parent) {}

    // The new value in capitals; the old one is not needed. The composing range is
    // dropped, since the characters it covered may have changed.
    static TextEditingValue formatEditUpdate(const TextEditingValue& oldValue, const TextEditingValue& newValue);

    // Every text is accepted; it comes back in capitals.
    State validate(QString& input, int& pos) const override;
};
