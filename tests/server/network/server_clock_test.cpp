#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/firestore/firestore.h"
#include "platform/remote/remote_backend.h"
#include "platform/remote/server_clock.h"
#include "tests/server/network/shared_backend_fixture.h"
#include "tests/support/manual_clock.h"
#include "tests/support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <chrono>

using namespace platform;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testing_support::processEventsUntil;
using testing_support::run;

namespace {

class RemoteServerClockTest : public testing_support::SharedBackendTest {
protected:
    // This computer's own clock, five hours behind the server's.
    testing_support::ManualClock local{QDateTime(QDate(2026, 12, 17), QTime(4, 0), QTimeZone::utc())};
};

// The App's "now" on a computer whose clock is wrong by hours is the server's, stays so as
// time passes and when the computer's clock is set by hand, and what the App stamps agrees
// with what the server stamps.
TEST_F(RemoteServerClockTest, TheAppsTimeIsTheServersWhateverThisComputersClockSays) {
    remote::RemoteBackend remote(address(), local, QDir(dir.path()).filePath(u"session.json"_s));
    const BackendClients clients = remote.clients({});
    ASSERT_EQ(clients.clock, &remote.clock());
    ASSERT_TRUE(processEventsUntil([&] { return remote.clock().isMeasured(); }));
    EXPECT_EQ(clients.clock->nowMicros(), clock.micros());

    clock.advance(90s);
    local.advance(90s);
    local.stepWall(-3h);
    EXPECT_EQ(clients.clock->nowMicros(), clock.micros());
    // What is charged is measured on this computer's monotonic clock, never on wall times.
    EXPECT_EQ(clients.clock->monotonicMicros(), local.monotonicMicros());

    auto& auth = backend->authStore();
    ASSERT_TRUE(auth.ensureUser(u"member"_s));
    ASSERT_TRUE(auth.setCustomClaims(u"member"_s, {{u"account_id"_s, u"A1"_s}}));
    ASSERT_TRUE(run(backend->serverFirestore()->doc(u"accounts/A1"_s).set({{u"accountManagers"_s, ValueList{u"member"_s}}})));
    auto custom = auth.createCustomToken(u"member"_s);
    ASSERT_TRUE(custom);
    ASSERT_TRUE(run(clients.auth->signInWithCustomToken(*custom)));
    // Identity tokens end by the server's stamps; a clock hours off would renew each one
    // at once or keep a dead one.
    auto token = run(clients.auth->idTokenResult());
    ASSERT_TRUE(token);
    EXPECT_GT(token->expirationTime, clients.clock->now());
    EXPECT_LT(token->expirationTime, clients.clock->now().addSecs(2 * 60 * 60));

    auto mode = clients.documents->doc(u"accounts/A1/avatars/ann"_s);
    ASSERT_TRUE(run(mode.set({{u"startedAt"_s, Timestamp::fromMicrosecondsSinceEpoch(clients.clock->nowMicros())},
                              {u"stampedAt"_s, Value::serverTimestamp()}})));
    auto read = run(mode.get());
    ASSERT_TRUE(read) << read.error().message.toStdString();
    EXPECT_EQ(read->data()[u"startedAt"].asTimestamp(), read->data()[u"stampedAt"].asTimestamp());
}

// The server's clock is corrected: the next reading follows it.
TEST_F(RemoteServerClockTest, ANewReadingFollowsTheServersCorrectedClock) {
    remote::RemoteConnection connection(address());
    remote::ServerClock serverClock(connection, local);
    // Before any reading this computer's clock stands in.
    EXPECT_EQ(serverClock.nowMicros(), local.micros());
    ASSERT_TRUE(run(serverClock.measure()));
    EXPECT_EQ(serverClock.nowMicros(), clock.micros());

    clock.stepWall(-2min);
    EXPECT_NE(serverClock.nowMicros(), clock.micros());
    ASSERT_TRUE(run(serverClock.measure()));
    EXPECT_EQ(serverClock.nowMicros(), clock.micros());
}

// With the server away the last reading stays; the failed reading is the caller's error.
TEST_F(RemoteServerClockTest, AFailedReadingKeepsTheLastOne) {
    remote::RemoteConnection connection(address());
    remote::ServerClock serverClock(connection, local);
    ASSERT_TRUE(run(serverClock.measure()));
    restartNetwork([&] {
        ASSERT_TRUE(processEventsUntil([&] { return !connection.isConnected(); }));
        local.stepWall(1h);
        auto failed = run(serverClock.measure());
        ASSERT_FALSE(failed);
        EXPECT_EQ(serverClock.nowMicros(), clock.micros());
    });
}

}  // namespace
