#pragma once

#include "app/enum/network_status_enum.h"
#include "app/services/connectivity_monitor.h"
#include "app/utils/value_stream_controller.h"

#include <memory>
#include <optional>

namespace platform::firestore {
class Firestore;
}

// Whether this computer is connected, for the whole App: the status follows the
// connectivity monitor and switches the document store's network access with it.
// The heartbeat and the tracking tick ask it before they go to the network.
class OnlineStatusService {
public:
    // Asks the monitor once for the current connections and then follows its changes.
    OnlineStatusService(platform::firestore::Firestore& firestore, std::unique_ptr<ConnectivityMonitor> monitor);
    ~OnlineStatusService();
    OnlineStatusService(const OnlineStatusService&) = delete;
    OnlineStatusService& operator=(const OnlineStatusService&) = delete;

    // The one the service container made (a programming error before it did).
    static OnlineStatusService& instance();

    // Starts without a value; active or inactive after the monitor's first answer.
    ValueStreamController<NetworkStatusEnum> status;

    // True only while the status is active.
    bool isOnline() const;

    // Publishes the status of these connections when it differs from the current one
    // and switches the store's network access on or off with it.
    void setNetworkStatus(const ConnectivityMonitor::Kinds& kinds);

    // Active with a mobile, Wi-Fi, Ethernet or VPN connection; else inactive. A VPN
    // runs over a working link (some systems report only the VPN then), so it counts.
    static NetworkStatusEnum statusOf(const ConnectivityMonitor::Kinds& kinds);

private:
    platform::firestore::Firestore& firestore_;
    std::unique_ptr<ConnectivityMonitor> monitor_;
    std::optional<ConnectivityMonitor::Kinds> lastReported_;
};
