#include "platform/auth/auth_store.h"
#include "platform/firestore/firestore.h"
#include "platform/remote/remote_connection.h"
#include "platform/value/value_json.h"
#include "tests/server/network/shared_backend_fixture.h"
#include "tests/support/test_support.h"

#include <QCborMap>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace platform;
namespace fs = platform::firestore;
using namespace Qt::StringLiterals;
using testing_support::processEventsUntil;
using testing_support::RemoteComputer;
using testing_support::run;

namespace {

// A computer joins a family served by the server: it asks for a pairing code while nobody
// is signed in on it, follows its own hand-off document, and a parent on another computer
// answers the code with a sign-in token of the family's account.
class PairingJoinTest : public testing_support::SharedBackendTest {
protected:
    void SetUp() override {
        SharedBackendTest::SetUp();
        if (HasFatalFailure()) return;
        serverSide->setNetworkAddress(address().toString());
    }

    // A forwarded function call; its answer's body as text, or the status on failure.
    static Expected<QByteArray> callFunction(RemoteComputer& computer, const QString& name, const QByteArray& body) {
        auto answered = run(computer.connection.call(
            u"function"_s,
            QCborMap{
                {u"path"_s, QString(u"/functions/"_s + name)}, {u"body"_s, body}, {u"type"_s, u"application/json"_s}},
            false));
        if (!answered) return answered.error();
        const qint64 status = answered->toMap().value(u"status"_s).toInteger();
        if (status != 200) return Error{u"status"_s, QString::number(status)};
        return answered->toMap().value(u"body"_s).toByteArray();
    }
};

TEST_F(PairingJoinTest, TheParentsComputerLinksANewOneWhichThenSeesTheFamily) {
    ASSERT_TRUE(run(backend->serverFirestore()->doc(u"accounts/A1/modes/school"_s).set({{u"name"_s, u"School"_s}})));
    auto parent = computer();
    signIn(*parent, u"parent"_s, u"A1"_s);
    auto joining = computer();

    // The new computer: a code, and the server named with the certificate it pinned.
    auto pairing = callFunction(*joining, u"requestPairing"_s, R"({"deviceName": "Mia's PC", "platform": "win32"})");
    ASSERT_TRUE(pairing) << pairing.error().message.toStdString();
    auto answer = parseJson(QByteArrayView(*pairing));
    ASSERT_TRUE(answer);
    const QString code = (*answer)[u"pairingCode"].toString();
    ASSERT_EQ(code.size(), 5);
    auto announced = remote::ServerAddress::parse((*answer)[u"server"].toString());
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->fingerprint, joining->connection.server().fingerprint);

    // Signed out, it follows its own document and nothing else.
    std::vector<fs::DocumentSnapshot> heard;
    auto following = joining->documents->doc(u"authentication/"_s + code)
                         .snapshots([&](const Expected<fs::DocumentSnapshot>& snapshot) {
                             ASSERT_TRUE(snapshot) << snapshot.error().message.toStdString();
                             heard.push_back(*snapshot);
                         });
    ASSERT_TRUE(processEventsUntil([&] { return heard.size() == 1; }));
    EXPECT_EQ(heard[0].data()[u"deviceName"], Value(u"Mia's PC"_s));
    auto family = run(joining->documents->doc(u"accounts/A1/modes/school"_s).get());
    ASSERT_FALSE(family);
    EXPECT_EQ(family.error().code, u"unauthenticated");
    auto listed = run(joining->documents->collection(u"authentication"_s).get());
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().code, u"unauthenticated");

    // The parent reads the waiting device, makes a token of its account and answers.
    auto waiting = run(parent->documents->doc(u"authentication/"_s + code).get());
    ASSERT_TRUE(waiting) << waiting.error().message.toStdString();
    EXPECT_EQ(waiting->data()[u"platform"], Value(u"win32"_s));
    auto idToken = run(parent->auth.idToken());
    ASSERT_TRUE(idToken);
    auto customToken = callFunction(*parent, u"createCustomTokenNew"_s,
                                    QJsonDocument(QJsonObject{{u"id_token"_s, *idToken}}).toJson());
    ASSERT_TRUE(customToken) << customToken.error().message.toStdString();
    ASSERT_TRUE(run(parent->documents->doc(u"authentication/"_s + code)
                        .update({{u"customToken"_s, QString::fromUtf8(*customToken)}, {u"accountId"_s, u"A1"_s}})));

