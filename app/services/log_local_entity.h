#pragma once

#include "app/services/log_level.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>

#include <optional>

// One kept log entry. The extra information holds text forms only.
struct LogLocalEntity {
    QString date;  // local ISO-8601 without zone: milliseconds, plus microseconds when not zero
    QString message;
    LogLevel level = LogLevel::info;
    std::optional<platform::ValueMap> extraInfo;

    // An entry dated now, each extra value replaced by its text form.
    static LogLocalEntity instance(const QString& message, LogLevel level, const std::optional<platform::ValueMap>& extraInfo);
    // "date", "message" and "logLevel" must be texts (an unknown level is `all`);
    // "extraInfo" a map or null.
    static platform::Expected<LogLocalEntity> fromJson(const platform::ValueMap& map);
    platform::ValueMap toJson() const;

    // date - Type: level - Message: message[ - Extra Info: { k: v,k2: v2 }]
    QString toString() const;

    // The local ISO-8601 form of an instant given in microseconds since the epoch.
    static QString isoLocal(qint64 microsSinceEpoch);

    friend bool operator==(const LogLocalEntity&, const LogLocalEntity&) = default;
};
