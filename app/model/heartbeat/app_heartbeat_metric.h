#pragma once

#include "platform/value/value.h"

#include <QSet>
#include <QString>
#include <optional>

class RecordLog;

// One heartbeat of a device ("device_healthcheck"), as the device-health charts plot it:
// one state code per minute.
class AppHeartbeatMetric {
public:
    // State codes: 2 no account signed in, 3 display disconnected, 5 unlocked, 4 locked
    // or unknown; 0 marks a filler minute without a heartbeat.
    static constexpr qint64 kNoAccount = 2;
    static constexpr qint64 kDisplayDisconnected = 3;
    static constexpr qint64 kLocked = 4;
    static constexpr qint64 kUnlocked = 5;

    // A filler metric for a minute without a heartbeat.
    static AppHeartbeatMetric filler(qint64 minute);

    // None when the document cannot be read (no "lastHeartBeatAt" timestamp, a lock or
    // display flag that is not a boolean); that failure is logged as an error.
    static std::optional<AppHeartbeatMetric> fromDocumentSnapshot(const QString& id, const platform::ValueMap& map,
                                                                  RecordLog& log);

    // The state code, or for a filler 1 when its minute is among the given ones, else 0.
    qint64 getValue(const QSet<qint64>& minutes) const;

    QString toString() const { return QStringLiteral("hbM{") + QString::number(state) + u'}'; }

    friend bool operator==(const AppHeartbeatMetric&, const AppHeartbeatMetric&) = default;

    qint64 minute = 0;  // whole minutes since the epoch
    qint64 state = 0;
    std::optional<bool> isDeviceLocked;
    std::optional<platform::Timestamp> lastHeartBeatAt;
    QString deviceId;
    std::optional<QString> accountId;
    std::optional<QString> avatarId;
    std::optional<double> lat;
    std::optional<double> lon;
};
