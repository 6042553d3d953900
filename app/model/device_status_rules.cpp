// The rules derived from a device record: platform families, last activity and online
// state, the health verdict, the latest session's state, the time-zone checks, the
// permission and extension facts, the version text and the platform picture.
#include "app/model/device.h"

#include "app/extensions/string_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/date_format.h"
#include "app/utils/loc_key.h"
#include "app/utils/relative_time.h"

#include <QTimeZone>

#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;
using platform::Timestamp;

namespace {

// Shared by the online check and both session-status methods, so the displayed text and the enum
// agree on when a session still counts as live.
constexpr qint64 kRecentSeconds = 120;

// A permission the device has not reported counts as refused.
bool granted(const std::optional<bool>& flag) { return flag.value_or(false); }

// "5 minutes ago" in the language's own words, from the largest whole unit.
QString relativePhrase(qint64 secondsAgo, const QString& language) {
    using RelativeTime::Unit;
    // The sign is kept only in this flag; the phrase gets a non-negative amount. Zero counts as
    // past.
    const bool future = secondsAgo < 0;
    const qint64 amount = std::llabs(secondsAgo);
    constexpr qint64 kDay = 86'400;
    // The tests must run from the largest unit down, since the first match wins. Months are 30
    // days and years 365, and the division drops the remainder: 360 days give 12 months, 400 days
    // give 1 year, 13 days give 1 week.
    if (amount >= kDay * 365) return RelativeTime::phrase(amount / (kDay * 365), Unit::Years, future, language);
    if (amount >= kDay * 30) return RelativeTime::phrase(amount / (kDay * 30), Unit::Months, future, language);
    if (amount >= kDay * 7) return RelativeTime::phrase(amount / (kDay * 7), Unit::Weeks, future, language);
    if (amount >= kDay) return RelativeTime::phrase(amount / kDay, Unit::Days, future, language);
    if (amount >= 3600) return RelativeTime::phrase(amount / 3600, Unit::Hours, future, language);
    if (amount >= 60) return RelativeTime::phrase(amount / 60, Unit::Minutes, future, language);
    return RelativeTime::phrase(amount, Unit::Seconds, future, language);
}

}  // namespace

// The match is exact and case-sensitive. Other text, the empty default included, falls through to
// WEB.
PlatformEnum Device::getPlatform() const {
    if (platform == u"darwin") return PlatformEnum::MACOS;
    if (platform == u"ios") return PlatformEnum::IOS;
    if (platform == u"win32") return PlatformEnum::WINDOWS;
    if (platform == u"android") return PlatformEnum::ANDROID;
    if (platform == u"kestrova box") return PlatformEnum::KSBOX;
    return PlatformEnum::WEB;
}

bool Device::isIos() const { return getPlatform() == PlatformEnum::IOS; }
bool Device::isAndroid() const { return getPlatform() == PlatformEnum::ANDROID; }
bool Device::isMacOS() const { return getPlatform() == PlatformEnum::MACOS; }
bool Device::isWindows() const { return getPlatform() == PlatformEnum::WINDOWS; }
bool Device::isKestrovaBox() const { return getPlatform() == PlatformEnum::KSBOX; }
// Web devices and the box are neither mobile nor desktop, so getHealthAt has to treat them
// separately.
bool Device::isMobile() const { return isIos() || isAndroid(); }
bool Device::isDesktop() const { return isWindows() || isMacOS(); }

bool Device::isTrackingOn() const { return enableTimeTracking ? *enableTimeTracking : childDevice; }
bool Device::isBlockingOn() const { return enableAppBlocking ? *enableAppBlocking : childDevice; }
// Unset means on for parents' and children's devices alike, unlike tracking and blocking, which
// fall back to childDevice.
bool Device::isNotificationsOn() const { return enableInAppNotification.value_or(true); }

// Takes the latest of the heartbeat, the desktop run and the session update, whatever the
// platform. With times 1000, 3000 and 2000 the result is 3000; with no source present it is empty.
std::optional<Timestamp> Device::getLastActiveTime() const {
    std::optional<Timestamp> latest;
    const auto consider = [&](const std::optional<Timestamp>& candidate) {
        if (candidate && (!latest || candidate->millisecondsSinceEpoch() > latest->millisecondsSinceEpoch()))
            latest = candidate;
    };
    if (mobileData) consider(mobileData->lastHeartBeatAt);
    if (desktopData) consider(desktopData->lastRunningAt);
    if (lastSessionInfo) consider(lastSessionInfo->updatedAt);
    return latest;
}

