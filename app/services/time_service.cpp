/*
 * Supplies the application's time as the device clock plus a stored correction in seconds, and
 * keeps the time zone it is shown in. The day helpers all start from dateTimeNow(), so they share
 * that correction. setTimeZone() stores a new zone and offset and puts the zone in force;
 * restoreCachedTimeZone() puts a stored zone back without a new value being supplied.
 */
#include "app/services/time_service.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/log_service.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/device_clock.h"

#include <cmath>

using namespace Qt::StringLiterals;
using platform::Timestamp;

namespace {

QString unknownZoneError(const QString& name) { return u"Location with the name \""_s + name + u"\" doesn't exist"_s; }

}  // namespace

TimeService::TimeService(AppSharedPreferences& preferences) : preferences_(preferences) {}

qint64 TimeService::CorrectedClock::nowMicros() const {
    // The stored offset is in seconds, the clock in microseconds: an offset of 2 adds 2,000,000.
    return DeviceClock::nowMicros() + preferences_.getCorrectionTimeOffset() * 1'000'000;
}

Timestamp TimeService::now() {
    // Read anew on each call, so a changed offset shows in the next reading.
    const qint64 offset = AppSharedPreferences::instance().getCorrectionTimeOffset();
    return Timestamp::fromMillisecondsSinceEpoch(DeviceClock::nowMillis() + offset * 1000);
}

QDateTime TimeService::dateTimeNow() { return TimestampExtensions::toDateTime(now()); }

QDateTime TimeService::nowAtDayStart() { return AppTimeZone::at(dateTimeNow().date(), QTime(0, 0)); }

QDateTime TimeService::nowAtDayEnd() { return AppTimeZone::at(dateTimeNow().date(), QTime(23, 59, 59)); }

qint64 TimeService::nowAsDaySeconds() { return TZDateTimeExtensions::toDaySeconds(dateTimeNow()); }

QString TimeService::getWeekDayName() {
    static const QStringList names{u"mon"_s, u"tue"_s, u"wed"_s, u"thu"_s, u"fri"_s, u"sat"_s, u"sun"_s};
    // Qt counts Monday as 1 and Sunday as 7, hence the minus one. An invalid date has day 0, and
    // value() then gives an empty string.
    return names.value(dateTimeNow().date().dayOfWeek() - 1);
}

platform::Expected<QDateTime> TimeService::parseToDateTime(const QString& date) {
    const QDate day = QDate::fromString(date, u"dd-MM-yyyy"_s);
    // A malformed or impossible date, such as 31-02-2024, comes back as an error value; nothing is
    // thrown here.
    if (!day.isValid()) return platform::Error{u"FormatException"_s, u"Trying to read dd-MM-yyyy from "_s + date};
    return AppTimeZone::at(day, QTime(0, 0));
}

// A missing date counts as 0 days ago, the same as today.
qint64 TimeService::daysAgo(const std::optional<QDateTime>& dateTime) {
    return dateTime ? TZDateTimeExtensions::daysFrom(dateTimeNow(), *dateTime) : 0;
}

// Both a missing and an unknown zone name give no text, but only the unknown one is logged.
std::optional<QString> TimeService::getFamilyLocalTime(const QDateTime& dateTime, const std::optional<QString>& zoneName) {
    if (!zoneName) return std::nullopt;
    const auto zone = AppTimeZone::find(*zoneName);
    if (!zone) {
        LogService::instance().error(u"Error getting family local time: "_s + unknownZoneError(*zoneName));
        return std::nullopt;
    }
    return TZDateTimeExtensions::toFriendlyTime(dateTime.toTimeZone(*zone));
}

QCoro::Task<void> TimeService::setTimeZone(std::optional<QString> zoneName, qint64 offsetSeconds) {
    if (zoneName != preferences_.getCorrectionTimeZone()) {
        LogService::instance().info(u"TimeZone changed: New TimeZone: "_s + zoneName.value_or(u"null"_s));
        preferences_.setCorrectionTimeZone(zoneName);
    }
    if (offsetSeconds != preferences_.getCorrectionTimeOffset()) {
        LogService::instance().info(u"Time offset changed: New offset: "_s + QString::number(offsetSeconds));
        preferences_.setCorrectionTimeOffset(offsetSeconds);
    }
    // Applied even when the stored name did not change. A missing name leaves the zone in force as
    // it is, and an unknown one is logged but not applied.
    if (zoneName) {
        if (const auto zone = AppTimeZone::find(*zoneName))
            AppTimeZone::set(*zone);
        else
            LogService::instance().error(u"Invalid timezone from server: "_s + *zoneName + u' ' + unknownZoneError(*zoneName));
    }
    co_return;
}

void TimeService::restoreCachedTimeZone(AppSharedPreferences& preferences) {
    const std::optional<QString> cached = preferences.getCorrectionTimeZone();
    if (!cached) return;
    if (const auto zone = AppTimeZone::find(*cached)) {
        AppTimeZone::set(*zone);
        return;
    }
    LogService::instance().warnN(u"Invalid cached timezone: "_s + *cached +
                                 u", clearing cache and using default timezone "_s + unknownZoneError(*cached));
    // Forgetting the unknown name lets the next restore return early instead of warning again.
    preferences.setCorrectionTimeZone(std::nullopt);
}
