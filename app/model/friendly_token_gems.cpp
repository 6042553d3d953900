/*
 * Formats token, gem and money amounts as short texts. The two formatters follow different rules:
 * points are cut and look for their suffix from the largest step down, while money is rounded and
 * walks the steps upwards. Keep those loop orders, since each loop relies on its own.
 */
#include "app/model/friendly_token_gems.h"

#include "platform/value/value.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace FriendlyTokenGems {

namespace {

// The quotient cut to one decimal, a zero decimal dropped: 1.56 → "1.5", 2.0 → "2".
QString shortened(double value) {
    // Beyond what tenths can count in 64 bits only the whole part is meaningful.
    if (std::abs(value) >= 9e17) return QString::number(std::trunc(value), 'f', 0);
    // Values here stay below 9e17, so ten times that still fits in 64 bits. Working on the
    // magnitude keeps the remainder positive: -1.5 gives 15 tenths, then "-", "1" and ".5".
    const qint64 tenths = qint64(std::trunc(std::abs(value) * 10));
    QString text = value < 0 ? u"-"_s : QString();
    text += QString::number(tenths / 10);
    if (tenths % 10 != 0) text += u"."_s + QString::number(tenths % 10);
    return text;
}

}  // namespace

QString toFriendlyPoints(double amount, bool bigNumberDecimal) {
    // A stored "NaN" or "Infinity" reads as such; it has no whole part to floor or cut.
    if (!std::isfinite(amount)) return platform::doubleToString(amount);
    const double magnitude = std::abs(amount);
    // With bigNumberDecimal even large amounts skip the suffixes: 1500.5 stays "1500.5". Zero is
    // left to the floor at the end.
    if (bigNumberDecimal || (magnitude > 0 && magnitude < 10)) {
        const bool whole = amount == std::trunc(amount);
        return QString::number(amount, 'f', whole ? 0 : 1);
    }
    static constexpr struct {
        double threshold;
        char16_t suffix;
    } steps[] = {{1e18, u'E'}, {1e15, u'P'}, {1e12, u'T'}, {1e9, u'B'}, {1e6, u'M'}, {1e3, u'K'}};
    // The first step reached wins, so the largest must come first: 1,560,000 stops at 1e6 and
    // gives "1.5M".
    for (const auto& step : steps)
        if (magnitude >= step.threshold) return shortened(amount / step.threshold) + QChar(step.suffix);
    // Below 1000 here, so the cast cannot overflow.
    return QString::number(qint64(std::floor(amount)));
}

QString currencySymbol(CurrencyEnum currency) {
    switch (currency) {
    case CurrencyEnum::USD: return u"$"_s;
    case CurrencyEnum::EUR: return u"€"_s;
    case CurrencyEnum::GBP: return u"£"_s;
    case CurrencyEnum::JPY: return u"¥"_s;
    case CurrencyEnum::INR: return u"₹"_s;
    case CurrencyEnum::UAH: return u"₴"_s;
    case CurrencyEnum::ZAR: return u"R"_s;
    }
    return u"$"_s;
}

QString toFriendlyMoneyPoints(double amount, std::optional<CurrencyEnum> currency) {
    const double magnitude = std::abs(amount);
    QString text = QString::number(magnitude, 'f', magnitude >= 10 ? 0 : 2);
    static constexpr struct {
        double threshold;
        char16_t suffix;
    } steps[] = {{1e3, u'K'}, {1e6, u'M'}, {1e9, u'B'}, {1e12, u'T'}, {1e15, u'P'}, {1e18, u'E'}};
    // There is no early exit: each larger step reached overwrites the text, so 2,500,000 becomes
    // "2500.0K" and then "2.5M".
    for (const auto& step : steps)
        if (magnitude >= step.threshold) text = QString::number(magnitude / step.threshold, 'f', 1) + QChar(step.suffix);
    const QString symbol = currencySymbol(currency.value_or(CurrencyEnum::USD));
    // The text was built from the magnitude, so the sign is added here, before the symbol:
    // "-$5.00".
    return amount >= 0 ? QString(symbol + text) : QString(u"-"_s + symbol + text);
}

}  // namespace FriendlyTokenGems