bool Device::isOnlineAt(const Timestamp& now) const {
    return TimestampExtensions::isRecent(now, getLastActiveTime(), kRecentSeconds);
}

// The first rule that applies decides, so the order is part of the result. The ignore switch hides
// even an offline device, and a silent phone with tracking off is UNTRACKED, not OFFLINE.
DeviceHealth Device::getHealthAt(const Timestamp& now) const {
    if (ignoreMisconfiguration) return DeviceHealth::HEALTHY;
    if ((isMobile() || isDesktop()) && !isTrackingOn()) return DeviceHealth::UNTRACKED;
    if (!isOnlineAt(now)) return DeviceHealth::OFFLINE;
    if (isMobile()) {
        // Has to precede the dereference of mobileData below. A device without a signed-in account
        // stops here, before its permissions are looked at.
        if (!mobileData || !lastSignedAccountId) return DeviceHealth::NOT_LOGGED_IN;
        const MobileData& m = *mobileData;
        if (isTrackingOn()) {
            // The biometric flag is demanded only from app versions that have the feature; on an
            // older one, a granted location permission is enough.
            if (isIos() && (!granted(m.iosLocationPermission) || (!granted(m.iosBiometricOn) && isBiometricReleased())))
                return DeviceHealth::NEED_FIXING;
            if (isAndroid() && (!granted(m.androidBatteryOptimization) || !granted(m.androidAdminGranted)))
                return DeviceHealth::NEED_FIXING;
        }
        // These permissions matter only for blocking, so a device with blocking off is not marked
        // for lacking them.
        if (isBlockingOn()) {
            if (isIos() && !granted(m.iosFamilyControl)) return DeviceHealth::NEED_FIXING;
            if (isAndroid() && (!granted(m.androidGrantedDrawOnTop) || !granted(m.androidUsageStatsGranted) ||
                                !granted(m.androidAccessibilityGranted)))
                return DeviceHealth::NEED_FIXING;
        }
        if (isNotificationsOn()) {
            if (isIos() && !granted(m.iosNotificationPermission)) return DeviceHealth::NEED_FIXING;
            // Android asks for notification permission at run time only from version 13. A device
            // on 12 is therefore not marked when the flag is missing.
            if (isAndroid() && StringExtensions::isVersionGreaterOrEq(platformVersion, u"13"_s) &&
                !granted(m.androidNotificationPermission))
                return DeviceHealth::NEED_FIXING;
        }
        return DeviceHealth::HEALTHY;
    }
    // Desktops need only their data and a signed-in account; no permissions are checked for them.
    if (isDesktop() && (!desktopData || !lastSignedAccountId)) return DeviceHealth::NOT_LOGGED_IN;
    // Web devices end here: being online is enough for them. Only the box goes on to the checks
    // below.
    if (!isKestrovaBox()) return DeviceHealth::HEALTHY;
    if (!mobileData || !lastSignedAccountId) return DeviceHealth::NOT_LOGGED_IN;
    if (mobileData->payload) {
        // A key that is missing, or whose value does not read as a boolean, counts as not flagged.
        const auto flagged = [&](QStringView key) {
            const platform::Value* value = mobileData->payload->find(key);
            return value && value->asBool().value_or(false);
        };
        if (flagged(u"inputUnplugged") || flagged(u"televisionUnplugged")) return DeviceHealth::NEED_FIXING;
    }
    return DeviceHealth::HEALTHY;
}

// Without a reported app version the answer is false, so getHealthAt does not ask for the
// biometric flag.
bool Device::isBiometricReleased() const {
    return lastAppVersion && StringExtensions::isVersionGreaterOrEq(*lastAppVersion, u"1.39.1+386"_s);
}

// Desktops count as granted without any stored flag, while web devices and the box give false. No
// Android version is considered here, unlike in getHealthAt.
bool Device::isNotificationPermissionGranted() const {
    if (isAndroid()) return mobileData && granted(mobileData->androidNotificationPermission);
    if (isIos()) return mobileData && granted(mobileData->iosNotificationPermission);
    return isDesktop();
}

