/*
 * Builds a month's title from its enum name, so JUNE needs the key JUNE on the month_type page.
 */
#include "app/enum/month_type.h"

using namespace Qt::StringLiterals;

LocKey MonthTypeExt::titleKey(MonthType value) { return LocKey(u"month_type"_s, enumName(value)); }
QString MonthTypeExt::title(MonthType value) { return titleKey(value).text(); }

int MonthTypeExt::number(MonthType value) {
    const int index = int(value);
    return index >= 0 && index < int(enumCount<MonthType>()) ? index : -1;
}
