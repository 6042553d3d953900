#pragma once

#include "app/model/heartbeat/app_heartbeat_metric.h"
#include "platform/core/subscription.h"
#include "platform/value/value.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class FirestoreProvider;
class LogService;

// Reads the devices' heartbeats ("device_healthcheck", written by the service only)
// for the parents' device-health charts and the avatar map. Documents that cannot be
// read are left out (their reader logs them).
class HeartbeatMetricsService {
public:
    using MetricsCallback = std::function<void(const std::vector<AppHeartbeatMetric>&)>;
    using MetricCallback = std::function<void(const std::optional<AppHeartbeatMetric>&)>;

    HeartbeatMetricsService(FirestoreProvider& firestore, LogService& log);

    // The device's heartbeats at or after `since`, newest first, live until the handle
    // goes. A failed query is logged and delivers nothing.
    [[nodiscard]] platform::Subscription streamApp(const QString& deviceId, platform::Timestamp since,
                                                   MetricsCallback onMetrics);
    // The newest heartbeat of the family's avatar, or none, live.
    [[nodiscard]] platform::Subscription lastAvatarHeartbeat(const QString& accountId, const QString& avatarId,
                                                             MetricCallback onMetric);

private:
    FirestoreProvider& firestore_;
    LogService& log_;
};
