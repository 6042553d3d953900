#pragma once

#include "platform/value/value.h"

#include <QString>

#include <optional>

class RecordLog;

// One multiplier that applied during a session, from `startTime` (seconds after local
// midnight, to the minute) until the next entry's start.
struct HistoricalMultiplier {
    qint64 startTime = 0;
    double multiplier = 1;
    QString note;
    platform::Timestamp createdAt;

    struct Changes {
        std::optional<qint64> startTime;
        std::optional<double> multiplier;
        std::optional<QString> note;
        std::optional<platform::Timestamp> createdAt;
    };

    // None (after logging the failure) when a key is missing or unreadable.
    static std::optional<HistoricalMultiplier> fromDocumentSnapshot(const platform::ValueMap& map, RecordLog& log);
    platform::ValueMap forRequest() const;
    HistoricalMultiplier copyWith(const Changes& changes) const;

    // The label of the multiplier for session lists ("free", "counts fully", "2× time", "25% off").
    QString getTextMultiplier() const;

    QString toString() const;

    // Only the multiplier and the note tell two entries apart.
    friend bool operator==(const HistoricalMultiplier& a, const HistoricalMultiplier& b) {
        return a.multiplier == b.multiplier && a.note == b.note;
    }
};
