#pragma once

#include <QRegularExpression>
#include <QValidator>

// A text-field filter that admits only text the pattern matches from its start to
// its end; an empty field is allowed while typing.
class PatternInputFilter : public QValidator {
    Q_OBJECT
public:
    explicit PatternInputFilter(QRegularExpression pattern, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;
    const QRegularExpression& pattern() const { return pattern_; }

private:
    QRegularExpression pattern_;
};

class FilteringTextInputFormatterExtension {
public:
    // An optional minus sign and digits.
    static PatternInputFilter* digitsAny(QObject* parent = nullptr);
    // Digits with at most two decimal places.
    static PatternInputFilter* digitWithTwoPlaceDecimal(QObject* parent = nullptr);
};
