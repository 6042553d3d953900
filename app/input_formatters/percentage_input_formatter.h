#pragma once

#include <QString>

// The state of a text field: its text, the selection and the composing range (-1
// when there is none).
struct TextEditingValue {
    QString text;
    int selectionBase = -1;
    int selectionExtent = -1;
    int composingStart = -1;
    int composingEnd = -1;

    friend bool operator==(const TextEditingValue&, const TextEditingValue&) = default;
};

// Keeps a whole number within limits followed by a fixed suffix ("12%").
class PercentageInputFormatter {
public:
    PercentageInputFormatter(QString suffix, int min, int max) : suffix(std::move(suffix)), min(min), max(max) {}

    // The field value to show after an edit; a refused edit gives the old value.
    TextEditingValue formatEditUpdate(const TextEditingValue& oldValue, const TextEditingValue& newValue) const;

    QString suffix;
    int min;
    int max;
};
