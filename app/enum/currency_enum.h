#pragma once

#include "app/enum/enum_support.h"

// The currency of money amounts; stored by name.
enum class CurrencyEnum { USD, EUR, GBP, JPY, INR, UAH, ZAR };

template <>
struct EnumNames<CurrencyEnum> {
    static constexpr std::u16string_view typeName = u"CurrencyEnum";
    static constexpr std::array<std::u16string_view, 7> names{u"USD", u"EUR", u"GBP", u"JPY", u"INR", u"UAH", u"ZAR"};
};
inline QString toString(CurrencyEnum v) { return enumToString(v); }
