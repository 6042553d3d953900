#include "platform/auth/auth_client.h"
#include "tests/server/functions/functions_fixture.h"

#include <QRegularExpression>
#include <QSet>

using namespace functions_testing;
using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;

namespace {

constexpr char kPairingBody[] = R"({"deviceName": "Ann's Mac", "platform": "darwin"})";

// Every local program calls from the loopback address: what the signed-out ones use up
// leaves a caller with a valid identity token its own share.
TEST_F(FunctionsTest, ASignedInCallerIsCountedApartFromTheSharedAddress) {
    int answered = 0;
    for (int i = 0; i < 300; ++i) {
        const int status = call(u"requestPairing"_s, kPairingBody).status;
        if (status == 429) break;
        ASSERT_EQ(status, 200);
        ++answered;
    }
    EXPECT_EQ(answered, 240);
    const Caller parent = signedIn(u"parent@example.com"_s, u"A1"_s);
    EXPECT_EQ(call(u"requestPairing"_s, kPairingBody, parent.token).status, 200);
    EXPECT_EQ(call(u"requestPairing"_s, kPairingBody, u"forged"_s).status, 429);
}

TEST_F(FunctionsTest, APairingCodeNamesAHandOffDocumentThatExpires) {
    auto answer = call(u"requestPairing"_s, kPairingBody);
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    const QString code = answer.json[u"pairingCode"].asText() ? *answer.json[u"pairingCode"].asText() : QString();
    EXPECT_TRUE(QRegularExpression(u"^[2-9A-HJ-NP-Z]{5}$"_s).match(code).hasMatch()) << code.toStdString();
    const QUrl url(*answer.json[u"url"].asText());
    EXPECT_EQ(url.host(), u"127.0.0.1"_s);
    // The address a phone's link handling and the help page both know.
    EXPECT_EQ(url, QUrl(backend.httpHost().baseUrl().toString(QUrl::StripTrailingSlash) + u"/#/qr_code_education"_s));

    const auto handoff = read(u"authentication/"_s + code);
    EXPECT_EQ(handoff.value(u"deviceName"), Value(u"Ann's Mac"_s));
    EXPECT_EQ(handoff.value(u"platform"), Value(u"darwin"_s));
    EXPECT_EQ(handoff.value(u"createdAt"), Value(Timestamp::fromDateTime(start())));
    EXPECT_EQ(handoff.value(u"ttl"), Value(Timestamp::fromDateTime(start().addSecs(600))));

    QSet<QString> codes{code};
    for (int i = 0; i < 20; ++i) codes.insert(*call(u"requestPairing"_s, kPairingBody).json[u"pairingCode"].asText());
    EXPECT_EQ(codes.size(), 21);

    clock.advance(std::chrono::seconds(601));
    ASSERT_TRUE(documents().deleteExpiredDocuments());
    EXPECT_TRUE(read(u"authentication/"_s + code).isEmpty());
}

// Inside one program a pairing names no server; a back end that serves the family's
// computers names itself with its certificate's fingerprint.
TEST_F(FunctionsTest, APairingNamesTheFamilysServerWhenThereIsOne) {
    auto alone = call(u"requestPairing"_s, kPairingBody);
    ASSERT_EQ(alone.status, 200);
    EXPECT_FALSE(alone.json.asMap()->contains(u"server"_s));
    EXPECT_TRUE(alone.json.asMap()->contains(u"url"_s));

    const QString address = u"wss://192.168.1.2:47620#sha256="_s + QString(64, u'a');
    server->setNetworkAddress(address);
    auto served = call(u"requestPairing"_s, kPairingBody);
    ASSERT_EQ(served.status, 200);
    EXPECT_EQ(served.json[u"server"], Value(address));
    // The pages' address is this computer's loopback one: no other computer is sent there.
    EXPECT_FALSE(served.json.asMap()->contains(u"url"_s));
}

TEST_F(FunctionsTest, PairingCodesAreLimitedPerAddress) {
    int answered = 0;
    for (int i = 0; i < 260; ++i) {
        auto answer = call(u"requestPairing"_s, kPairingBody);
        if (answer.status == 429) break;
        ASSERT_EQ(answer.status, 200);
        ++answered;
    }
    EXPECT_EQ(answered, 240);
    EXPECT_EQ(list(u"authentication"_s).size(), 240u);
    clock.advance(std::chrono::minutes(61));
    EXPECT_EQ(call(u"requestPairing"_s, kPairingBody).status, 200);
}

// The phone's identity token becomes a custom token that signs the waiting computer in
// as the same user.
TEST_F(FunctionsTest, ACustomTokenSignsAnotherDeviceInAsTheSameUser) {
    const Caller phone = signedIn(u"parent@example.com"_s, u"A1"_s);
    auto answer = call(u"createCustomTokenNew"_s,
                       platform::ValueMap{{u"id_token"_s, phone.token}});
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    const QString customToken = QString::fromLatin1(answer.body);
    EXPECT_NE(customToken, phone.token);
    auto desktop = testing_support::run(backend.auth().signInWithCustomToken(customToken));
    ASSERT_TRUE(desktop) << desktop.error().message.toStdString();
    EXPECT_EQ(desktop->uid, phone.uid);
    auto claims = testing_support::run(backend.auth().idTokenResult());
    ASSERT_TRUE(claims);
    EXPECT_EQ(claims->claims.value(u"account_id"), Value(u"A1"_s));
}

// The token is handed over through a document that others may have read: it signs in
// once, and only within the document's ten minutes.
TEST_F(FunctionsTest, ACustomTokenSignsInOnceWithinTenMinutes) {
    const Caller phone = signedIn(u"parent@example.com"_s, u"A1"_s);
    const auto mint = [&] {
        return QString::fromLatin1(call(u"createCustomTokenNew"_s, platform::ValueMap{{u"id_token"_s, phone.token}}).body);
    };
    const QString used = mint();
    ASSERT_TRUE(testing_support::run(backend.auth().signInWithCustomToken(used)));
    ASSERT_TRUE(testing_support::run(backend.auth().signOut()));
    const auto again = testing_support::run(backend.auth().signInWithCustomToken(used));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, u"invalid-custom-token"_s);

    const QString late = mint();
    clock.advance(std::chrono::seconds(601));
    EXPECT_FALSE(testing_support::run(backend.auth().signInWithCustomToken(late)));
}

}  // namespace
