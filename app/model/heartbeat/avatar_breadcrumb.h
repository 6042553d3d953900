#pragma once

#include "app/utils/tuple.h"
#include "platform/value/value.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>
#include <utility>

class RecordLog;

// One stay of an avatar at one place ("accounts/{id}/avatar_location_breadcrumbs"):
// a position held from `startAt` to `lastRecordedAt`.
class AvatarBreadcrumb {
public:
    // None when "startAt" or "lastRecordedAt" is not a timestamp (silently), or when
    // reading fails otherwise (logged as an error).
    static std::optional<AvatarBreadcrumb> fromDocumentSnapshot(const QString& id, const platform::ValueMap& map,
                                                                RecordLog& log);

    AvatarBreadcrumb copyWith(std::optional<platform::Timestamp> lastRecordedAt) const;

    // (latitude clamped to ±90, longitude wrapped into [-180, 180)).
    std::pair<double, double> latLng() const;
    // Great-circle metres from the stored (unclamped) position, by the haversine formula.
    double distanceTo(const std::pair<double, double>& point) const;
    // Start and last record in the app time zone, and the time between them.
    Tuple3<QDateTime, QDateTime, std::chrono::milliseconds> getTiming() const;
    // Newest first: later last record first, then later start; 0 when both equal.
    int compareByTimeTo(const AvatarBreadcrumb& other) const;
    // The time between the two spans; none when they overlap.
    std::optional<std::chrono::milliseconds> timeGapTo(const AvatarBreadcrumb& other) const;
    // Close enough in time and space to be one stay: at most 30 m per whole second of
    // the gap, counting at least one second.
    bool canMergeWith(const AvatarBreadcrumb& other) const;

    friend bool operator==(const AvatarBreadcrumb&, const AvatarBreadcrumb&) = default;

    QString id;
    QString avatarId;
    QString deviceId;
    double lat = 0;
    double lon = 0;
    double accuracy = 999;
    platform::Timestamp startAt;
    platform::Timestamp lastRecordedAt;

private:
    bool overlapsWith(const AvatarBreadcrumb& other) const;
};
