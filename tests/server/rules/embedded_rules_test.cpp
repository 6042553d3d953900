/*
 * Runs the embedded back end in a temporary directory with the server attached, and checks through
 * the client interface which reads, writes, queries and listeners are let through. The fixture
 * seeds one account, gives it a claim on the family "fam" and writes the family document. Requests
 * made through db() are judged for whoever is signed in, while serverDb() seeds and changes data
 * unjudged. Refusals come back as values with the code "permission-denied", so the tests compare
 * codes, and results that arrive later are waited for by processing events.
 */
#include "app/model/activity_reward.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/backend/embedded_backend.h"
#include "platform/firestore/firestore.h"
#include "server/custom_claims.h"
#include "server/server.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using testing_support::run;

namespace {

// The App's requests against the back end the program runs, with the server's rules
// and reactions in place.
class EmbeddedRulesTest : public ::testing::Test {
protected:
    // The options are set before the back end opens, and the server is attached before any data is
    // seeded. A failed ASSERT here makes GoogleTest skip the test body, so the tests can rely on
    // the seeded account and family.
    void SetUp() override {
        auto options = testing_support::cheapAuthOptions();
        backend.setAuthOptions(options);
        ASSERT_TRUE(backend.open());
        server = std::make_unique<server::Server>(backend);
        auto user = run(backend.authStore().createUser(u"parent@example.com"_s, u"secret-pass"_s));
        ASSERT_TRUE(user);
        // This claim ties the user to the family. A later test changes it to "other" and the same
        // user is then refused.
        ASSERT_TRUE(server::updateCustomClaims(backend.authStore(), user->uid, {{u"account_id"_s, u"fam"_s}}));
        // The parent manages the family.
        ASSERT_TRUE(run(serverDb().doc(u"accounts/fam"_s).set({{u"accountManagers"_s, ValueList{Value(user->uid)}}})));
        testing_support::drainEvents();
    }

    // Creating the account in SetUp signs nobody in, so a test that needs a caller calls this
    // itself. A failed ASSERT leaves only this helper, not the test that called it.
    void signIn() {
        ASSERT_TRUE(run(backend.auth().signInWithEmailAndPassword(u"parent@example.com"_s, u"secret-pass"_s)));
    }

    platform::firestore::Firestore& db() { return *backend.firestore(); }
    // The back end's own client, which the rules do not judge.
    platform::firestore::Firestore& serverDb() { return *backend.serverFirestore(); }

    // Members are destroyed in reverse order, so the server goes first, then the back end it was
    // given, and the directory is removed last.
    QTemporaryDir dir;
    platform::EmbeddedBackend backend{dir.path()};
    std::unique_ptr<server::Server> server;
};

TEST_F(EmbeddedRulesTest, AMemberWorksInTheirFamilyAndIsRefusedElsewhere) {
    signIn();
    ASSERT_TRUE(run(db().doc(u"accounts/fam/avatars/av1"_s)
                        .set({{u"name"_s, u"Ann"_s}, {u"pointsObj"_s, ActivityReward(0, 0, 0, 0).forRequest()}})));
    // No session is stored here, so success means the query was permitted, not that it found
    // something.
    auto sessions = run(db().collection(u"accounts/fam/sessions"_s).where(u"paid"_s, u"==", false).get());
    EXPECT_TRUE(sessions);

    // Nothing is stored at this path either, yet the answer is a refusal and not an empty
    // snapshot, so a caller can't learn whether the document exists.
    auto foreign = run(db().doc(u"accounts/other/avatars/av9"_s).get());
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().code, u"permission-denied"_s);
    // A collection group spans the sessions of all families, so belonging to one of them is not
    // enough.
    auto everyFamily = run(db().collectionGroup(u"sessions"_s).get());
    ASSERT_FALSE(everyFamily);
    EXPECT_EQ(everyFamily.error().code, u"permission-denied"_s);
    auto summary = run(db().doc(u"accounts/fam/dailysummary/d1"_s).set({{u"countOfSessions"_s, 3}}));
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error().code, u"permission-denied"_s);

    // Stays empty until the listener first reports, which lets the wait below tell silence from an
    // answer. It is declared before the listener, whose callback writes to it by reference.
    std::optional<QString> heard;
    auto listener = db().doc(u"accounts/other"_s).snapshots(
        [&](const platform::Expected<platform::firestore::DocumentSnapshot>& snapshot) {
            heard = snapshot ? u"data"_s : snapshot.error().code;
        });
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return heard.has_value(); }));
    EXPECT_EQ(*heard, u"permission-denied"_s);
}

