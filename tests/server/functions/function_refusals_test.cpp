// The answers every function gives to requests it must refuse: malformed bodies (400),
// callers without a valid identity token (401) and callers of another family (403).

#include "tests/server/functions/functions_fixture.h"

using namespace functions_testing;
using namespace Qt::StringLiterals;
using platform::Value;

namespace {

// Text in the requests that no answer may repeat.
constexpr char kMarker[] = "zz-marker";

// The body is raw JSON text, so a case can leave a field out or give it a wrong type.
struct BadRequest {
    const char* function;
    QByteArray body;
};

// Cut at 80 bytes, since one of the bodies holds a password of 5000 letters.
void PrintTo(const BadRequest& c, std::ostream* os) { *os << c.function << ' ' << c.body.left(80).constData(); }

class MalformedRequestTest : public FunctionsTest, public ::testing::WithParamInterface<BadRequest> {};

TEST_P(MalformedRequestTest, AnswersInvalidArgumentWithoutRepeatingTheRequest) {
    // The caller has a valid token of family A1, so a 400 can only be about the body and not about
    // who is asking.
    const Caller caller = signedIn(u"parent@example.com"_s, u"A1"_s);
    const auto& c = GetParam();
    auto answer = call(QString::fromLatin1(c.function), c.body, caller.token);
    EXPECT_EQ(answer.status, 400) << answer.body.toStdString();
    EXPECT_EQ(answer.json[u"error"][u"status"], Value(u"invalid-argument"_s));
    EXPECT_TRUE(answer.json[u"error"][u"message"].isText());
    EXPECT_FALSE(answer.body.contains(kMarker)) << answer.body.toStdString();
    // Some of these functions send mail; a request refused for its form must not have queued one
    // first.
    EXPECT_TRUE(server->outbox().mails().empty());
}

// Values that are refused for their length alone: a device name of 101 letters and a password of
// 5000. The table splices them between two pieces of raw JSON text.
const QByteArray kLongName(101, 'n');
const QByteArray kLongPassword(5000, 'p');

// The rows cover missing fields, wrong types and values of the wrong shape. Among the paths,
// "//evil.example/x" begins with a slash like a local path, but a browser reads it as another
// host, so a check for a leading slash alone would let it through. A new row that puts the marker
// text in its bad value also tests that the error message does not quote it.
INSTANTIATE_TEST_SUITE_P(
    Functions, MalformedRequestTest,
    ::testing::Values(
        BadRequest{"getAppTime", "{}"},
        BadRequest{"getAppTime", R"({"ip": "zz-marker"})"},
        BadRequest{"getAppTime", R"({"ip": "1.2.3.4", "timezone": "Mars/zz-marker"})"},
        BadRequest{"heartbeatDesktop", R"({"deviceId": "devices/zz-marker"})"},
        BadRequest{"heartbeatDesktop", R"({"deviceId": "d1", "deviceTime": "zz-marker"})"},
        BadRequest{"heartbeatDesktop", R"({"deviceId": "d1", "deviceTime": 1.5})"},
        BadRequest{"requestPairing", R"({"deviceName": "Mac"})"},
        BadRequest{"requestPairing", R"({"deviceName": 5, "platform": "darwin"})"},
        BadRequest{"requestPairing", R"({"deviceName": ")" + kLongName + R"(", "platform": "darwin"})"},
        BadRequest{"createCustomTokenNew", "{}"},
        BadRequest{"createCustomTokenNew", R"({"id_token": 12})"},
        BadRequest{"sendWelcomeSetPassword", R"({"email": "zz-marker"})"},
        BadRequest{"sendPinVerificationCode", R"({"email": "parent@example.com", "verificationCode": "1,2,3,4"})"},
        BadRequest{"verifyPinVerificationCode", R"({"email": "parent@example.com", "accountId": "A1"})"},
        BadRequest{"verifyPinVerificationCode",
                   R"({"email": "parent@example.com", "accountId": "A1", "verificationCode": "ABCDEFGHIJKLMNOPQ"})"},
        BadRequest{"verifyPinVerificationCode", R"({"email": "zz-marker", "accountId": "A1", "verificationCode": "ABCD"})"},
        BadRequest{"sendSignInLink",
                   R"({"email": "kid@example.com", "accountId": "A1", "path": "https://zz-marker.example/confirm_email_route"})"},
        BadRequest{"sendSignInLink", R"({"email": "kid@example.com", "accountId": "A1", "path": "//evil.example/x"})"},
        BadRequest{"sendSignInLink",
                   R"({"email": "kid@example.com", "accountId": "A1", "path": "/confirm_email_route?u=<script>"})"},
        BadRequest{"isEmailAlreadyUsed", R"({"email": "kid@example.com"})"},
        BadRequest{"isEmailAlreadyUsed", R"({"data": {"email": "zz-marker"}})"},
        BadRequest{"createCredentials", R"({"data": {"googleId": null, "email": "kid@example.com"}})"},
        BadRequest{"createCredentials",
                   R"({"data": {"googleId": null, "email": "kid@example.com", "password": ")" + kLongPassword + R"("}})"},
        BadRequest{"createCredentials",
                   R"({"data": {"googleId": null, "email": "kid@example.com", "password": "zz-m"}})"},
        BadRequest{"unlinkUser", R"({"data": {"userId": "../users/zz-marker"}})"},
        BadRequest{"unlinkUser", R"({"data": {}})"},
        BadRequest{"applyOnBoardDataNew", R"({"data": {"accountId": "A1"}})"},
        BadRequest{"applyOnBoardDataNew", R"({"data": {"accountId": "A1", "data": {"children": "zz-marker"}}})"},
        BadRequest{"applyOnBoardDataNew",
                   R"({"data": {"accountId": "A1", "data": {"children": [{"name": "Kid", "weekdayLimit": 72000, "weekdayTokenLimit": 18000}]}}})"},
        BadRequest{"applyOnBoardDataNew",
                   R"({"data": {"accountId": "A1", "data": {"children": [{"weekdayLimit": 60}]}}})"},
        BadRequest{"applyOnBoardDataNew",
                   R"({"data": {"accountId": "A1", "data": {"children": [], "currency": "zz-marker"}}})"},
        BadRequest{"resetAutomation", "{}"},
        BadRequest{"resetAutomation", R"({"suite": 5})"}));

// The ways an identity can fail: no token at all, the right claims under a wrong signature, and a
// genuine token used too late.
enum class TokenKind { Missing, Forged, Expired };

// These bodies are well formed, unlike those of the table above, so a refusal has to come from the
// identity check.
struct SignedInCall {
    const char* function;
    // "%TOKEN%" stands for the caller's identity token where a function takes it in the body.
    QByteArray body;
};

// The cases are tuples, and GoogleTest prints each element by itself, so this covers only the call
// and not the kind of token.
void PrintTo(const SignedInCall& c, std::ostream* os) { *os << c.function; }

// Each entry runs once per kind of token, so these eleven make 33 tests. A new function that needs
// a signed-in caller belongs here, with a body it would otherwise accept.
const SignedInCall kSignedInCalls[] = {
    {"getAppTime", R"({"ip": "1.2.3.4"})"},
    {"heartbeatDesktop", R"({"deviceId": "d1", "accountId": "A1", "userId": "u1", "avatarId": "v1"})"},
    {"createCustomTokenNew", R"({"id_token": "%TOKEN%"})"},
    {"sendWelcomeSetPassword", R"({"email": "parent@example.com"})"},
    {"sendPinVerificationCode", R"({"email": "parent@example.com", "accountId": "A1", "verificationCode": "1,2,3,4"})"},
    {"verifyPinVerificationCode", R"({"email": "parent@example.com", "accountId": "A1", "verificationCode": "ABCD"})"},
    {"sendSignInLink", R"({"email": "kid@example.com", "accountId": "A1", "path": "/confirm_email_route?uuid=x"})"},
    {"isEmailAlreadyUsed", R"({"data": {"email": "kid@example.com", "currentUserId": null}})"},
    {"createCredentials", R"({"data": {"googleId": null, "email": "kid@example.com", "password": "secret-2"}})"},
    {"unlinkUser", R"({"data": {"userId": "kid"}})"},
    {"applyOnBoardDataNew", R"({"data": {"accountId": "A1", "data": {"children": []}}})"},
};

class UnauthenticatedCallTest : public FunctionsTest,
                                public ::testing::WithParamInterface<std::tuple<SignedInCall, TokenKind>> {};

TEST_P(UnauthenticatedCallTest, IsRefusedWith401AndChangesNothing) {
    const auto& [c, kind] = GetParam();
    // The sign-in happens for each kind, also when no token is sent, so the family's login exists
    // and only the token differs between cases.
    QString token = signedIn(u"parent@example.com"_s, u"A1"_s).token;
    if (kind == TokenKind::Forged) {
        // The same claims under a signature that is not the back end's.
        const qsizetype dot = token.lastIndexOf(u'.');
        // Keeps everything up to the last dot and fills the rest with as many letters as the
        // signature had. For "aa.bb.cccc" the dot is at 5, so "aa.bb." stays and 10 - 5 - 1 = 4
        // letters follow: "aa.bb.AAAA".
        token = token.left(dot + 1) + QString(token.size() - dot - 1, u'A');
    }
    // Must come after the sign-in: the token is made at the old time and has run out two hours
    // later.
    if (kind == TokenKind::Expired) clock.advance(std::chrono::hours(2));
    QByteArray body = c.body;
    // Has to be read before the replacement below, which removes the placeholder.
    const bool inBody = body.contains("%TOKEN%");
    // Without a token the field still holds "x". An empty body would be answered with 400 as
    // malformed, and the identity check would go untested. Bodies without the placeholder stay as
    // they are.
    body.replace("%TOKEN%", kind == TokenKind::Missing ? QByteArray("x") : token.toLatin1());
    // A token that travels in the body is not passed beside it as well, so the function has only
    // the one under test to judge by.
    auto answer = call(QString::fromLatin1(c.function), body, inBody || kind == TokenKind::Missing ? QString() : token);
    EXPECT_EQ(answer.status, 401) << answer.body.toStdString();
    EXPECT_EQ(answer.json[u"error"][u"status"], Value(u"unauthenticated"_s));
    // Nothing in this test fills the collection or the outbox before the call, so an entry in
    // either would be the work of the refused request.
    EXPECT_TRUE(list(u"device_healthcheck"_s).empty());
    EXPECT_TRUE(server->outbox().mails().empty());
}

// Combines every call with every kind of token. A new kind must be added to this list as well as
// to the enum, or it is never run.
INSTANTIATE_TEST_SUITE_P(Functions, UnauthenticatedCallTest,
                         ::testing::Combine(::testing::ValuesIn(kSignedInCalls),
                                            ::testing::Values(TokenKind::Missing, TokenKind::Forged, TokenKind::Expired)));

// The caller here has a genuine token but belongs to the wrong account or to none, so the identity
// check passes and the refusal concerns what the caller may touch.
struct ForeignCall {
    const char* function;
    QByteArray body;
    const char16_t* callerAccount;  // empty: a caller who belongs to no account
};

void PrintTo(const ForeignCall& c, std::ostream* os) { *os << c.function; }

class ForeignCallerTest : public FunctionsTest, public ::testing::WithParamInterface<ForeignCall> {};

// Family A1 has a parent and a child with an address; the callers come from elsewhere.
TEST_P(ForeignCallerTest, IsRefusedWith403AndChangesNothing) {
    // The flag starts as true so that the check at the end can tell whether a refused call altered
    // the account.
    write(u"accounts/A1"_s, {{u"name"_s, u"Family"_s}, {u"autoGenerated"_s, true}});
    // The child has a user document but no login. A login made by createCredentials would carry
    // this document's id, which is why the test looks for the uid "kid" afterwards.
    write(u"users/kid"_s, {{u"accountsMap"_s, platform::ValueMap{{u"A1"_s, u"Family"_s}}},
                           {u"email"_s, u"kid@example.com"_s}, {u"name"_s, u"Kid"_s}});
    // With this login in place the parent's address in the bodies is a known one, so the refusal
    // is about the caller's family and not about an unknown address.
    signedIn(u"parent@example.com"_s, u"A1"_s);
    const auto& c = GetParam();
    // An empty account name passes through as an empty string, which gives a caller without any
    // family.
    const Caller stranger = signedIn(u"stranger@example.com"_s, QString::fromUtf16(c.callerAccount));
    auto answer = call(QString::fromLatin1(c.function), c.body, stranger.token);
    EXPECT_EQ(answer.status, 403) << answer.body.toStdString();
    EXPECT_EQ(answer.json[u"error"][u"status"], Value(u"permission-denied"_s));
    EXPECT_TRUE(server->outbox().mails().empty());
    EXPECT_TRUE(list(u"device_healthcheck"_s).empty());
    EXPECT_EQ(read(u"accounts/A1"_s).value(u"autoGenerated"), Value(true));
    EXPECT_FALSE(backend.authStore().userByUid(u"kid"_s));
}

// The calls made from "B2" name family A1 or its parent's address. The last three name no account,
// and a caller with a family of their own can get another answer there: unlinkUser gives 404 in
// the test below. They are therefore tried with a caller who has no account at all.
INSTANTIATE_TEST_SUITE_P(
    Functions, ForeignCallerTest,
    ::testing::Values(
        ForeignCall{"heartbeatDesktop", R"({"deviceId": "d1", "accountId": "A1"})", u"B2"},
        ForeignCall{"sendWelcomeSetPassword", R"({"email": "parent@example.com"})", u"B2"},
        ForeignCall{"sendPinVerificationCode",
                    R"({"email": "parent@example.com", "accountId": "A1", "verificationCode": "1,2,3,4"})", u"B2"},
        ForeignCall{"verifyPinVerificationCode",
                    R"({"email": "parent@example.com", "accountId": "A1", "verificationCode": "ABCD"})", u"B2"},
        ForeignCall{"sendSignInLink",
                    R"({"email": "kid@example.com", "accountId": "A1", "path": "/confirm_email_route?uuid=x"})", u"B2"},
        ForeignCall{"applyOnBoardDataNew", R"({"data": {"accountId": "A1", "data": {"children": []}}})", u"B2"},
        ForeignCall{"isEmailAlreadyUsed", R"({"data": {"email": "kid@example.com"}})", u""},
        ForeignCall{"createCredentials",
                    R"({"data": {"googleId": null, "email": "kid@example.com", "password": "secret-2"}})", u""},
        ForeignCall{"unlinkUser", R"({"data": {"userId": "kid"}})", u""}));

// A caller of another family reaches its users as if they did not exist.
TEST_F(RelayedFunctionsTest, UsersOfAnotherFamilyAreNotFound) {
    write(u"users/kid"_s, {{u"accountsMap"_s, platform::ValueMap{{u"A1"_s, u"Family"_s}}},
                           {u"email"_s, u"kid@example.com"_s}, {u"name"_s, u"Kid"_s}});
    const Caller stranger = signedIn(u"stranger@example.com"_s, u"B2"_s);
    // A 404 rather than a 403: a refusal of permission would tell the stranger that a user with
    // this id exists.
    EXPECT_EQ(call(u"unlinkUser"_s, R"({"data": {"userId": "kid"}})", stranger.token).status, 404);
    // Refused before any user is looked up: the stranger proved no address.
    EXPECT_EQ(
        call(u"createCredentials"_s,
             R"({"data": {"googleId": null, "email": "kid@example.com", "password": "secret-2"}})", stranger.token)
            .status,
        403);
    // The stranger names their own account "B2" here, so the family check passes, whereas naming
    // "A1" gives 403 in the table above. The search then stays within that family, where nobody
    // has this address.
    EXPECT_EQ(call(u"sendPinVerificationCode"_s,
                   R"({"email": "kid@example.com", "accountId": "B2", "verificationCode": "1,2,3,4"})", stranger.token)
                  .status,
              404);
    EXPECT_FALSE(backend.authStore().userByUid(u"kid"_s));
    // The address belongs to a real user of the other family, so this shows that no code was
    // mailed there either.
    EXPECT_TRUE(relayedMails().empty());
}

}  // namespace

namespace {

// Looks the names up without calling anything, so it proves that they are registered and not that
// they work. A name changed on the server side alone would fail here. The expectation does not
// stop the loop, so one run reports all the names that are absent.
TEST_F(FunctionsTest, EveryFunctionTheAppCallsIsServed) {
    for (const char* name : {"applyOnBoardDataNew", "sendResetPassword", "sendWelcomeSetPassword",
                             "sendPinVerificationCode", "createCustomTokenNew", "sendSignInLink", "requestPairing",
                             "isEmailAlreadyUsed", "unlinkUser", "createCredentials", "getAppTime", "heartbeatDesktop",
                             "verifyPinVerificationCode", "groupA-email_action", "resetAutomation"})
        EXPECT_TRUE(server->functions().contains(QString::fromLatin1(name))) << name;
}

}  // namespace
