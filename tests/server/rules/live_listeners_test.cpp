#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/firestore/firestore.h"
#include "platform/value/value_json.h"
#include "server/custom_claims.h"
#include "tests/server/support/two_families.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using platform::firestore::DocumentSnapshot;
using platform::firestore::QuerySnapshot;
using testing_support::Member;
using testing_support::processEventsUntil;
using testing_support::run;

namespace {

// What one listener heard, in order: a document's "name" (or "missing"), a query's
// document ids joined by commas, or an error code.
struct ListenerHeard {
    QStringList events;
    bool ended() const { return !events.isEmpty() && events.back() == u"permission-denied"; }
};

platform::firestore::DocumentSnapshotCallback heardDocument(ListenerHeard& heard) {
    return [&heard](const platform::Expected<DocumentSnapshot>& snapshot) {
        if (!snapshot)
            heard.events.append(snapshot.error().code);
        else if (!snapshot->exists())
            heard.events.append(u"missing"_s);
        else
            heard.events.append(platform::toJsonText(Value(snapshot->data())));
    };
}

platform::firestore::QuerySnapshotCallback heardQuery(ListenerHeard& heard) {
    return [&heard](const platform::Expected<QuerySnapshot>& snapshot) {
        if (!snapshot) return heard.events.append(snapshot.error().code);
        QStringList shown;
        for (const auto& document : snapshot->docs())
            shown.append(document.id() + u'=' + platform::toJsonText(Value(document.data())));
        heard.events.append(shown.join(u", "));
    };
}

// A document of family A1 that appears after family A2's program started listening
// where it would be: the listener ends without ever hearing it.
struct ForeignLaterDocument {
    const char* path;
    const char* json;  // what the back end writes there for family A1
};

std::ostream& operator<<(std::ostream& out, const ForeignLaterDocument& c) { return out << c.path; }

class ForeignDocumentListenerTest : public testing_support::TwoFamilies,
                                    public ::testing::WithParamInterface<ForeignLaterDocument> {};

TEST_P(ForeignDocumentListenerTest, AListenerOnAMissingDocumentNeverHearsAnotherFamilyCreateIt) {
    const QString path = QString::fromUtf8(GetParam().path);
    const auto data = platform::parseJson(QString::fromUtf8(GetParam().json));
    ASSERT_TRUE(data && data->isMap());
    signInAs(Member::ParentOfA2);
    ListenerHeard attacker, witness;
    auto listening = appDb().doc(path).snapshots(heardDocument(attacker));
    auto watching = serverDb().doc(path).snapshots(heardDocument(witness));
    ASSERT_TRUE(processEventsUntil([&] { return !attacker.events.isEmpty() && !witness.events.isEmpty(); }));
    ASSERT_EQ(attacker.events, QStringList{u"missing"_s});

    ASSERT_TRUE(run(serverDb().doc(path).set(*data->asMap())));
    // Later heartbeats too: the listener stays ended.
    ValueMap next = *data->asMap();
    next.insert(u"seen"_s, 2);
    ASSERT_TRUE(run(serverDb().doc(path).set(next)));
    ASSERT_TRUE(processEventsUntil([&] { return witness.events.size() == 3; }));
    EXPECT_EQ(attacker.events, (QStringList{u"missing"_s, u"permission-denied"_s}));
}

INSTANTIATE_TEST_SUITE_P(
    FamilyA1, ForeignDocumentListenerTest,
    ::testing::Values(ForeignLaterDocument{"devices/dev-new", R"({"accountIds": ["A1"], "unlockPin": "4321"})"},
                      ForeignLaterDocument{"device_healthcheck/hb-a1", R"({"accountId": "A1", "deviceId": "dev-a1"})"},
                      ForeignLaterDocument{"users/u-new", R"({"accountsMap": {"A1": "Parent"}})"},
                      ForeignLaterDocument{"survey_votes/vote-a1", R"({"accountId": "A1", "vote": 3})"}));

// How a parent of family A2 loses what they were listening to.
enum class ListenerAccessLoss {
    None,
    TakenOutOfTheFamily,
    PasswordReset,
    AccountDisabled,
    SignedOut,
    AnotherFamilySignsIn
};

std::ostream& operator<<(std::ostream& out, ListenerAccessLoss loss) {
    static const char* const kNames[] = {"none",       "taken out of the family", "password reset", "account disabled",
                                         "signed out", "another family signs in"};
    return out << kNames[int(loss)];
}

class LostAccessListenerTest : public testing_support::TwoFamilies,
                               public ::testing::WithParamInterface<ListenerAccessLoss> {
protected:
    void lose(ListenerAccessLoss loss) {
        const QString uid = uidOf(Member::ParentOfA2);
        platform::AuthStore& auth = backend.authStore();
        switch (loss) {
        case ListenerAccessLoss::None: break;
        case ListenerAccessLoss::TakenOutOfTheFamily:
            ASSERT_TRUE(server::updateCustomClaims(auth, uid, {{u"account_id"_s, Value()}}));
            break;
        case ListenerAccessLoss::PasswordReset: {
            auto link = auth.generatePasswordResetLink(emailOf(uid));
            ASSERT_TRUE(link);
            ASSERT_TRUE(
                run(auth.confirmPasswordReset(platform::AuthStore::actionCodeOfLink(*link), u"new-secret-pass"_s)));
            break;
        }
        case ListenerAccessLoss::AccountDisabled: ASSERT_TRUE(auth.setDisabled(uid, true)); break;
        // The program's sign-in ends: what it listened to as that parent is not heard
        // after, by nobody nor by the next family signed in on this computer.
        case ListenerAccessLoss::SignedOut: signInAs(Member::Nobody); break;
        case ListenerAccessLoss::AnotherFamilySignsIn: signInAs(Member::ParentOfA1); break;
        }
    }
};

// Listeners started while the caller could read are judged again at each change, as
// the caller is then: a document listener ends, a query leaves the document out.
TEST_P(LostAccessListenerTest, ListenersFollowWhatTheCallerMayReadNow) {
    const ListenerAccessLoss loss = GetParam();
    const QString avatars = u"accounts/A2/avatars"_s;
    signInAs(Member::ParentOfA2);
    ListenerHeard document, query, witness;
    auto onDocument = appDb().doc(avatars + u"/av-a2"_s).snapshots(heardDocument(document));
    auto onQuery = appDb().collection(avatars).snapshots(heardQuery(query));
    auto watching = serverDb().collection(avatars).snapshots(heardQuery(witness));
    ASSERT_TRUE(processEventsUntil(
        [&] { return !document.events.isEmpty() && !query.events.isEmpty() && !witness.events.isEmpty(); }));
    ASSERT_EQ(query.events, QStringList{u"av-a2={\"name\":\"Kid\"}"_s});

    lose(loss);
    ASSERT_TRUE(run(serverDb().doc(avatars + u"/av-a2"_s).set({{u"name"_s, u"Renamed"_s}, {u"pin"_s, u"1234"_s}})));
    ASSERT_TRUE(run(serverDb().doc(avatars + u"/av-new"_s).set({{u"name"_s, u"Newborn"_s}})));
    ASSERT_TRUE(processEventsUntil([&] { return witness.events.size() == 3; }));

    if (loss == ListenerAccessLoss::None) {
        EXPECT_TRUE(document.events.back().contains(u"Renamed"_s));
        EXPECT_TRUE(query.events.back().contains(u"Newborn"_s));
        return;
    }
    EXPECT_EQ(document.events, (QStringList{u"{\"name\":\"Kid\"}"_s, u"permission-denied"_s}));
    for (const QString& heard : query.events) {
        EXPECT_FALSE(heard.contains(u"Renamed"_s)) << heard.toStdString();
        EXPECT_FALSE(heard.contains(u"Newborn"_s)) << heard.toStdString();
    }
    // The document it could no longer read has left the result.
    EXPECT_EQ(query.events.back(), QString());
}

// A listener started after the loss, by the same program, is judged as the caller is
// then: a sign-in ended by a password reset starts none that hears the family.
TEST_P(LostAccessListenerTest, AListenerStartedAfterTheLossHearsNothing) {
    const ListenerAccessLoss loss = GetParam();
    signInAs(Member::ParentOfA2);
    lose(loss);
    if (loss == ListenerAccessLoss::PasswordReset) EXPECT_FALSE(backend.auth().currentUser());
    ListenerHeard document;
    auto onDocument = appDb().doc(u"accounts/A2/avatars/av-a2"_s).snapshots(heardDocument(document));
    ASSERT_TRUE(processEventsUntil([&] { return !document.events.isEmpty(); }));
    if (loss == ListenerAccessLoss::None)
        EXPECT_EQ(document.events, QStringList{u"{\"name\":\"Kid\"}"_s});
    else
        EXPECT_EQ(document.events, QStringList{u"permission-denied"_s});
}

INSTANTIATE_TEST_SUITE_P(Losses, LostAccessListenerTest,
                         ::testing::Values(ListenerAccessLoss::None, ListenerAccessLoss::TakenOutOfTheFamily,
                                           ListenerAccessLoss::PasswordReset, ListenerAccessLoss::AccountDisabled,
                                           ListenerAccessLoss::SignedOut, ListenerAccessLoss::AnotherFamilySignsIn));

}  // namespace
