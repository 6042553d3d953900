#include "app/input_formatters/percentage_input_filter.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

PercentageInputFilter::PercentageInputFilter(QString suffix, int min, int max, QObject* parent)
    : QValidator(parent), formatter_(std::move(suffix), min, max) {}

QString PercentageInputFilter::withoutSuffix(const QString& text) const {
    QString number = text;
    if (!formatter_.suffix.isEmpty()) {
        const qsizetype at = number.indexOf(formatter_.suffix);
        if (at >= 0) number.remove(at, formatter_.suffix.size());
    }
    return number;
}

QValidator::State PercentageInputFilter::validate(QString& input, int& pos) const {
    // An empty field stays empty, so its hint shows; emptied by backspacing, the suffix stays.
    if (input.isEmpty()) return Acceptable;
    // A character typed behind the suffix joins the number, so typing at the end works.
    const QString number = withoutSuffix(input);
    static const QRegularExpression signedDigits(u"^-?[0-9]*$"_s);
    if (!signedDigits.match(number).hasMatch()) return Invalid;
    // The formatter gives the old value back for a number out of bounds.
    const TextEditingValue refused{.text = u"\n"_s};
    const TextEditingValue kept = formatter_.formatEditUpdate(refused, {.text = number});
    if (kept == refused) return Invalid;
    input = kept.text;
    pos = std::clamp(pos, 0, int(number.size()));
    return Acceptable;
}
