/*
 * Picks a currency from a two-letter country code, with US dollars as the answer for a missing or
 * unlisted code.
 */
#include "app/enum/currency_enum.h"

#include <QStringList>

using namespace Qt::StringLiterals;

CurrencyEnum currencyFromCountryCode(const std::optional<QString>& code) {
    if (!code) return CurrencyEnum::USD;
    // The comparisons below are exact, so the code is put in upper case first: "de" becomes "DE"
    // and gives EUR.
    const QString country = code->toUpper();
    if (country == u"US") return CurrencyEnum::USD;
    if (country == u"GB") return CurrencyEnum::GBP;
    if (country == u"JP") return CurrencyEnum::JPY;
    if (country == u"IN") return CurrencyEnum::INR;
    if (country == u"UA") return CurrencyEnum::UAH;
    if (country == u"ZA") return CurrencyEnum::ZAR;
    // Static, so the list is built once, on the first call that gets this far.
    static const QStringList euroCountries{u"DE"_s, u"FR"_s, u"ES"_s, u"PT"_s, u"IT"_s, u"NL"_s, u"BE"_s,
                                           u"AT"_s, u"IE"_s, u"FI"_s, u"GR"_s, u"LU"_s, u"MT"_s, u"SK"_s,
                                           u"SI"_s, u"EE"_s, u"LV"_s, u"LT"_s, u"CY"_s, u"HR"_s};
    if (euroCountries.contains(country)) return CurrencyEnum::EUR;
    return CurrencyEnum::USD;
}