TEST_F(EmbeddedRulesTest, DevicesAreJudgedByTheFamiliesTheyList) {
    for (const auto& [id, account] : {std::pair{u"dev1"_s, u"fam"_s}, std::pair{u"dev2"_s, u"other"_s}}) {
        // Seeded through the unjudged client, since dev2 belongs to a family the user is not in.
        ASSERT_TRUE(run(serverDb().doc(u"devices/"_s + id).set({{u"accountIds"_s, ValueList{Value(account)}}})));
    }
    signIn();

    EXPECT_TRUE(run(db().doc(u"devices/dev1"_s).get()));
    EXPECT_FALSE(run(db().doc(u"devices/dev2"_s).get()));
    // The filter limits the result to devices listing "fam", so it passes. The unfiltered query
    // after it would also take in dev2 and is refused whole, not trimmed.
    EXPECT_TRUE(run(db().collection(u"devices"_s).where(u"accountIds"_s, u"array-contains", u"fam"_s).get()));
    EXPECT_FALSE(run(db().collection(u"devices"_s).get()));
    // The applications carry no family of their own here; the answer follows the accountIds of the
    // device above them.
    EXPECT_TRUE(run(db().collection(u"devices/dev1/applications"_s).get()));
    EXPECT_FALSE(run(db().collection(u"devices/dev2/applications"_s).get()));
}

TEST_F(EmbeddedRulesTest, TheReactionsWorkThroughTheBackEndsOwnClient) {
    signIn();
    // The balance starts at zero, so the 4 tokens awaited below can only come from the movement.
    ASSERT_TRUE(run(db().doc(u"accounts/fam/avatars/av1"_s)
                        .set({{u"name"_s, u"Ann"_s}, {u"pointsObj"_s, ActivityReward(0, 0, 0, 0).forRequest()}})));
    ASSERT_TRUE(run(db().doc(u"accounts/fam/transactions/t1"_s)
                        .set({{u"accountId"_s, u"fam"_s},
                              {u"action"_s, u"tokens-add"_s},
                              {u"avatarMap"_s, ValueMap{{u"av1"_s, u""_s}}},
                              {u"avatarId"_s, u"av1"_s},
                              {u"createdAt"_s, platform::Timestamp{1'773'000'000, 0}},
                              {u"given"_s, ActivityReward(0, 0, 0, 4).forRequest()},
                              {u"doneAt"_s, Value()}})));
    // A failed read gives -1, a value no expected balance here has, so the wait goes on instead of
    // dereferencing a missing result.
    const auto tokens = [&] {
        auto avatar = run(db().doc(u"accounts/fam/avatars/av1"_s).get());
        return avatar ? ActivityReward::fromJson(*avatar->data().value(u"pointsObj").asMap()).tokens : -1.0;
    };
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return tokens() == 4; }));

    // Once settled, the movement is history: clearing its time would have it settled again.
    auto reopened = run(db().doc(u"accounts/fam/transactions/t1"_s).update(ValueMap{{u"doneAt"_s, Value()}}));
    ASSERT_FALSE(reopened);
    EXPECT_EQ(reopened.error().code, u"permission-denied"_s);
    auto raised = run(db().doc(u"accounts/fam/avatars/av1"_s)
                          .update(ValueMap{{u"pointsObj"_s, ActivityReward(0, 0, 0, 8).forRequest()}}));
    ASSERT_FALSE(raised);
    // Still 4 and not 8: the refused update left the balance as the movement made it.
    EXPECT_EQ(tokens(), 4);

    // Signed out, the App sees nothing of the family.
    ASSERT_TRUE(run(backend.auth().signOut()));
    auto avatar = run(db().doc(u"accounts/fam/avatars/av1"_s).get());
    ASSERT_FALSE(avatar);
    EXPECT_EQ(avatar.error().code, u"permission-denied"_s);
}

