/*
 * Shifts and compares instants purely by their millisecond counts since the epoch, so those
 * results do not depend on a time zone. The day start does: it goes through toDateTime into the
 * app time zone, is cut there and turned back into an instant.
 */
#include "app/extensions/timestamp_extensions.h"

#include "app/extensions/date_time_extensions.h"
#include "app/utils/app_time_zone.h"

using platform::Timestamp;

namespace TimestampExtensions {

QDateTime toDateTime(const Timestamp& t) { return AppTimeZone::fromMillis(t.millisecondsSinceEpoch()); }

Timestamp add(const Timestamp& t, std::chrono::microseconds duration) {
    // The cast cuts toward zero, so a part below a millisecond is lost: 1,500 µs adds 1 ms and 999
    // µs adds nothing.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    return Timestamp::fromMillisecondsSinceEpoch(t.millisecondsSinceEpoch() + ms);
}

Timestamp subtract(const Timestamp& t, std::chrono::microseconds duration) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    return Timestamp::fromMillisecondsSinceEpoch(t.millisecondsSinceEpoch() - ms);
}

bool isBefore(const Timestamp& t, const Timestamp& other) {
    return t.millisecondsSinceEpoch() < other.millisecondsSinceEpoch();
}

bool isAfter(const Timestamp& t, const Timestamp& other) {
    return t.millisecondsSinceEpoch() > other.millisecondsSinceEpoch();
}

bool isRecent(const Timestamp& t, const std::optional<Timestamp>& other, qint64 secondsThreshold) {
    if (!other) return false;
    // The distance ignores order, so a later other counts too; with a threshold of 120, 119,999 ms
    // apart is recent and 120,000 ms is not.
    const double seconds = std::abs(double(t.millisecondsSinceEpoch() - other->millisecondsSinceEpoch())) / 1000.0;
    return seconds < double(secondsThreshold);
}

Timestamp toDayStart(const Timestamp& t) {
    return TZDateTimeExtensions::toTimestamp(TZDateTimeExtensions::toDayStart(toDateTime(t)));
}

}  // namespace TimestampExtensions
