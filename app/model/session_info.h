#pragma once

#include "platform/value/value.h"

#include <QString>

#include <optional>

namespace session_info {

// The multipliers in force at a session's last tick. Named apart from the device's
// last-session part, which is also called SessionInfo.
struct SessionInfo {
    double profileMplr = 1;
    double concurrencyMplr = 1;
    double illegalTimeMplr = 1;
    std::optional<QString> note;

    struct Changes {
        std::optional<double> profileMplr;
        std::optional<double> concurrencyMplr;
        std::optional<double> illegalTimeMplr;
        std::optional<QString> note;
    };

    // Never fails: an unreadable multiplier reads as 1.
    static SessionInfo fromJson(const platform::ValueMap& map);
    platform::ValueMap toMap() const;
    SessionInfo copyWith(const Changes& changes) const;

    // The product of the three multipliers.
    double product() const { return profileMplr * concurrencyMplr * illegalTimeMplr; }

    QString toString() const;

    friend bool operator==(const SessionInfo&, const SessionInfo&) = default;
};

}  // namespace session_info
