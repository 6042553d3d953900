#pragma once

#include "app/model/heartbeat/app_heartbeat_metric.h"
#include "app/utils/value_stream_controller.h"
#include "platform/core/subscription.h"

#include <memory>
#include <vector>

// The process's holder of one heartbeat stream and its subscription, dropped when the
// App is detached from its window.
class AppHeartbeatStreamManager {
public:
    using Stream = ValueStreamController<std::vector<AppHeartbeatMetric>>;

    static AppHeartbeatStreamManager& instance();

    // Drops both; the subscription's registration ends with it.
    void dispose();

    std::shared_ptr<Stream> stream;
    platform::Subscription subscription;
};