std::optional<bool> Device::vantorelInstalled() const {
    if (isMobile()) return mobileData ? mobileData->vantorelInstalled : std::nullopt;
    return desktopData ? desktopData->vantorelInstalled : std::nullopt;
}

QString Device::getSessionStatusAt(const Timestamp& now, const QDateTime& localNow, const QString& language) const {
    if (!lastSessionInfo) return u"—"_s;
    // An unfinished session whose updates have stopped is not shown as in use; it falls through to
    // the relative time, like a finished one.
    if (!lastSessionInfo->finished && TimestampExtensions::isRecent(now, lastSessionInfo->updatedAt, kRecentSeconds)) {
        return lastSessionInfo->illegally ? LocKey(u"page_device_view"_s, u"unallowed_use"_s).text()
                                          : LocKey(u"page_device_view"_s, u"in_use"_s).text();
    }
    const QDateTime updated = TimestampExtensions::toDateTime(lastSessionInfo->updatedAt);
    // An update 300 seconds before localNow gives 300 and reads as 5 minutes ago. One later than
    // localNow gives a negative number and is phrased as future.
    return relativePhrase(updated.secsTo(localNow), language);
}

// Uses the same liveness test as getSessionStatusAt. Having no session gives FINISHED_NORMAL here,
// where the text form shows a dash, and an illegal session is reported as such only while live.
SessionStatusEnum Device::getSessionStatusEnumAt(const Timestamp& now) const {
    if (!lastSessionInfo || lastSessionInfo->finished) return SessionStatusEnum::FINISHED_NORMAL;
    if (TimestampExtensions::isRecent(now, lastSessionInfo->updatedAt, kRecentSeconds))
        return lastSessionInfo->illegally ? SessionStatusEnum::LIVE_ILLEGAL : SessionStatusEnum::LIVE;
    return SessionStatusEnum::FINISHED_NORMAL;
}

// Compares the offsets in force at the given instant, not the zone names. Europe/Paris and
// Europe/Berlin do not mismatch, and two zones may agree in winter but differ in summer.
bool Device::hasTimezoneMismatch(const Timestamp& at) const {
    if (!timezone || !systemTimezone) return false;
    const auto own = AppTimeZone::find(*timezone);
    const auto system = AppTimeZone::find(*systemTimezone);
    // A zone name that cannot be resolved gives no mismatch, just as an unset one does.
    if (!own || !system) return false;
    const QDateTime instant = at.toDateTime();
    return own->offsetFromUtc(instant) != system->offsetFromUtc(instant);
}

// Acceptance is tied to one particular system zone: when the device later reports another, the
// names differ and the mismatch needs attention again.
bool Device::isTimezoneMismatchAccepted() const {
    return acceptedSystemTimezone && systemTimezone && *acceptedSystemTimezone == *systemTimezone;
}

bool Device::needsTimezoneAttention(const Timestamp& at) const {
    return !customTimeZone && hasTimezoneMismatch(at) && !isTimezoneMismatchAccepted();
}

DeviceOsImage Device::getOsImage(const std::optional<QColor>& color, const std::optional<double>& height) const {
    // Drawings carry the caller's colour and height unchanged, empty ones included; only the glyph
    // below fills in defaults.
    const auto asset = [&](const QString& path) { return DeviceOsImage{path, std::nullopt, color, height}; };
    switch (getPlatform()) {
    case PlatformEnum::ANDROID: return asset(u"assets/svgs/device/android.svg"_s);
    case PlatformEnum::IOS: return asset(u"assets/svgs/device/iOS.svg"_s);
    case PlatformEnum::MACOS: return asset(u"assets/svgs/device/darwin.svg"_s);
    case PlatformEnum::WINDOWS: return asset(u"assets/svgs/device/win32.svg"_s);
    case PlatformEnum::WEB:
    case PlatformEnum::KSBOX: break;
    }
    constexpr char16_t kDeviceHub = 0xe335;
    return DeviceOsImage{std::nullopt, kDeviceHub, color.value_or(QColor::fromRgba(0xFF008CEA)), height.value_or(18)};
}

// A reported version is returned as stored; only the localised fallback label is lowercased.
QString Device::getAppVersion() const {
    if (lastAppVersion) return *lastAppVersion;
    return LocKey(u"page_device_view"_s, u"label_unknown"_s).text().toLower();
}
