/*
 * Seeds one embedded back end with two parallel families and a staff user, then lets a test act as
 * one of them. SetUp writes accounts and documents through the back end's own clients, with the
 * server already constructed. After that, signInAs switches the App's client, while bearerOf mints
 * a token without touching that sign-in. Both rely on uidOf giving the same ids that SetUp stored.
 */
#include "tests/server/support/two_families.h"

#include "platform/auth/auth_client.h"
#include "platform/auth/auth_types.h"
#include "platform/firestore/firestore.h"
#include "server/custom_claims.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/test_support.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace testing_support {

std::ostream& operator<<(std::ostream& out, Member member) {
    switch (member) {
    case Member::Nobody: return out << "nobody";
    case Member::ParentOfA1: return out << "parent of A1";
    case Member::ParentOfA2: return out << "parent of A2";
    case Member::Staff: return out << "staff";
    }
    return out;
}

QString TwoFamilies::emailOf(const QString& uid) { return uid + u"@example.com"_s; }

// These ids are spelled out here and built separately in SetUp, so change both together; Nobody
// gives an empty id.
QString TwoFamilies::uidOf(Member member) {
    switch (member) {
    case Member::Nobody: return {};
    case Member::ParentOfA1: return u"u-a1"_s;
    case Member::ParentOfA2: return u"u-a2"_s;
    case Member::Staff: return u"u-staff"_s;
    }
    return {};
}

void TwoFamilies::SetUp() {
    backend.setAuthOptions(cheapAuthOptions());
    ASSERT_TRUE(backend.open());
    server = std::make_unique<server::Server>(backend);
    // The lower-cased account names the rest: "A1" gives user "u-a1", device "dev-a1" and avatar
    // "accounts/A1/avatars/av-a1".
    for (const QString& account : {QString::fromUtf16(kFamilyA1), QString::fromUtf16(kFamilyA2)}) {
        const QString suffix = account.toLower();
        const QString uid = u"u-"_s + suffix;
        ASSERT_TRUE(run(backend.authStore().setEmailAndPassword(uid, emailOf(uid), QString::fromUtf16(kPassword))));
        ASSERT_TRUE(server::updateCustomClaims(backend.authStore(), uid, {{u"account_id"_s, account}}));
        ASSERT_TRUE(run(serverDb().doc(u"accounts/"_s + account).set({{u"accountManagers"_s, ValueList{Value(uid)}}})));
        ASSERT_TRUE(run(serverDb().doc(u"users/"_s + uid).set({{u"accountsMap"_s, ValueMap{{account, u"Parent"_s}}}})));
        ASSERT_TRUE(
            run(serverDb().doc(u"devices/dev-"_s + suffix).set({{u"accountIds"_s, ValueList{Value(account)}}})));
        ASSERT_TRUE(
            run(serverDb().doc(u"accounts/%1/avatars/av-%2"_s.arg(account, suffix)).set({{u"name"_s, u"Kid"_s}})));
    }
    ASSERT_TRUE(run(
        backend.authStore().setEmailAndPassword(u"u-staff"_s, emailOf(u"u-staff"_s), QString::fromUtf16(kPassword))));
    ASSERT_TRUE(server::setStaff(backend.authStore(), u"u-staff"_s, true));
    drainEvents();
}

// The server goes first because it was built on the back end, which lives until the fixture's
// members are destroyed.
void TwoFamilies::TearDown() {
    drainEvents();
    server.reset();
}

// A failed ASSERT here returns only from this method, so the calling test runs on.
void TwoFamilies::signInAs(Member member) {
    ASSERT_TRUE(run(backend.auth().signOut()));
    if (member == Member::Nobody) return;
    ASSERT_TRUE(run(backend.auth().signInWithEmailAndPassword(emailOf(uidOf(member)), QString::fromUtf16(kPassword))));
}

// A failed mint marks the test failed and yields an empty array instead of dereferencing the
// missing token.
QByteArray TwoFamilies::bearerOf(Member member) {
    auto token = backend.authStore().mintIdToken(uidOf(member), u"custom"_s);
    EXPECT_TRUE(token);
    return token ? "Bearer " + token->token.toLatin1() : QByteArray();
}

}  // namespace testing_support
