#pragma once

#include "app/utils/enum_support.h"
#include "app/utils/loc_key.h"

#include <optional>

// The state of a goal that a child unlocked; stored by name (matched exactly).
KESTROVA_ENUM(UnlockedGoalStatus, waiting_approval, approved_not_received, rejected, received)

namespace UnlockedGoalStatusExt {
LocKey titleKey(UnlockedGoalStatus value);
QString title(UnlockedGoalStatus value);
// The title shown to the parent.
LocKey parentTitleKey(UnlockedGoalStatus value);
QString parentTitle(UnlockedGoalStatus value);
}  // namespace UnlockedGoalStatusExt

struct UnlockedGoalStatusParser {
    // Only a text equal to a name matches ("Rejected" reads none).
    static std::optional<UnlockedGoalStatus> toUnlockedGoalStatus(const platform::Value& value);
    static std::optional<UnlockedGoalStatus> toUnlockedGoalStatus(const QString& text);
};
