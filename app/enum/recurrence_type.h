#pragma once

#include "app/enum/enum_support.h"
#include "app/utils/loc_key.h"

#include <optional>

// How a schedule repeats; stored by name.
enum class RecurrenceType { ONE_OFF, DAILY, WEEKEND, WEEKDAYS, WEEKLY, MONTHLY, ANNUALLY, NONE };

template <>
struct EnumNames<RecurrenceType> {
    static constexpr std::u16string_view typeName = u"RecurrenceType";
    static constexpr std::array<std::u16string_view, 8> names{u"ONE_OFF", u"DAILY", u"WEEKEND", u"WEEKDAYS", u"WEEKLY", u"MONTHLY", u"ANNUALLY", u"NONE"};
};
inline QString toString(RecurrenceType v) { return enumToString(v); }

namespace RecurrenceTypeExt {
LocKey titleKey(RecurrenceType value);
QString title(RecurrenceType value);
}  // namespace RecurrenceTypeExt

struct RecurrenceTypeParser {
    static std::optional<RecurrenceType> toRecurrenceTypeEnum(QStringView text);
};
