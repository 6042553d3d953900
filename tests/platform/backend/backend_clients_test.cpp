/*
 * Checks an EmbeddedBackend that runs on a hand-moved clock. The fixture opens a back end on a
 * fresh temporary folder, and one test then writes through its documents, storage and analytics to
 * see which time each one records. The other compares the bundle returned by clients() with the
 * back end's own accessors, and with what a back end that was never opened returns.
 */
#include "platform/backend/embedded_backend.h"
#include "platform/embedding/device_preferences.h"
#include "platform/firestore/firestore.h"
#include "platform/http/http_host.h"
#include "platform/preferences/async_preferences.h"
#include "platform/sinks/analytics_sink.h"
#include "platform/storage/storage.h"
#include "tests/support/manual_clock.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;
using testing_support::run;

namespace {

// The 123 milliseconds let the checks notice a stamp that was cut to whole seconds.
const QDateTime kStart(QDate(2031, 5, 6), QTime(7, 8, 9, 123), QTimeZone::utc());

class BackendClockTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(backend.open()); }

    QTemporaryDir dir;
    // Declared before the back end, which keeps referring to this clock: members are destroyed in
    // reverse order, so the clock and the folder outlive it.
    testing_support::ManualClock clock{kStart};
    EmbeddedBackend backend{dir.path(), clock};
};

// Server timestamps, expiry, storage stamps and sink records all follow the given
// clock, never the computer's.
TEST_F(BackendClockTest, EveryPartStampsWithTheGivenClock) {
    const Timestamp start = Timestamp::fromDateTime(kStart);
    auto& documents = *backend.firestore();
    ASSERT_TRUE(run(documents.doc(u"a/1"_s).set(ValueMap{{u"at"_s, Value::serverTimestamp()}})));
    auto read = run(documents.doc(u"a/1"_s).get());
    ASSERT_TRUE(read);
    // The write replaces the server timestamp placeholder with the clock's time, so the document
    // read back holds a plain timestamp.
    EXPECT_TRUE(read->data().value(u"at"_s).identicalTo(Value(start)));

    auto stored = backend.storage().putNow(backend.storage().defaultBucket(), u"f.txt"_s, "x", std::nullopt, {});
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->timeCreated.millisecondsSinceEpoch(), kStart.toMSecsSinceEpoch());

    ASSERT_TRUE(backend.analytics().logEvent(u"GENERAL_SIGN_UP"_s));
    EXPECT_EQ(backend.analytics().events().back().value(u"time"_s), Value(u"2031-05-06T07:08:09.123Z"_s));

    // Expires at 08:08:09.000. The first sweep runs at 07:08:09.123 and deletes nothing; after the
    // two-hour step it is 09:08:09.123, so the second deletes this one document.
    const Timestamp inAnHour{start.seconds + 3600, 0};
    ASSERT_TRUE(run(documents.doc(u"a/2"_s).set(ValueMap{{u"ttl"_s, inAnHour}})));
    ASSERT_EQ(*documents.deleteExpiredDocuments(), 0);
    clock.advance(std::chrono::hours(2));
    ASSERT_EQ(*documents.deleteExpiredDocuments(), 1);
    ASSERT_TRUE(backend.analytics().logEvent(u"GENERAL_SIGN_UP"_s));
    EXPECT_EQ(backend.analytics().events().back().value(u"time"_s), Value(u"2031-05-06T09:08:09.123Z"_s));
}

TEST_F(BackendClockTest, ClientsAreTheBackEndsOwnAndEmptyBeforeItOpens) {
    const BackendClients clients = backend.clients();
    EXPECT_EQ(clients.documents, backend.firestore());
    EXPECT_EQ(clients.auth, &backend.auth());
    // The App's storage is a checked handle on the back end's objects, never the
    // unchecked storage the back end works with.
    ASSERT_NE(clients.storage, nullptr);
    EXPECT_NE(clients.storage, &backend.storage());
    ASSERT_TRUE(backend.storage().putNow(backend.storage().defaultBucket(), u"a/b.txt"_s, "b", std::nullopt, {}));
    EXPECT_EQ(clients.storage->getNow(backend.storage().defaultBucket(), u"a/b.txt"_s, 10).value(), "b");
    EXPECT_EQ(clients.analytics, &backend.analytics());
    EXPECT_EQ(clients.crashReporter, &backend.crashReporter());
    EXPECT_EQ(clients.pushMessages, &backend.pushMessages());
    EXPECT_EQ(clients.clock, &clock);
    EXPECT_EQ(clients.functionsAddress, backend.httpHost().baseUrl());
    ASSERT_NE(clients.preferences, nullptr);
    EXPECT_EQ(&clients.preferences->async(), &backend.asyncPreferences());
    // A second call hands out the same preferences object, not a new one over the same store.
    EXPECT_EQ(backend.clients().preferences, clients.preferences);

    // Until open() has run there are no documents or preferences to hand out, so these pointers
    // are null.
    QTemporaryDir other;
    EmbeddedBackend unopened(other.path());
    EXPECT_EQ(unopened.clients().preferences, nullptr);
    EXPECT_EQ(unopened.clients().documents, nullptr);
}

}  // namespace
