/*
 * Works out the kinds of connection from the network interfaces and polls them for changes.
 * checkConnectivity reduces the interfaces to a sorted list of distinct kinds; poll compares that
 * list with last_ and calls the listener only when the two differ. The timer is started by
 * onChange, so it does no work before a listener is set.
 */
#include "app/services/network_interfaces_monitor.h"

#include <algorithm>

using namespace Qt::StringLiterals;

NetworkInterfacesMonitor::NetworkInterfacesMonitor() {
    pollTimer_.setInterval(kPollPeriod);
    QObject::connect(&pollTimer_, &QTimer::timeout, [this] { poll(); });
}

ConnectivityResult NetworkInterfacesMonitor::kindOf(QNetworkInterface::InterfaceType type, const QString& name) {
    switch (type) {
    case QNetworkInterface::Ethernet: return ConnectivityResult::ethernet;
    case QNetworkInterface::Wifi: return ConnectivityResult::wifi;  // also Ieee80211, the same value
    case QNetworkInterface::Ppp:
    case QNetworkInterface::Ieee80216: return ConnectivityResult::mobile;
    case QNetworkInterface::Ieee1394:
    case QNetworkInterface::Ieee802154: return ConnectivityResult::other;
    case QNetworkInterface::Loopback: return ConnectivityResult::none;
    case QNetworkInterface::Virtual:
    case QNetworkInterface::Unknown:
    default:
        // The name matters only for virtual, unknown and unlisted types: wg0 gives vpn, br0 gives
        // other.
        for (const char16_t* tunnel : {u"tun", u"tap", u"wg", u"utun", u"ipsec", u"vpn"})
            if (name.startsWith(QString::fromUtf16(tunnel))) return ConnectivityResult::vpn;
        return ConnectivityResult::other;
    }
}

ConnectivityMonitor::Kinds NetworkInterfacesMonitor::checkConnectivity() const {
    Kinds kinds;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)) continue;
        const ConnectivityResult kind = kindOf(interface.type(), interface.name());
        if (kind != ConnectivityResult::none && std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
            kinds.push_back(kind);
    }
    // poll compares whole lists, so without a fixed order the same interfaces listed differently
    // would pass for a change.
    std::sort(kinds.begin(), kinds.end());
    if (kinds.empty()) kinds.push_back(ConnectivityResult::none);
    return kinds;
}

void NetworkInterfacesMonitor::onChange(ChangeListener listener) {
    listener_ = std::move(listener);
    // The state at this moment is the starting point and is not reported; the listener hears of
    // the first difference from it.
    last_ = checkConnectivity();
    pollTimer_.start();
}

void NetworkInterfacesMonitor::poll() {
    Kinds now = checkConnectivity();
    if (now == last_) return;
    last_ = now;
    if (listener_) listener_(last_);
}
