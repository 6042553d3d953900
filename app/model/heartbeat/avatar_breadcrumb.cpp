/*
 * Reads location stays and answers how they relate in time and space. Merging builds on the other
 * methods: overlapsWith rules out shared time, timeGapTo measures the pause, and distanceTo is
 * held against an allowance that grows with that pause. Times are compared in milliseconds since
 * the epoch, so time zones matter only for the date-times of getTiming.
 */
#include "app/model/heartbeat/avatar_breadcrumb.h"

#include "app/extensions/timestamp_extensions.h"
#include "app/model/record_fields.h"
#include "app/model/record_log.h"
#include "app/utils/parsing_utils.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

std::optional<AvatarBreadcrumb> AvatarBreadcrumb::fromDocumentSnapshot(const QString& id, const ValueMap& map,
                                                                       RecordLog& log) {
    // Both times are checked before the try block, so a stay without them is dropped without a log
    // entry, while a failure in the fields below is logged.
    const auto startAt = map.value(u"startAt").asTimestamp();
    const auto lastRecordedAt = map.value(u"lastRecordedAt").asTimestamp();
    if (!startAt || !lastRecordedAt) return std::nullopt;
    try {
        AvatarBreadcrumb crumb;
        crumb.id = id;
        crumb.avatarId = ParsingUtils::parseString(map, u"avatarId", QString());
        crumb.deviceId = ParsingUtils::parseString(map, u"deviceId", QString());
        crumb.lat = ParsingUtils::parseDouble(map, u"lat", 0);
        crumb.lon = ParsingUtils::parseDouble(map, u"lon", 0);
        crumb.accuracy = ParsingUtils::parseDouble(map, u"accuracy", 999);
        crumb.startAt = *startAt;
        crumb.lastRecordedAt = *lastRecordedAt;
        return crumb;
    } catch (const RecordFormatError& error) {
        log.readFailure(u"AvatarBreadcrumb"_s, error.message());
        return std::nullopt;
    }
}

AvatarBreadcrumb AvatarBreadcrumb::copyWith(std::optional<platform::Timestamp> newLastRecordedAt) const {
    AvatarBreadcrumb copy = *this;
    if (newLastRecordedAt) copy.lastRecordedAt = *newLastRecordedAt;
    return copy;
}

std::pair<double, double> AvatarBreadcrumb::latLng() const {
    const double latitude = std::clamp(lat, -90.0, 90.0);
    double longitude = lon;
    // A longitude already in range is returned untouched, free of rounding. Otherwise 190 becomes
    // 370, leaves 10 and gives -170; -190 leaves -10, is lifted to 350 and gives 170.
    if (!(longitude >= -180 && longitude < 180)) {
        double wrapped = std::fmod(longitude + 180, 360.0);
        if (wrapped < 0) wrapped += 360;
        longitude = wrapped - 180;
    }
    return {latitude, longitude};
}

double AvatarBreadcrumb::distanceTo(const std::pair<double, double>& point) const {
    constexpr double toRadians = std::numbers::pi / 180;
    const double lat1 = lat * toRadians;
    const double lat2 = point.first * toRadians;
    const double dLat = lat2 - lat1;
    // The difference needs no wrapping, because the squared sine of its half repeats every 360
    // degrees: 179 to -179 counts as 2 degrees.
    const double dLon = (point.second - lon) * toRadians;
    const double a = std::pow(std::sin(dLat / 2), 2) + std::cos(lat1) * std::cos(lat2) * std::pow(std::sin(dLon / 2), 2);
    // The factor is the Earth's diameter in metres, which takes in the formula's doubling of the
    // radius.
    return std::atan2(std::sqrt(a), std::sqrt(1 - a)) * 12'742'000;
}

Tuple3<QDateTime, QDateTime, std::chrono::milliseconds> AvatarBreadcrumb::getTiming() const {
    const QDateTime start = TimestampExtensions::toDateTime(startAt);
    const QDateTime last = TimestampExtensions::toDateTime(lastRecordedAt);
    return {start, last, std::chrono::milliseconds(lastRecordedAt.millisecondsSinceEpoch() - startAt.millisecondsSinceEpoch())};
}

// A negative result puts this stay first, so an ascending sort lists the newest at the front.
int AvatarBreadcrumb::compareByTimeTo(const AvatarBreadcrumb& other) const {
    const qint64 last = lastRecordedAt.millisecondsSinceEpoch();
    const qint64 otherLast = other.lastRecordedAt.millisecondsSinceEpoch();
    if (last != otherLast) return last > otherLast ? -1 : 1;
    const qint64 start = startAt.millisecondsSinceEpoch();
    const qint64 otherStart = other.startAt.millisecondsSinceEpoch();
    if (start != otherStart) return start > otherStart ? -1 : 1;
    return 0;
}

// The comparisons are strict: spans that only touch do not overlap and have a gap of 0.
bool AvatarBreadcrumb::overlapsWith(const AvatarBreadcrumb& other) const {
    return startAt.millisecondsSinceEpoch() < other.lastRecordedAt.millisecondsSinceEpoch() &&
           other.startAt.millisecondsSinceEpoch() < lastRecordedAt.millisecondsSinceEpoch();
}

std::optional<std::chrono::milliseconds> AvatarBreadcrumb::timeGapTo(const AvatarBreadcrumb& other) const {
    if (overlapsWith(other)) return std::nullopt;
    // Only the difference taken in the right order is the gap. For spans 10 to 20 and 25 to 30 the
    // two are -20 and 5, so the larger one counts.
    const qint64 gap = std::max(startAt.millisecondsSinceEpoch() - other.lastRecordedAt.millisecondsSinceEpoch(),
                                other.startAt.millisecondsSinceEpoch() - lastRecordedAt.millisecondsSinceEpoch());
    if (gap < 0) return std::nullopt;
    return std::chrono::milliseconds(gap);
}

bool AvatarBreadcrumb::canMergeWith(const AvatarBreadcrumb& other) const {
    const auto gap = timeGapTo(other);
    if (!gap) return false;
    // Part seconds are dropped: a gap of 2500 ms counts as 2 seconds and allows 60 m, while 400 ms
    // is raised to 1 second and allows 30 m.
    const qint64 seconds = std::max<qint64>(1, gap->count() / 1000);
    return distanceTo(other.latLng()) <= 30.0 * double(seconds);
}
