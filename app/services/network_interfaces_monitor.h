#pragma once

#include "app/services/connectivity_monitor.h"

#include <QNetworkInterface>
#include <QTimer>

#include <chrono>

// The connectivity of this computer read from its network interfaces: every interface
// that is up and running and not the loopback counts, by its type (a tunnel counts as
// a VPN). The system tells of no change here, so the interfaces are looked at again
// every few seconds; a listener hears only of real changes.
class NetworkInterfacesMonitor : public ConnectivityMonitor {
public:
    static constexpr std::chrono::seconds kPollPeriod{5};

    NetworkInterfacesMonitor();

    Kinds checkConnectivity() const override;
    void onChange(ChangeListener listener) override;

    // One look at the interfaces (the timer's work).
    void poll();

    // The kind of one interface; none for one that does not count.
    static ConnectivityResult kindOf(QNetworkInterface::InterfaceType type, const QString& name);

private:
    QTimer pollTimer_;
    ChangeListener listener_;
    Kinds last_;
};
