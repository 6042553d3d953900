#pragma once

#include "app/enum/enum_support.h"
#include "app/utils/loc_key.h"

#include <optional>

// The months in calendar order.
enum class MonthType { JANUARY, FEBRUARY, MARCH, APRIL, MAY, JUNE, JULY, AUGUST, SEPTEMBER, OCTOBER, NOVEMBER, DECEMBER };

template <>
struct EnumNames<MonthType> {
    static constexpr std::u16string_view typeName = u"MonthType";
    static constexpr std::array<std::u16string_view, 12> names{u"JANUARY", u"FEBRUARY", u"MARCH", u"APRIL", u"MAY", u"JUNE", u"JULY", u"AUGUST", u"SEPTEMBER", u"OCTOBER", u"NOVEMBER", u"DECEMBER"};
};
inline QString toString(MonthType v) { return enumToString(v); }

namespace MonthTypeExt {
LocKey titleKey(MonthType value);
QString title(MonthType value);
// The position from 0 (JANUARY is 0), -1 for a value outside the list.
int number(MonthType value);
}  // namespace MonthTypeExt
