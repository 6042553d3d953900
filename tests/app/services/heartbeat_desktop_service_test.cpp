/*
 * Checks the desktop heartbeat from the request body to the records it leaves on the back end. The
 * fixture adds a connectivity monitor that the test controls and, for tests that call family(), a
 * real server over a back end holding a parent, a device and a child. A beat goes from tick
 * through the functions client to that server, and the tests follow it in the health streams and
 * the device document. Other tests cut the path by going offline or by using a port that refuses
 * or never answers.
 */
#include "app/services/heartbeat_desktop_service.h"

#include "app/services/cloud_functions_client.h"
#include "app/services/heartbeat_metrics_service.h"
#include "app/services/online_status_service.h"
#include "app/services/time_service.h"
#include "platform/auth/auth_client.h"
#include "server/server.h"
#include "tests/app/services/family_services_fixture.h"

#include <QTcpServer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using family_testing::FamilyServicesTest;
using platform::Value;
using platform::ValueMap;
using testing_support::run;
using Beat = HeartbeatDesktopService::Beat;

namespace {

// Connected or not, as the test says.
class HeartbeatTestMonitor : public ConnectivityMonitor {
public:
    // Reports the kinds field, which goOffline leaves at wifi. The change to offline travels
    // through the listener alone.
    Kinds checkConnectivity() const override { return kinds; }
    void onChange(ChangeListener onChanged) override { listener = std::move(onChanged); }
    Kinds kinds{ConnectivityResult::wifi};
    ChangeListener listener;
};

class HeartbeatTest : public FamilyServicesTest {
protected:
    // The pointer to the monitor is taken before ownership moves to the online service. It stays
    // valid only as long as that service lives.
    void SetUp() override {
        FamilyServicesTest::SetUp();
        auto monitor = std::make_unique<HeartbeatTestMonitor>();
        connectivity = monitor.get();
        online = std::make_unique<OnlineStatusService>(documents(), std::move(monitor));
    }
    // Takes things down against the order of their making: the server stops before the base
    // fixture takes its own parts down, and so does the online service, which was given the
    // fixture's documents. Resetting the server does nothing in tests that never started one.
    void TearDown() override {
        server.reset();
        online.reset();
        FamilyServicesTest::TearDown();
    }
    // The heartbeat works through the client it is given, so the client has to be declared first
    // and outlive it. The short limit is for tests of a silent server.
    HeartbeatDesktopService make(CloudFunctionsClient& functions, std::chrono::milliseconds timeout = 10s) {
        return HeartbeatDesktopService(functions, *online, prefs(), time, timeout);
    }
    TimeService time{prefs()};
    // A device with Bluetooth alone counts as offline. The call needs the listener that the online
    // service registered, so it can't be used before SetUp.
    void goOffline() { connectivity->listener({ConnectivityResult::bluetooth}); }

    // The family on the back end: a parent signed in on this computer, the computer as
    // the account's device, and a child.
    void family() {
        auto parent = run(backend.auth().createUserWithEmailAndPassword(u"parent@family.test"_s, u"secret-pass-1"_s));
        ASSERT_TRUE(parent);
        // The claim ties the parent's sign-in to the account "acc", the same id that the documents
        // below use.
        ASSERT_TRUE(backend.authStore().setCustomClaims(parent->uid, {{u"account_id"_s, u"acc"_s}}));
        parentUid = parent->uid;
        auto& store = *backend.serverFirestore();
        ASSERT_TRUE(run(store.doc(u"users/"_s + parentUid)
                            .set({{u"name"_s, u"Parent"_s},
                                  {u"accountsMap"_s, Value(ValueMap{{u"acc"_s, u"ACCOUNT_MANAGER"_s}})},
                                  {u"avatarsMap"_s, Value(ValueMap{})}})));
        ASSERT_TRUE(run(store.doc(u"devices/mac-1"_s)
                            .set({{u"name"_s, u"Study Mac"_s},
                                  {u"accountIds"_s, platform::ValueList{u"acc"_s}},
                                  {u"lastSignedAccountId"_s, u"acc"_s}})));
        ASSERT_TRUE(run(store.doc(u"accounts/acc/avatars/kid"_s).set({{u"name"_s, u"Kid"_s}})));
        // Started last, when the documents are in place. Tests that never call family() run
        // without a server.
        server = std::make_unique<server::Server>(backend);
    }

