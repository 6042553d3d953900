#pragma once

#include "platform/value/value.h"

#include <optional>

// The step-count reward of an activity or a daily summary.
struct StepsReward {
    qint64 totalSteps = 0;
    qint64 convertedSteps = 0;
    qint64 tokens = 0;
    std::optional<platform::Timestamp> updatedAt;

    struct Changes {
        std::optional<qint64> totalSteps;
        std::optional<qint64> convertedSteps;
        std::optional<qint64> tokens;
        std::optional<platform::Timestamp> updatedAt;
    };

    // Strict: a count of another kind throws RecordFormatError for the enclosing reader.
    static StepsReward fromJson(const platform::ValueMap& map);
    platform::ValueMap forRequest() const;
    platform::ValueMap toJson() const { return forRequest(); }
    StepsReward copyWith(const Changes& changes) const;

    QString toString() const;

    // The three counts; not the update time.
    friend bool operator==(const StepsReward& a, const StepsReward& b) {
        return a.totalSteps == b.totalSteps && a.convertedSteps == b.convertedSteps && a.tokens == b.tokens;
    }
};
