#pragma once

#include "app/enum/enum_support.h"

// The health verdict of a device on the parents' device pages.
enum class DeviceHealth { HEALTHY, NEED_FIXING, OFFLINE, NOT_LOGGED_IN, UNTRACKED };

template <>
struct EnumNames<DeviceHealth> {
    static constexpr std::u16string_view typeName = u"DeviceHealth";
    static constexpr std::array<std::u16string_view, 5> names{u"HEALTHY", u"NEED_FIXING", u"OFFLINE", u"NOT_LOGGED_IN",
                                                              u"UNTRACKED"};
};
inline QString toString(DeviceHealth v) { return enumToString(v); }