// Whoever knew the old password is out at the reset, not at their next token refresh.
TEST_F(EmbeddedRulesTest, APasswordResetEndsTheRightsOfEarlierSignIns) {
    signIn();
    ASSERT_TRUE(run(db().doc(u"accounts/fam/avatars/av1"_s).set({{u"name"_s, u"Ann"_s}})));
    auto link = backend.authStore().generatePasswordResetLink(u"parent@example.com"_s);
    ASSERT_TRUE(link);
    ASSERT_TRUE(run(
        backend.authStore().confirmPasswordReset(platform::AuthStore::actionCodeOfLink(*link), u"new-secret-pass"_s)));
    // The sign-in from before the reset is still the one in use here, and its very next read is
    // refused.
    auto read = run(db().doc(u"accounts/fam/avatars/av1"_s).get());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, u"permission-denied"_s);
    EXPECT_FALSE(backend.auth().currentUser());  // signed out at once, not at the next refresh

    ASSERT_TRUE(run(backend.auth().signInWithEmailAndPassword(u"parent@example.com"_s, u"new-secret-pass"_s)));
    EXPECT_TRUE(run(db().doc(u"accounts/fam/avatars/av1"_s).get()));
}

TEST_F(EmbeddedRulesTest, OnlyTheBackEndsOwnClientPassesEveryRule) {
    signIn();
    const QString summary = u"accounts/fam/dailysummary/d1"_s;
    auto refused = run(db().doc(summary).set({{u"countOfSessions"_s, 1}}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, u"permission-denied"_s);
    ASSERT_TRUE(run(serverDb().doc(summary).set({{u"countOfSessions"_s, 2}})));
    // A reference made from the server's client keeps its client, a query on it too.
    const auto family = serverDb().doc(u"accounts/fam"_s);
    ASSERT_TRUE(run(family.collection(u"dailysummary"_s).doc(u"d2"_s).set({{u"countOfSessions"_s, 3}})));
    EXPECT_TRUE(run(family.collection(u"dailysummary"_s).get()));
    // A member may read the summary though not write it. The value 2 is the server's, so the
    // refused write of 1 left no trace.
    auto read = run(db().doc(summary).get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->data().value(u"countOfSessions"), Value(2));
}

// The store judges an operation on its own thread, after the call that issued it: it
// is judged as coming from whoever was signed in when it was issued.
TEST_F(EmbeddedRulesTest, AnOperationIsJudgedAsItsIssuerWhateverHappensBeforeItRuns) {
    signIn();
    // One reference serves the whole test across sign-out and sign-in, so the caller must be taken
    // at each call and not when the reference is made.
    const auto avatar = db().doc(u"accounts/fam/avatars/av1"_s);
    auto issuedSignedIn = avatar.set({{u"name"_s, u"Ann"_s}});
    ASSERT_TRUE(run(backend.auth().signOut()));
    auto issuedSignedOut = avatar.get();
    // Signing in again before either result is collected means a check against the current user
    // would wrongly let the signed-out read pass.
    signIn();
    EXPECT_TRUE(run(std::move(issuedSignedIn)));
    auto read = run(std::move(issuedSignedOut));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, u"permission-denied"_s);
    // Claims changed after the call count from the next one on.
    auto issuedAsMember = avatar.get();
    const QString uid = backend.auth().currentUser()->uid;
    ASSERT_TRUE(server::updateCustomClaims(backend.authStore(), uid, {{u"account_id"_s, u"other"_s}}));
    EXPECT_TRUE(run(std::move(issuedAsMember)));
    EXPECT_FALSE(run(avatar.get()));
}

TEST_F(EmbeddedRulesTest, TheHandOffIsReadByItsKeyAndNeverListed) {
    // As the pairing function writes it.
    ASSERT_TRUE(run(serverDb().doc(u"authentication/7Q2-K9"_s).set({{u"deviceName"_s, u"Mac"_s}})));
    // No one is signed in during this test: knowing the key is enough to read the document, while
    // listing the collection is refused.
    auto byKey = run(db().doc(u"authentication/7Q2-K9"_s).get());
    ASSERT_TRUE(byKey);
    EXPECT_EQ(byKey->data().value(u"deviceName"), Value(u"Mac"_s));
    auto listed = run(db().collection(u"authentication"_s).get());
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().code, u"permission-denied"_s);
}

}  // namespace
