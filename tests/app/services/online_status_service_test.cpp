/*
 * Checks how the kinds of network connection become an active or inactive status, and how that
 * status switches the document store's network on and off. A test monitor owned by the service
 * plays the system: a test announces new kinds through it, the service publishes a status, and a
 * probe read shows whether the store answers from its cache. Two tables cover the pure mappings,
 * from connection kinds to status and from network interfaces to kinds.
 */
#include "app/services/online_status_service.h"

#include "app/services/network_interfaces_monitor.h"
#include "tests/app/services/family_services_fixture.h"

using namespace Qt::StringLiterals;
using family_testing::FamilyServicesTest;
using testing_support::run;
using Kinds = ConnectivityMonitor::Kinds;

namespace {

// A monitor whose connections the test sets and whose changes it announces.
class OnlineStatusTestMonitor : public ConnectivityMonitor {
public:
    explicit OnlineStatusTestMonitor(Kinds initial) : current(std::move(initial)) {}
    Kinds checkConnectivity() const override { return current; }
    void onChange(ChangeListener onChanged) override { listener = std::move(onChanged); }
    // The stored kinds change before the listener runs, so a listener that calls checkConnectivity
    // sees the new value. The listener is called without a check, so a service must have
    // registered through onChange first.
    void announce(Kinds kinds) {
        current = kinds;
        listener(kinds);
    }

    Kinds current;
    ChangeListener listener;
};

struct ConnectionsCase {
    const char* name;
    Kinds kinds;
    NetworkStatusEnum status;
};

class ConnectionsStatus : public ::testing::TestWithParam<ConnectionsCase> {};

TEST_P(ConnectionsStatus, FollowsTheKindsOfConnection) {
    EXPECT_EQ(OnlineStatusService::statusOf(GetParam().kinds), GetParam().status);
}

// One wifi, ethernet, mobile or vpn entry is enough for active. Bluetooth, other, none and an
// empty list count as inactive. The lambda turns each case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ConnectionsStatus,
    ::testing::Values(ConnectionsCase{"WiFi", {ConnectivityResult::wifi}, NetworkStatusEnum::active},
                      ConnectionsCase{"Ethernet", {ConnectivityResult::ethernet}, NetworkStatusEnum::active},
                      ConnectionsCase{"Mobile", {ConnectivityResult::mobile}, NetworkStatusEnum::active},
                      ConnectionsCase{
                          "WiFiAndVpn", {ConnectivityResult::wifi, ConnectivityResult::vpn}, NetworkStatusEnum::active},
                      // Some systems report only the tunnel while a VPN carries the traffic.
                      ConnectionsCase{"VpnOnly", {ConnectivityResult::vpn}, NetworkStatusEnum::active},
                      ConnectionsCase{"BluetoothOnly", {ConnectivityResult::bluetooth}, NetworkStatusEnum::inactive},
                      ConnectionsCase{"Other", {ConnectivityResult::other}, NetworkStatusEnum::inactive},
                      ConnectionsCase{"None", {ConnectivityResult::none}, NetworkStatusEnum::inactive},
                      ConnectionsCase{"Empty", {}, NetworkStatusEnum::inactive}),
    [](const auto& info) { return std::string(info.param.name); });

class OnlineStatusTest : public FamilyServicesTest {
protected:
    // The service takes ownership of the monitor, and the fixture keeps a plain pointer for
    // announcing changes. That pointer is valid only as long as the service lives.
    OnlineStatusService& make(Kinds initial) {
        auto owned = std::make_unique<OnlineStatusTestMonitor>(std::move(initial));
        monitor = owned.get();
        service = std::make_unique<OnlineStatusService>(documents(), std::move(owned));
        return *service;
    }
    void TearDown() override {
        // The service works on the base fixture's store, so it is destroyed before the base class
        // tears down.
        service.reset();
        FamilyServicesTest::TearDown();
    }
    // Whether the store answers from its own copy, as it does with the network off.
    bool storeOffline() {
        // The write gives the read a document to find. A read that fails returns false, the same
        // as one answered by the server.
        write(u"probe/doc"_s, {{u"n"_s, 1}});
        auto snapshot = run(documents().doc(u"probe/doc"_s).get());
        return snapshot && snapshot->metadata().fromCache;
    }

