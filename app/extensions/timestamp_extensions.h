#pragma once

#include "platform/value/value.h"

#include <QDateTime>

#include <chrono>
#include <optional>

// Stored instants at millisecond precision, and their place in the app time zone.
namespace TimestampExtensions {

// The same instant as a zoned date-time of the app time zone.
QDateTime toDateTime(const platform::Timestamp& t);
platform::Timestamp add(const platform::Timestamp& t, std::chrono::microseconds duration);
platform::Timestamp subtract(const platform::Timestamp& t, std::chrono::microseconds duration);
bool isBefore(const platform::Timestamp& t, const platform::Timestamp& other);
bool isAfter(const platform::Timestamp& t, const platform::Timestamp& other);
// Whether the two lie strictly less than the threshold apart; false without other.
bool isRecent(const platform::Timestamp& t, const std::optional<platform::Timestamp>& other, qint64 secondsThreshold = 120);
// 00:00 in the app time zone of the day the instant has there.
platform::Timestamp toDayStart(const platform::Timestamp& t);

}  // namespace TimestampExtensions
