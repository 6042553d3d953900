#pragma once

#include "app/enum/enum_support.h"

// Quick picks of family members for a mode or a device, offered in this order.
enum class RegisteredAvatarsGroup { ALL, CHILDREN, PARENTS, NONE };

template <>
struct EnumNames<RegisteredAvatarsGroup> {
    static constexpr std::u16string_view typeName = u"RegisteredAvatarsGroup";
    static constexpr std::array<std::u16string_view, 4> names{u"ALL", u"CHILDREN", u"PARENTS", u"NONE"};
};
inline QString toString(RegisteredAvatarsGroup v) { return enumToString(v); }