    OnlineStatusTestMonitor* monitor = nullptr;
    std::unique_ptr<OnlineStatusService> service;
};

TEST_F(OnlineStatusTest, TheFirstAnswerSetsTheStatusAndTheStoresNetwork) {
    // Bluetooth alone counts as inactive, so the first status must take the store offline without
    // any change being announced.
    OnlineStatusService& online = make({ConnectivityResult::bluetooth});
    // Events are drained so that work queued by the new status is finished before the status and
    // the store are looked at.
    testing_support::drainEvents();
    EXPECT_EQ(online.status.currentValue(), NetworkStatusEnum::inactive);
    EXPECT_FALSE(online.isOnline());
    EXPECT_TRUE(storeOffline());

    monitor->announce({ConnectivityResult::wifi, ConnectivityResult::vpn});
    testing_support::drainEvents();
    EXPECT_TRUE(online.isOnline());
    EXPECT_FALSE(storeOffline());
}

TEST_F(OnlineStatusTest, AnEqualNotificationChangesNothing) {
    OnlineStatusService& online = make({ConnectivityResult::none});
    int published = 0;
    // The handle is kept in a variable so that the subscription lasts for the whole test.
    auto listening = online.status.subscribe([&](const std::optional<NetworkStatusEnum>&) { ++published; });
    EXPECT_EQ(published, 1);  // the current value
    // Counting from 1, the first wifi makes it 2, the repeated wifi and the ethernet leave it
    // there because the status stays active, and none makes it 3. No events are processed in
    // between, so publishing has to happen within announce.
    monitor->announce({ConnectivityResult::wifi});
    monitor->announce({ConnectivityResult::wifi});
    monitor->announce({ConnectivityResult::ethernet});  // still active
    EXPECT_EQ(published, 2);
    monitor->announce({ConnectivityResult::none});
    EXPECT_EQ(published, 3);
    EXPECT_EQ(online.status.currentValue(), NetworkStatusEnum::inactive);
}

TEST_F(OnlineStatusTest, TheProcessReachesTheContainersOne) {
    OnlineStatusService& made = provider->onlineStatusService();  // the container makes it on first use
    // The static accessor must hand out the very object the container made, hence the comparison
    // of addresses.
    EXPECT_EQ(&OnlineStatusService::instance(), &made);
    EXPECT_TRUE(made.status.currentValue().has_value());
}

struct InterfaceCase {
    const char* name;
    QNetworkInterface::InterfaceType type;
    QString interfaceName;
    ConnectivityResult kind;
};

class InterfaceKinds : public ::testing::TestWithParam<InterfaceCase> {};

TEST_P(InterfaceKinds, NameTheConnection) {
    EXPECT_EQ(NetworkInterfacesMonitor::kindOf(GetParam().type, GetParam().interfaceName), GetParam().kind);
}

// The interface type alone does not decide: tun0 and docker0 are both Virtual, yet the first is a
// vpn and the second is other, so the name is consulted. wg0 is recognised by name although its
// type is Unknown. Loopback counts as no connection.
INSTANTIATE_TEST_SUITE_P(
    Interfaces, InterfaceKinds,
    ::testing::Values(InterfaceCase{"Ethernet", QNetworkInterface::Ethernet, u"eth0"_s, ConnectivityResult::ethernet},
                      InterfaceCase{"Wifi", QNetworkInterface::Wifi, u"wlan0"_s, ConnectivityResult::wifi},
                      InterfaceCase{"Loopback", QNetworkInterface::Loopback, u"lo"_s, ConnectivityResult::none},
                      InterfaceCase{"Tunnel", QNetworkInterface::Virtual, u"tun0"_s, ConnectivityResult::vpn},
                      InterfaceCase{"WireGuard", QNetworkInterface::Unknown, u"wg0"_s, ConnectivityResult::vpn},
                      InterfaceCase{"Bridge", QNetworkInterface::Virtual, u"docker0"_s, ConnectivityResult::other}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