    // The new computer hears the token once and signs in with it as the family's parent.
    ASSERT_TRUE(processEventsUntil([&] { return heard.size() == 2; }));
    const QString token = heard[1].data()[u"customToken"].toString();
    following.cancel();
    auto user = run(joining->auth.signInWithCustomToken(token));
    ASSERT_TRUE(user) << user.error().message.toStdString();
    EXPECT_EQ(user->uid, u"parent"_s);
    auto mode = run(joining->documents->doc(u"accounts/A1/modes/school"_s).get());
    ASSERT_TRUE(mode) << mode.error().message.toStdString();
    EXPECT_EQ(mode->data()[u"name"], Value(u"School"_s));
    ASSERT_TRUE(run(joining->documents->doc(u"authentication/"_s + code).remove()));

    // The token signs in once: someone who saw it later gets nothing.
    auto other = computer();
    auto again = run(other->auth.signInWithCustomToken(token));
    EXPECT_FALSE(again);
}

// Signed out, only single hand-off documents may be read; other reads and every write
// still need a sign-in.
enum class PairingSignedOutOp { read, write, remove };

struct PairingSignedOutCase {
    const char* name;
    const char16_t* path;
    PairingSignedOutOp op;
    bool allowed;
};

std::ostream& operator<<(std::ostream& out, const PairingSignedOutCase& c) { return out << c.name; }

class PairingJoinSignedOutTest : public PairingJoinTest, public testing::WithParamInterface<PairingSignedOutCase> {};

TEST_P(PairingJoinSignedOutTest, OnlyAHandOffDocumentIsReadableSignedOut) {
    ASSERT_TRUE(run(backend->serverFirestore()->doc(u"authentication/ABCDE"_s).set({{u"deviceName"_s, u"PC"_s}})));
    auto stranger = computer();
    const fs::DocumentReference document = stranger->documents->doc(QString::fromUtf16(GetParam().path));
    const Expected<void> done = [&]() -> Expected<void> {
        switch (GetParam().op) {
        case PairingSignedOutOp::write: return run(document.set({{u"deviceName"_s, u"X"_s}}));
        case PairingSignedOutOp::remove: return run(document.remove());
        case PairingSignedOutOp::read: break;
        }
        auto read = run(document.get());
        if (!read) return read.error();
        return {};
    }();
    EXPECT_EQ(bool(done), GetParam().allowed) << (done ? std::string() : done.error().message.toStdString());
    if (!GetParam().allowed) {
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().code, u"unauthenticated");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PairingJoinSignedOutTest,
    testing::Values(
        PairingSignedOutCase{"ownHandOff", u"authentication/ABCDE", PairingSignedOutOp::read, true},
        PairingSignedOutCase{"missingHandOff", u"authentication/ZZZZZ", PairingSignedOutOp::read, true},
        PairingSignedOutCase{"deleteReplacedHandOff", u"authentication/ABCDE", PairingSignedOutOp::remove, true},
        PairingSignedOutCase{"writeHandOff", u"authentication/ABCDE", PairingSignedOutOp::write, false},
        PairingSignedOutCase{"familyDocument", u"accounts/A1", PairingSignedOutOp::read, false},
        PairingSignedOutCase{"deleteFamilyDocument", u"accounts/A1", PairingSignedOutOp::remove, false},
        PairingSignedOutCase{"nestedUnderHandOff", u"authentication/ABCDE/x/y", PairingSignedOutOp::read, false}),
    [](const testing::TestParamInfo<PairingSignedOutCase>& info) { return std::string(info.param.name); });

}  // namespace
