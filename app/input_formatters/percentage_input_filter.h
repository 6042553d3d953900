#pragma once

#include "app/input_formatters/percentage_input_formatter.h"

#include <QValidator>

// The text filter of a percentage field: an optional leading minus and digits, kept
// within the formatter's bounds and followed by its suffix ("25%"; a field emptied by
// backspacing shows the suffix alone, one emptied at once stays empty). An edit that would leave anything else, or a
// whole number out of bounds, is refused and the text stays as it was.
class PercentageInputFilter : public QValidator {
    Q_OBJECT
public:
    PercentageInputFilter(QString suffix, int min, int max, QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
    // The text without its suffix ("-" alone and "" are not numbers).
    QString withoutSuffix(const QString& text) const;
    const PercentageInputFormatter& formatter() const { return formatter_; }

private:
    PercentageInputFormatter formatter_;
};