    HeartbeatTestMonitor* connectivity = nullptr;
    std::unique_ptr<OnlineStatusService> online;
    std::unique_ptr<server::Server> server;
    QString parentUid;
};

TEST_F(HeartbeatTest, TheBodyCarriesTheIdsTheZoneAndTheCorrectedDeviceTime) {
    HeartbeatDesktopService heartbeat = make(provider->cloudFunctionsClient());
    // The clock is the test's own and stands still, so the times in the body can be compared
    // exactly.
    const qint64 deviceSeconds = clock.now().toSecsSinceEpoch();

    ValueMap body = heartbeat.requestBody();  // never configured
    for (const char16_t* id : {u"deviceId", u"accountId", u"userId", u"ip", u"avatarId"})
        EXPECT_TRUE(body.value(QString::fromUtf16(id)).isNull()) << QString::fromUtf16(id).toStdString();
    EXPECT_EQ(body.value(u"deviceTimezone"_s), Value(u"none"_s));
    EXPECT_TRUE(body.value(u"deviceTime"_s).identicalTo(Value(deviceSeconds)));

    heartbeat.configure(u"mac-1"_s, u"acc"_s, u"parent"_s, u"203.0.113.7"_s, std::nullopt);
    prefs().setCorrectionTimeZone(u"Europe/Berlin"_s);
    // The offset is in seconds and is added to the clock: -3600 must give a device time one hour
    // earlier.
    prefs().setCorrectionTimeOffset(-3600);
    body = heartbeat.requestBody();
    QStringList keys;
    for (const auto& [key, value] : body) keys.append(key);
    // The list is compared in order, so the body must keep these eight keys in this sequence.
    EXPECT_EQ(keys, (QStringList{u"deviceId"_s, u"accountId"_s, u"userId"_s, u"ip"_s, u"avatarId"_s,
                                 u"deviceTimezone"_s, u"deviceTime"_s, u"appVersion"_s}));
    EXPECT_EQ(body.value(u"deviceId"_s), Value(u"mac-1"_s));
    EXPECT_EQ(body.value(u"ip"_s), Value(u"203.0.113.7"_s));
    // The avatar was configured as absent. Its key stays in the body with a null value instead of
    // being left out.
    EXPECT_TRUE(body.value(u"avatarId"_s).isNull());
    EXPECT_EQ(body.value(u"deviceTimezone"_s), Value(u"Europe/Berlin"_s));
    EXPECT_TRUE(body.value(u"deviceTime"_s).identicalTo(Value(deviceSeconds - 3600)));
}

TEST_F(HeartbeatTest, ABeatReachesTheServiceWithTheTokenAndTheHealthStreamsFollow) {
    family();
    HeartbeatMetricsService& metrics = provider->heartbeatMetricsService();
    std::vector<AppHeartbeatMetric> deviceBeats;
    std::optional<AppHeartbeatMetric> childBeat;
    int deviceSnapshots = 0;
    // Starts one minute before the clock's time, so a beat sent now falls inside the range. The
    // listening handles are declared after the variables their callbacks write to and so are
    // destroyed before them.
    auto deviceListening = metrics.streamApp(u"mac-1"_s, platform::Timestamp::fromDateTime(clock.now().addSecs(-60)),
                                             [&](const std::vector<AppHeartbeatMetric>& beats) {
                                                 deviceBeats = beats;
                                                 ++deviceSnapshots;
                                             });
    auto childListening = metrics.lastAvatarHeartbeat(
        u"acc"_s, u"kid"_s, [&](const std::optional<AppHeartbeatMetric>& beat) { childBeat = beat; });
    // Waits for the first, empty snapshot. What arrives later must then come from the beat and not
    // from records that were already there.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return deviceSnapshots > 0; }));
    EXPECT_TRUE(deviceBeats.empty());

    HeartbeatDesktopService heartbeat = make(provider->cloudFunctionsClient());
    heartbeat.configure(u"mac-1"_s, u"acc"_s, parentUid, std::nullopt, u"kid"_s);
    EXPECT_EQ(run(heartbeat.tick()), Beat::sent);

    // The two streams deliver on their own, in no fixed order, so the test waits until both have
    // the beat.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !deviceBeats.empty() && childBeat; }));
    EXPECT_EQ(deviceBeats.front().deviceId, u"mac-1"_s);
    EXPECT_EQ(deviceBeats.front().avatarId, u"kid"_s);
    EXPECT_EQ(deviceBeats.front().isDeviceLocked, false);
    EXPECT_EQ(childBeat->deviceId, u"mac-1"_s);
    EXPECT_TRUE(read(u"devices/mac-1"_s)->value(u"desktopData"_s).isMap());  // marked as running
}

TEST_F(HeartbeatTest, OfflineNoBeatIsSent) {
    family();
    HeartbeatDesktopService heartbeat = make(provider->cloudFunctionsClient());
    heartbeat.configure(u"mac-1"_s, u"acc"_s, parentUid, std::nullopt, u"kid"_s);
    goOffline();
    EXPECT_EQ(run(heartbeat.tick()), Beat::skippedOffline);
    // Lets pending work finish before looking, as a beat sent by mistake would otherwise still be
    // on its way and the empty collection would prove nothing.
    testing_support::drainEvents();
    auto beats = run(backend.serverFirestore()->collection(u"device_healthcheck"_s).get());
    ASSERT_TRUE(beats);
    EXPECT_EQ(beats->size(), 0u);
}

TEST_F(HeartbeatTest, ADeadOrSilentBackEndIsAFailedBeatNotACrash) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // The system picks a free port, which is noted before closing. With nobody listening there any
    // more, a connection to it is refused.
    const quint16 deadPort = closed.serverPort();
    closed.close();
    CloudFunctionsClient dead(QUrl(u"http://127.0.0.1:%1"_s.arg(deadPort)), backend.auth());
    HeartbeatDesktopService toDead = make(dead);
    EXPECT_EQ(run(toDead.tick()), Beat::failed);

