#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/backend/embedded_backend.h"
#include "platform/firestore/firestore.h"
#include "server/custom_claims.h"
#include "server/server.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/manual_clock.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using platform::Value;
using platform::ValueMap;
using testing_support::run;

namespace {

// The hand-off documents as the program's own back end guards them: a key is its
// secret, and a pairing code is short enough to be found by trying codes in turn.
class HandOffGuessingTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto options = testing_support::cheapAuthOptions();
        backend.setAuthOptions(options);
        ASSERT_TRUE(backend.open());
        server = std::make_unique<server::Server>(backend);
        testing_support::drainEvents();
    }

    void signInAs(const QString& email, const ValueMap& claims) {
        auto user = run(backend.authStore().createUser(email, u"secret-pass"_s));
        ASSERT_TRUE(user);
        ASSERT_TRUE(server::updateCustomClaims(backend.authStore(), user->uid, claims));
        testing_support::drainEvents();
        ASSERT_TRUE(run(backend.auth().signInWithEmailAndPassword(email, u"secret-pass"_s)));
    }

    // A code as the pairing function writes it, through the back end's own client.
    void issueCode(const QString& code) {
        const platform::Timestamp now = platform::Timestamp::fromMillisecondsSinceEpoch(clock.micros() / 1000);
        ASSERT_TRUE(run(backend.serverFirestore()
                            ->doc(u"authentication/"_s + code)
                            .set({{u"deviceName"_s, u"Study Mac"_s},
                                  {u"platform"_s, u"darwin"_s},
                                  {u"createdAt"_s, now},
                                  {u"ttl"_s, platform::Timestamp{now.seconds + 600, 0}}})));
    }

    // A hand-off as its writers give it: with the expiry every one must carry.
    ValueMap expiring(ValueMap fields, std::chrono::seconds lifetime = 10min) {
        fields.insert(u"ttl"_s, platform::Timestamp::fromMillisecondsSinceEpoch(clock.micros() / 1000 +
                                                                                 lifetime.count() * 1000));
        return fields;
    }

    // What the App's client gets for `authentication/{key}`: "found", "missing" or the error.
    QString read(const QString& key) {
        auto snapshot = run(db().doc(u"authentication/"_s + key).get());
        if (!snapshot) return snapshot.error().code;
        return snapshot->exists() ? u"found"_s : u"missing"_s;
    }

    // Guesses keys that name nothing until one is refused; how many were answered.
    int guessUntilRefused(const QString& prefix) {
        for (int i = 0; i < 1000; ++i)
            if (read(prefix + QString::number(i)) != u"missing"_s) return i;
        return 1000;
    }

    platform::firestore::Firestore& db() { return *backend.firestore(); }

    testing_support::ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc())};
    QTemporaryDir dir;
    platform::EmbeddedBackend backend{dir.path(), clock};
    std::unique_ptr<server::Server> server;
};

TEST_F(HandOffGuessingTest, GuessingIsRefusedAfterTheBoundForEveryKeyUntilTheWindowEnds) {
    issueCode(u"7Q2K9"_s);
    EXPECT_EQ(guessUntilRefused(u"ZZZ"_s), 20);
    // The real code is refused as well, so a refusal tells nothing; a listener hears why.
    EXPECT_EQ(read(u"7Q2K9"_s), u"permission-denied"_s);
    std::optional<QString> heard;
    auto listener = db().doc(u"authentication/7Q2K9"_s)
                        .snapshots([&](const platform::Expected<platform::firestore::DocumentSnapshot>& snapshot) {
                            heard = snapshot ? u"data"_s : snapshot.error().code;
                        });
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return heard.has_value(); }));
    EXPECT_EQ(*heard, u"permission-denied"_s);
    // Writing to a guessed key is guessing too: nobody hands the waiting computer a token.
    auto hijack = run(db().doc(u"authentication/7Q2K9"_s)
                          .set({{u"customToken"_s, u"forged"_s}}, platform::firestore::SetOptions::merged()));
    ASSERT_FALSE(hijack);
    EXPECT_EQ(hijack.error().code, u"permission-denied"_s);
    // The back end's own client is never limited.
    auto own = run(backend.serverFirestore()->doc(u"authentication/7Q2K9"_s).get());
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->data().contains(u"customToken"));

    clock.advance(9min);
    EXPECT_EQ(read(u"7Q2K9"_s), u"permission-denied"_s);
    clock.advance(1min);
    EXPECT_EQ(read(u"7Q2K9"_s), u"found"_s);
}

TEST_F(HandOffGuessingTest, KeysCreatedByGuessCountAsGuesses) {
    int created = 0;
    while (created < 100 && run(db().doc(u"authentication/NEW%1"_s.arg(created)).set(expiring({{u"deviceName"_s, u"x"_s}}))))
        ++created;
    EXPECT_EQ(created, 20);
}

