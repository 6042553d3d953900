/*
 * Turns the monitor's lists of connection kinds into one active or inactive status and switches
 * the document store's network with it. Reports pass two filters: the monitor's callback drops a
 * list equal to the last one, and setNetworkStatus drops a list that leaves the status as it was.
 * Going from Wi-Fi to Wi-Fi with a VPN passes the first but not the second, so the store is left
 * alone.
 */
#include "app/services/online_status_service.h"

#include "app/utils/process_state.h"
#include "platform/firestore/firestore.h"

#include <stdexcept>

namespace {
struct CurrentOnlineStatus {
    OnlineStatusService* service = nullptr;
};
OnlineStatusService*& currentOnlineStatus() { return ProcessState::current().get<CurrentOnlineStatus>().service; }
}  // namespace

OnlineStatusService::OnlineStatusService(platform::firestore::Firestore& firestore,
                                         std::unique_ptr<ConnectivityMonitor> monitor)
    : firestore_(firestore), monitor_(std::move(monitor)) {
    // The first service made stays the current one; a further one works but is not returned by
    // instance().
    if (!currentOnlineStatus()) currentOnlineStatus() = this;
    monitor_->onChange([this](const ConnectivityMonitor::Kinds& kinds) {
        if (lastReported_ && *lastReported_ == kinds) return;
        lastReported_ = kinds;
        setNetworkStatus(kinds);
    });
    // Remembered before it is applied, so that a later report of the same kinds is dropped.
    lastReported_ = monitor_->checkConnectivity();
    setNetworkStatus(*lastReported_);
}

OnlineStatusService::~OnlineStatusService() {
    if (currentOnlineStatus() == this) currentOnlineStatus() = nullptr;
}

OnlineStatusService& OnlineStatusService::instance() {
    if (!currentOnlineStatus())
        throw std::logic_error("OnlineStatusService: the service container has not made it yet");
    return *currentOnlineStatus();
}

bool OnlineStatusService::isOnline() const { return status.currentValue() == NetworkStatusEnum::active; }

NetworkStatusEnum OnlineStatusService::statusOf(const ConnectivityMonitor::Kinds& kinds) {
    for (ConnectivityResult kind : kinds) {
        switch (kind) {
        case ConnectivityResult::mobile:
        case ConnectivityResult::wifi:
        case ConnectivityResult::ethernet:
        case ConnectivityResult::vpn: return NetworkStatusEnum::active;
        default: break;
        }
    }
    return NetworkStatusEnum::inactive;
}

void OnlineStatusService::setNetworkStatus(const ConnectivityMonitor::Kinds& kinds) {
    const NetworkStatusEnum next = statusOf(kinds);
    // The status has no value at first, so the first answer passes even when it is inactive and
    // the store is switched off explicitly.
    if (status.currentValue() == next) return;
    status.add(next);
    // Nobody waits for the switch; the store reports its own state to its listeners.
    if (next == NetworkStatusEnum::active) {
        auto switching = firestore_.enableNetwork();
        (void)switching;
    } else {
        auto switching = firestore_.disableNetwork();
        (void)switching;
    }
}