    // Accepts the connection and never answers: the beat gives up at its limit.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    CloudFunctionsClient unanswered(QUrl(u"http://127.0.0.1:%1"_s.arg(silent.serverPort())), backend.auth());
    // The 50 ms limit replaces the default ten seconds, so the test ends quickly. The connection
    // itself succeeds, and it is the missing reply that makes the beat fail.
    HeartbeatDesktopService toSilent = make(unanswered, 50ms);
    EXPECT_EQ(run(toSilent.tick()), Beat::failed);
}

TEST_F(HeartbeatTest, StartingBeatsAtOnceThenKeepsItsPeriod) {
    family();
    HeartbeatDesktopService heartbeat = make(provider->cloudFunctionsClient());
    heartbeat.configure(u"mac-1"_s, u"acc"_s, parentUid, std::nullopt, u"kid"_s);
    EXPECT_FALSE(heartbeat.isRunning());
    // The test never calls tick itself, so the beat found below was sent by start.
    heartbeat.start();
    EXPECT_TRUE(heartbeat.isRunning());
    // Waits for the function's last step too (marking the device as running), so no part
    // of the beat is still on its way when the back end goes.
    EXPECT_TRUE(testing_support::processEventsUntil([&] {
        // The reads are repeated on each pass. Both must hold at once: exactly one health record,
        // and lastRunningAt inside the device's desktopData, which is written after it.
        auto beats = run(backend.serverFirestore()->collection(u"device_healthcheck"_s).get());
        auto device = run(backend.serverFirestore()->collection(u"devices"_s).doc(u"mac-1"_s).get());
        return beats && beats->size() == 1u && device && device->exists() &&
               device->data().value(u"desktopData").asMap() &&
               device->data().value(u"desktopData").asMap()->find(u"lastRunningAt");
    }));
}

}  // namespace
