#pragma once

#include "app/enum/enum_support.h"
#include "app/utils/loc_key.h"

#include <optional>

// The device permissions that the device health view reports.
enum class PermissionEnum { IOS_LOCATION, IOS_FAMILY_CONTROL, IOS_NOTIFICATION, IOS_BIOMETRIC, ANDROID_LOCATION, ANDROID_BATTERY_USAGE, ANDROID_ADMIN_APP, ANDROID_DISPLAY_OVER_OTHER, ANDROID_USAGE_ACCESS, ANDROID_ACCESSIBILITY, ANDROID_NOTIFICATION };

template <>
struct EnumNames<PermissionEnum> {
    static constexpr std::u16string_view typeName = u"PermissionEnum";
    static constexpr std::array<std::u16string_view, 11> names{u"IOS_LOCATION", u"IOS_FAMILY_CONTROL", u"IOS_NOTIFICATION", u"IOS_BIOMETRIC", u"ANDROID_LOCATION", u"ANDROID_BATTERY_USAGE", u"ANDROID_ADMIN_APP", u"ANDROID_DISPLAY_OVER_OTHER", u"ANDROID_USAGE_ACCESS", u"ANDROID_ACCESSIBILITY", u"ANDROID_NOTIFICATION"};
};
inline QString toString(PermissionEnum v) { return enumToString(v); }

namespace PermissionEnumExtension {
LocKey titleKey(PermissionEnum value);
QString title(PermissionEnum value);
}  // namespace PermissionEnumExtension
