#pragma once

#include "app/utils/enum_support.h"
#include "app/utils/loc_key.h"

#include <optional>

// The state of an activity for a child. Stored as its English text, which is also
// its title key on the page "activity_status".
KESTROVA_ENUM(ActivityStatusEnum, rejected, due, in_progress, nearly_done, done, approval_required, approved)

namespace ActivityStatusEnumExt {
LocKey titleKey(ActivityStatusEnum value);
QString title(ActivityStatusEnum value);
// The stored form: the English text ("In progress").
QString storedForm(ActivityStatusEnum value);
}  // namespace ActivityStatusEnumExt

struct ActivityStatusParser {
    // Compares the English texts case-insensitively ("in progress" reads in_progress).
    static std::optional<ActivityStatusEnum> toActivityStatusEnum(QStringView text);
};
