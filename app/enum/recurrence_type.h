#pragma once

#include "app/utils/enum_support.h"
#include "app/utils/loc_key.h"

#include <optional>

// How a schedule repeats; stored by name.
KESTROVA_ENUM(RecurrenceType, ONE_OFF, DAILY, WEEKEND, WEEKDAYS, WEEKLY, MONTHLY, ANNUALLY, NONE)

namespace RecurrenceTypeExt {
LocKey titleKey(RecurrenceType value);
QString title(RecurrenceType value);
}  // namespace RecurrenceTypeExt

struct RecurrenceTypeParser {
    static std::optional<RecurrenceType> toRecurrenceTypeEnum(QStringView text);
};
