#pragma once

#include "app/utils/enum_support.h"

#include <QString>

#include <optional>

// The unit of a duration filter; ANY is no filter.
KESTROVA_ENUM(DurationType, ANY, MINS, HOURS, DAYS)

// The value of a duration filter: a range of whole units, both ends included.
struct CustomDuration {
    int min = 1;
    int max = 2;
    DurationType durationType = DurationType::ANY;

    struct Changes {
        std::optional<int> min;
        std::optional<int> max;
        std::optional<DurationType> durationType;
    };
    CustomDuration copyWith(const Changes& changes) const {
        return {changes.min.value_or(min), changes.max.value_or(max), changes.durationType.value_or(durationType)};
    }
    // The bounds in milliseconds; zero for ANY.
    qint64 minAsDurationMs() const { return unitMs() * min; }
    qint64 maxAsDurationMs() const { return unitMs() * max; }
    // "5-10 MINS": the tag's text.
    QString toString() const;
    // The first broken rule, in the order they are checked, or none.
    std::optional<QString> validationError() const;

    friend bool operator==(const CustomDuration&, const CustomDuration&) = default;

private:
    qint64 unitMs() const;
};

// The unit's label: its name with the first letter upper-cased.
QString durationTypeLabel(DurationType type);
