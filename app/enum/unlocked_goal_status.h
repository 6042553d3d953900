#pragma once

#include "app/enum/enum_support.h"
#include "app/utils/loc_key.h"

#include <optional>

// The state of a goal that a child unlocked; stored by name (matched exactly).
enum class UnlockedGoalStatus { waiting_approval, approved_not_received, rejected, received };

template <>
struct EnumNames<UnlockedGoalStatus> {
    static constexpr std::u16string_view typeName = u"UnlockedGoalStatus";
    static constexpr std::array<std::u16string_view, 4> names{u"waiting_approval", u"approved_not_received", u"rejected", u"received"};
};
inline QString toString(UnlockedGoalStatus v) { return enumToString(v); }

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
