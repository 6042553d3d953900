#pragma once

#include "app/utils/enum_support.h"
#include "app/utils/loc_key.h"

#include <optional>

// The device permissions that the device health view reports.
KESTROVA_ENUM(PermissionEnum,
    IOS_LOCATION,
    IOS_FAMILY_CONTROL,
    IOS_NOTIFICATION,
    IOS_BIOMETRIC,
    ANDROID_LOCATION,
    ANDROID_BATTERY_USAGE,
    ANDROID_ADMIN_APP,
    ANDROID_DISPLAY_OVER_OTHER,
    ANDROID_USAGE_ACCESS,
    ANDROID_ACCESSIBILITY,
    ANDROID_NOTIFICATION)

namespace PermissionEnumExtension {
LocKey titleKey(PermissionEnum value);
QString title(PermissionEnum value);
}  // namespace PermissionEnumExtension