// "not-found" for an update of a missing key would tell which keys exist.
TEST_F(HandOffGuessingTest, UpdatesByGuessedKeyCountAndAreRefusedAlike) {
    issueCode(u"7Q2K9"_s);
    const auto update = [&](const QString& key) {
        auto updated = run(db().doc(u"authentication/"_s + key).update(ValueMap{{u"email"_s, u"x@example.com"_s}}));
        return updated ? u"updated"_s : updated.error().code;
    };
    int misses = 0;
    while (misses < 100 && update(u"YY%1"_s.arg(misses)) == u"not-found"_s) ++misses;
    EXPECT_EQ(misses, 20);
    EXPECT_EQ(update(u"YYY"_s), u"permission-denied"_s);
    EXPECT_EQ(update(u"7Q2K9"_s), u"permission-denied"_s);
    EXPECT_EQ(read(u"7Q2K9"_s), u"permission-denied"_s);
}

TEST_F(HandOffGuessingTest, EachSignedInCallerHasItsOwnCountAndStaffNone) {
    EXPECT_EQ(guessUntilRefused(u"OUT"_s), 20);
    signInAs(u"parent@example.com"_s, {{u"account_id"_s, u"fam"_s}});
    EXPECT_EQ(guessUntilRefused(u"PARENT"_s), 20);
    signInAs(u"staff@example.com"_s, {{QString::fromUtf16(platform::kStaffClaim), true}});
    for (int i = 0; i < 60; ++i) ASSERT_EQ(read(u"STAFF"_s + QString::number(i)), u"missing"_s);
    ASSERT_TRUE(run(db().doc(u"authentication/STAFFW"_s).set(expiring({{u"deviceName"_s, u"x"_s}}))));
}

// Anyone holding a key may write its document, so none may make one that stays for good.
TEST_F(HandOffGuessingTest, AHandOffIsWrittenOnlyWithAnExpiryWithinHours) {
    const auto create = [&](const QString& key, const ValueMap& fields) {
        return run(db().doc(u"authentication/"_s + key).set(fields)).hasValue();
    };
    EXPECT_FALSE(create(u"K1"_s, {{u"deviceName"_s, u"x"_s}}));
    EXPECT_FALSE(create(u"K2"_s, {{u"deviceName"_s, u"x"_s}, {u"ttl"_s, u"never"_s}}));
    EXPECT_FALSE(create(u"K3"_s, expiring({{u"deviceName"_s, u"x"_s}}, 24h)));
    EXPECT_TRUE(create(u"K4"_s, expiring({{u"deviceName"_s, u"x"_s}}, 6h)));
    EXPECT_TRUE(create(u"K5"_s, expiring({{u"deviceName"_s, u"x"_s}})));
    // Nor may a later write take the expiry away or push it out.
    EXPECT_FALSE(run(db().doc(u"authentication/K5"_s).update(ValueMap{{u"ttl"_s, Value()}})).hasValue());
    EXPECT_FALSE(run(db().doc(u"authentication/K5"_s).update(expiring({}, 48h))).hasValue());
    EXPECT_TRUE(run(db().doc(u"authentication/K5"_s).update(ValueMap{{u"email"_s, u"x@example.com"_s}})).hasValue());
}

// The desktop's sign-in page renews its code every minute, listens to it and deletes the
// one it replaces, for as long as the page is open; a parent then answers with a token.
TEST_F(HandOffGuessingTest, ThePairingPageKeepsWorkingForHours) {
    platform::Subscription listener;
    std::optional<QString> token;
    QString previous;
    for (int minute = 0; minute < 180; ++minute) {
        const QString code = u"C%1"_s.arg(minute, 4, 10, QChar(u'0'));
        issueCode(code);
        std::optional<QString> heard;
        listener = db().doc(u"authentication/"_s + code)
                       .snapshots([&](const platform::Expected<platform::firestore::DocumentSnapshot>& snapshot) {
                           if (!snapshot)
                               heard = snapshot.error().code;
                           else if (const QString* given = snapshot->data().value(u"customToken").asText())
                               token = *given;
                           else
                               heard = u"listening"_s;
                       });
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return heard.has_value(); }));
        ASSERT_EQ(*heard, u"listening"_s) << minute;
        if (!previous.isEmpty()) {
            ASSERT_TRUE(run(db().doc(u"authentication/"_s + previous).remove())) << minute;
        }
        previous = code;
        clock.advance(1min);
    }
    signInAs(u"parent@example.com"_s, {{u"account_id"_s, u"fam"_s}});
    ASSERT_TRUE(run(db().doc(u"authentication/"_s + previous)
                        .set({{u"customToken"_s, u"token-for-the-mac"_s}, {u"accountId"_s, u"fam"_s}},
                             platform::firestore::SetOptions::merged())));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return token.has_value(); }));
    EXPECT_EQ(*token, u"token-for-the-mac"_s);
}

}  // namespace
