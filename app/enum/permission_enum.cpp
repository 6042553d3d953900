/*
 * Maps each device permission to its text on the device page; title resolves that key to the text
 * itself, so both follow the one switch.
 */
#include "app/enum/permission_enum.h"

using namespace Qt::StringLiterals;

LocKey PermissionEnumExtension::titleKey(PermissionEnum value) {
    const QString page = u"device"_s;
    // There is no default case, so a compiler can warn when a new permission has no key here.
    switch (value) {
    case PermissionEnum::IOS_LOCATION: return LocKey(page, u"permission_location"_s);
    case PermissionEnum::IOS_FAMILY_CONTROL: return LocKey(page, u"permission_family_control"_s);
    case PermissionEnum::IOS_NOTIFICATION: return LocKey(page, u"permission_notifications"_s);
    case PermissionEnum::IOS_BIOMETRIC: return LocKey(page, u"permission_ios_biometric"_s);
    // Shares its key with IOS_LOCATION, as the two notification permissions share theirs, so a
    // changed text shows on both platforms.
    case PermissionEnum::ANDROID_LOCATION: return LocKey(page, u"permission_location"_s);
    case PermissionEnum::ANDROID_BATTERY_USAGE: return LocKey(page, u"permission_battery_usage"_s);
    case PermissionEnum::ANDROID_ADMIN_APP: return LocKey(page, u"permission_admin_app"_s);
    case PermissionEnum::ANDROID_DISPLAY_OVER_OTHER: return LocKey(page, u"permission_display_over_other"_s);
    case PermissionEnum::ANDROID_USAGE_ACCESS: return LocKey(page, u"permission_usage_access"_s);
    case PermissionEnum::ANDROID_ACCESSIBILITY: return LocKey(page, u"permission_accessibility_access"_s);
    case PermissionEnum::ANDROID_NOTIFICATION: return LocKey(page, u"permission_notifications"_s);
    }
    // Reached only by a number outside the enum, which gets an empty key.
    return {};
}

QString PermissionEnumExtension::title(PermissionEnum value) { return titleKey(value).text(); }
