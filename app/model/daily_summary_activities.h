#pragma once

#include "platform/value/value.h"

// The activity counts of a daily summary.
struct DailySummaryActivities {
    qint64 completed = 0;
    qint64 created = 0;
    qint64 opening = 0;
    qint64 forApproval = 0;

    // "completed" is a list of the completed activities (its length counts); the others
    // are read leniently. Strict on "completed": throws RecordFormatError for the reader.
    static DailySummaryActivities fromJson(const platform::ValueMap& map);

    QString toString() const;

    friend bool operator==(const DailySummaryActivities&, const DailySummaryActivities&) = default;
};
