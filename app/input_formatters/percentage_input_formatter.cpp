/*
 * Rebuilds an edited value as bare number plus suffix, or hands back the old value when the number
 * cannot be parsed or leaves the bounds.
 */
#include "app/input_formatters/percentage_input_formatter.h"

TextEditingValue PercentageInputFormatter::formatEditUpdate(const TextEditingValue& oldValue,
                                                            const TextEditingValue& newValue) const {
    QString t = newValue.text;
    if (!suffix.isEmpty()) t.remove(suffix);
    QString digits;
    for (const QChar c : t)
        if (!c.isSpace()) digits.append(c);
    // Empty text and a lone minus skip the bounds check, since neither is a number yet.
    if (!digits.isEmpty() && digits != u"-") {
        bool ok = false;
        const qlonglong number = digits.toLongLong(&ok, 10);
        if (!ok || number < min || number > max) return oldValue;
    }
    TextEditingValue result = newValue;
    result.text = digits + suffix;
    // An empty composing range between number and suffix: "12%" gives 2 and 2.
    result.composingStart = int(digits.size());
    result.composingEnd = int(digits.size());
    return result;
}
