#pragma once

#include "app/enum/enum_support.h"

// The display size of a reward amount.
enum class RewardSizeEnum { SMALL, NORMAL, BIG };

template <>
struct EnumNames<RewardSizeEnum> {
    static constexpr std::u16string_view typeName = u"RewardSizeEnum";
    static constexpr std::array<std::u16string_view, 3> names{u"SMALL", u"NORMAL", u"BIG"};
};
inline QString toString(RewardSizeEnum v) { return enumToString(v); }
