/*
 * Checks how CloudFunctionsClient turns typed calls into HTTP requests and answers into values or
 * errors. A fake set on the back end's HTTP host is told what to answer, the client is called, and
 * the fake's record of requests is compared with what should have been sent. One table of
 * functions drives both the success and the failure tests, while smaller tables cover malformed
 * answers and the welcome page link. The time-out and unreachable tests leave the fake out and
 * point a client of their own at a bare local socket.
 */
#include "app/services/cloud_functions_client.h"
#include "platform/auth/auth_client.h"
#include "platform/core/error_codes.h"
#include "platform/http/http_host.h"
#include "platform/value/value_json.h"
#include "tests/app/services/fake_functions.h"
#include "tests/app/services/family_services_fixture.h"

#include <QTcpServer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using family_testing::FamilyServicesTest;
using platform::Expected;
using platform::Value;
using platform::ValueMap;
using testing_support::run;

namespace {

// One function of the table: how the typed call is made, the body it must send, a
// good answer and what the caller then gets.
struct FunctionCase {
    // Selects the fake's answer, the expected path and the client's spec for the row, and also
    // names the test, so a function may have one row only.
    CloudFunction function;
    // Takes the client as an argument because the rows are built when tests are registered, before
    // a fixture with a client exists.
    std::function<QCoro::Task<Expected<Value>>(CloudFunctionsClient&)> invoke;
    // Compared byte for byte, so the order of the keys and the absence of spaces count.
    QByteArray expectedBody;
    QByteArray goodAnswer;
    // A null Value stands for calls that return nothing on success.
    Value expectedValue;
};

// Brings the differing result types of the typed calls to one type, so that a single table can
// hold them. The task is taken by value and moved into the coroutine, which keeps it alive while
// it is awaited.
template <typename T>
QCoro::Task<Expected<Value>> asValue(QCoro::Task<Expected<T>> task) {
    auto result = co_await std::move(task);
    // The error passes through unchanged, since the failure test looks at its code and message.
    if (!result) co_return result.error();
    // The choice is made at compile time because a void result has nothing to dereference. An
    // optional address becomes its text, or null when there is none; a bool, text or map goes into
    // Value directly.
    if constexpr (std::is_same_v<T, void>)
        co_return Value();
    else if constexpr (std::is_same_v<T, std::optional<QUrl>>)
        co_return *result ? Value((*result)->toString()) : Value();
    else
        co_return Value(*result);
}

std::vector<FunctionCase> functionCases() {
    // The bodies follow two forms: some functions wrap their arguments in "data", others send them
    // at the top level. The answers also show what is tolerated: the text "TRUE" counts as true,
    // unlinkUser ignores the text "whatever", and resetAutomation succeeds even with "reset"
    // false. An absent Google id is sent as null and not left out.
    return {
        {CloudFunction::applyOnBoardDataNew,
         [](CloudFunctionsClient& c) {
             // Needs no asValue, as this call already yields a Value.
             return c.applyOnBoardDataNew(u"acc-1"_s, {{u"nickname"_s, u"Ann"_s}});
         },
         R"({"data":{"accountId":"acc-1","data":{"nickname":"Ann"}}})", R"({"result":null})", Value()},
        {CloudFunction::sendResetPassword,
         [](CloudFunctionsClient& c) { return asValue(c.sendResetPassword(u"a@b.c"_s)); }, R"({"email":"a@b.c"})", "",
         Value()},
        {CloudFunction::sendWelcomeSetPassword,
         [](CloudFunctionsClient& c) { return asValue(c.sendWelcomeSetPassword(u"a@b.c"_s)); }, R"({"email":"a@b.c"})",
         R"({"mailServer":true})", Value()},
        {CloudFunction::sendPinVerificationCode,
         [](CloudFunctionsClient& c) { return asValue(c.sendPinVerificationCode(u"a@b.c"_s, u"acc-1"_s)); },
         R"({"email":"a@b.c","accountId":"acc-1"})", "", Value()},
        {CloudFunction::createCustomTokenNew,
         [](CloudFunctionsClient& c) { return asValue(c.createCustomTokenNew(u"id-token"_s)); },
         R"({"id_token":"id-token"})", "custom-token-1", Value(u"custom-token-1"_s)},
        {CloudFunction::sendSignInLink,
         [](CloudFunctionsClient& c) {
             return asValue(c.sendSignInLink(u"a@b.c"_s, u"acc-1"_s, u"/confirm_email_route"_s));
         },
         R"({"email":"a@b.c","accountId":"acc-1","path":"/confirm_email_route"})", "", Value()},
        {CloudFunction::requestPairing,
         [](CloudFunctionsClient& c) { return asValue(c.requestPairing(u"Mac"_s, u"darwin"_s)); },
         R"({"deviceName":"Mac","platform":"darwin"})", R"({"pairingCode":"ABC123","url":"http://x/p"})",
         Value(ValueMap{{u"pairingCode"_s, u"ABC123"_s}, {u"url"_s, u"http://x/p"_s}})},
        {CloudFunction::isEmailAlreadyUsed,
         [](CloudFunctionsClient& c) { return asValue(c.isEmailAlreadyUsed(u"a@b.c"_s, u"user-1"_s)); },
         R"({"data":{"email":"a@b.c","currentUserId":"user-1"}})", R"({"result":"TRUE"})", Value(true)},
        {CloudFunction::unlinkUser, [](CloudFunctionsClient& c) { return asValue(c.unlinkUser(u"user-1"_s)); },
         R"({"data":{"userId":"user-1"}})", "whatever", Value()},
        {CloudFunction::createCredentials,
         [](CloudFunctionsClient& c) { return asValue(c.createCredentials(std::nullopt, u"a@b.c"_s, u"pw-1"_s)); },
         R"({"data":{"googleId":null,"email":"a@b.c","password":"pw-1"}})", R"({"result":true})", Value(true)},
        {CloudFunction::getAppTime,
         [](CloudFunctionsClient& c) { return asValue(c.getAppTime(u"1.2.3.4"_s, u"Europe/Berlin"_s)); },
         R"({"ip":"1.2.3.4","timezone":"Europe/Berlin"})", R"({"clientTime":"5/06/2031, 09:30:00 AM"})",
         Value(ValueMap{{u"clientTime"_s, u"5/06/2031, 09:30:00 AM"_s}})},
        {CloudFunction::heartbeatDesktop,
         [](CloudFunctionsClient& c) {
             // The map given is the whole body, with no wrapper around it.
             return asValue(c.heartbeatDesktop({{u"deviceId"_s, u"dev-1"_s}}));
         },
         R"({"deviceId":"dev-1"})", "", Value()},
        {CloudFunction::verifyPinVerificationCode,
         [](CloudFunctionsClient& c) {
             return asValue(c.verifyPinVerificationCode(u"a@b.c"_s, u"acc-1"_s, u"KEST"_s));
         },
         R"({"email":"a@b.c","accountId":"acc-1","verificationCode":"KEST"})", R"({"result":true})", Value(true)},
        {CloudFunction::setDeviceUnlockPin,
         [](CloudFunctionsClient& c) { return asValue(c.setDeviceUnlockPin(u"dev-1"_s, u"2468"_s)); },
         R"({"deviceId":"dev-1","pin":"2468"})", "", Value()},
        {CloudFunction::checkDeviceUnlockPin,
         [](CloudFunctionsClient& c) { return asValue(c.checkDeviceUnlockPin(u"dev-1"_s, u"2468"_s)); },
         R"({"deviceId":"dev-1","pin":"2468"})", R"({"result":false})", Value(false)},
        {CloudFunction::inviteEmailLogin,
         [](CloudFunctionsClient& c) { return asValue(c.inviteEmailLogin(u"user-1"_s, u"a@b.c"_s, u"pw-1"_s)); },
         R"({"data":{"userId":"user-1","email":"a@b.c","password":"pw-1"}})", R"({"result":true})", Value()},
        {CloudFunction::resetAutomation,
         [](CloudFunctionsClient& c) { return asValue(c.resetAutomation(u"Smoke"_s)); }, R"({"suite":"Smoke"})",
         R"({"reset":false})", Value()},
    };
}

// Puts the fake in the place of the real functions, so requests made through client() end up in
// fake.seen.
class CloudFunctionsClientTest : public FamilyServicesTest {
protected:
    void SetUp() override {
        FamilyServicesTest::SetUp();
        fake.install(backend.httpHost());
    }
    CloudFunctionsClient& client() { return provider->cloudFunctionsClient(); }
    // Creating the user also signs it in, which gives the client a token to send. Tests that skip
    // this call run without a user.
    void signIn() {
        ASSERT_TRUE(run(backend.auth().createUserWithEmailAndPassword(u"parent@family.test"_s, u"secret-pass-1"_s)));
    }

    // Made anew for every test, so the size of fake.seen counts the requests of that test alone.
    FakeFunctions fake;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second test base
// beside the one the fixture already has.
class CloudFunctionTable : public CloudFunctionsClientTest, public ::testing::WithParamInterface<FunctionCase> {};

TEST_P(CloudFunctionTable, PostsTheTableBodyWithItsTokenAndReadsItsAnswer) {
    const FunctionCase& row = GetParam();
    // Must come before the call, or the rows that need a token would have none to send.
    signIn();
    fake.answer(row.function, 200, row.goodAnswer);
    const auto answer = run(row.invoke(client()));
    ASSERT_TRUE(answer) << answer.error().message.toStdString();
    EXPECT_TRUE(answer->identicalTo(row.expectedValue)) << answer->toString().toStdString();

    // Stops here on an empty record, because front() below needs at least one request.
    ASSERT_EQ(fake.seen.size(), 1u);
    const auto& seen = fake.seen.front();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path, u"/functions/"_s + enumName(row.function));
    EXPECT_EQ(seen.contentType, "application/json; charset=UTF-8");
    EXPECT_EQ(seen.body, row.expectedBody);
    // The spec decides in both directions: a function that does not ask for the token must not
    // receive it, although a user is signed in.
    const bool bearer = CloudFunctionsClient::spec(row.function).bearerToken;
    EXPECT_EQ(seen.authorization.startsWith("Bearer "), bearer);
    if (bearer) {
        // Skips the seven characters of "Bearer " and has the auth store verify the rest, so a
        // made-up token would not pass.
        EXPECT_TRUE(backend.authStore().verifyIdToken(QString::fromLatin1(seen.authorization.mid(7))));
    }
}

// Runs without signing in, since the answer is fixed at 500 whatever the request carries.
TEST_P(CloudFunctionTable, AnswersOtherThanSuccessAreErrors) {
    const FunctionCase& row = GetParam();
    fake.answer(row.function, 500, R"({"error":{"status":"internal","message":"The server broke"}})");
    const auto failed = run(row.invoke(client()));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, u"internal"_s);
    EXPECT_TRUE(failed.error().message.contains(u"Status code: 500"_s)) << failed.error().message.toStdString();
    // The server's own words appear in the message exactly when the spec lets the answer be
    // quoted; the status code is there in either case.
    EXPECT_EQ(failed.error().message.contains(u"The server broke"_s),
              CloudFunctionsClient::spec(row.function).quotesAnswer);
}

// The function's name becomes the test's name. GoogleTest refuses duplicate names, so a second row
// for the same function stops the run.
INSTANTIATE_TEST_SUITE_P(EveryFunction, CloudFunctionTable, ::testing::ValuesIn(functionCases()),
                         [](const auto& info) { return enumName(info.param.function).toStdString(); });

// Together with the unique test names, equal counts mean that a newly added function fails here
// until it gets a row.
TEST_F(CloudFunctionsClientTest, EveryFunctionHasARowInTheTable) {
    EXPECT_EQ(functionCases().size(), enumCount<CloudFunction>());
}

// The client does not refuse the call itself; it sends it with an empty authorization and leaves
// the decision to the service. The answer here is a JSON false, where the table uses text.
TEST_F(CloudFunctionsClientTest, WithoutASignedInUserTheCallGoesWithoutAToken) {
    fake.answer(CloudFunction::isEmailAlreadyUsed, 200, R"({"result":false})");
    const auto used = run(client().isEmailAlreadyUsed(u"a@b.c"_s, u"user-1"_s));
    ASSERT_TRUE(used);
    EXPECT_FALSE(*used);
    ASSERT_EQ(fake.seen.size(), 1u);
    EXPECT_TRUE(fake.seen.front().authorization.isEmpty());
}

// Answers a function gives in the wrong form, and what the caller gets instead.
struct MalformedCase {
    // Used as the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    CloudFunction function;
    QByteArray answer;
    // A piece of the expected message; it tells the kinds of malformed answer apart.
    QString messagePart;
};

class MalformedAnswers : public CloudFunctionsClientTest, public ::testing::WithParamInterface<MalformedCase> {};

// Uses the general call() and not the typed methods, which shows that the form is already checked
// there. The status is 200, so nothing but the body can make the call fail.
TEST_P(MalformedAnswers, AreClearErrorsNotSuccesses) {
    const MalformedCase& row = GetParam();
    fake.answer(row.function, 200, row.answer);
    const auto answer = run(client().call(row.function, {{u"email"_s, u"a@b.c"_s}}));
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().message.contains(row.messagePart)) << answer.error().message.toStdString();
}

// What counts as malformed depends on the function. An empty body is an error where a token is
// due, yet the table above takes it as success for sendResetPassword. That function in turn fails
// on the text "No such user", which then appears in the message.
INSTANTIATE_TEST_SUITE_P(
    Forms, MalformedAnswers,
    ::testing::Values(MalformedCase{"ResultNotJson", CloudFunction::isEmailAlreadyUsed, "<html>oops</html>",
                                    u"not JSON"_s},
                      MalformedCase{"ResultAList", CloudFunction::createCredentials, "[true]", u"not an object"_s},
                      MalformedCase{"MapNotJson", CloudFunction::requestPairing, "pairing", u"not JSON"_s},
                      MalformedCase{"EmptyToken", CloudFunction::createCustomTokenNew, "", u"empty body"_s},
                      MalformedCase{"ComplaintInsteadOfNothing", CloudFunction::sendResetPassword, "No such user",
                                    u"No such user"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a mail server the welcome mail's answer is the password page to open here, and
// only a page of the back end itself is taken.
struct WelcomePageCase {
    const char* name;
    QString link;  // "%1": the back end's address
    bool taken;
};

// GoogleTest finds this by the type's namespace and prints the name; otherwise it would print the
// raw bytes of the struct.
void PrintTo(const WelcomePageCase& c, std::ostream* os) { *os << c.name; }

class WelcomePageAnswers : public CloudFunctionsClientTest, public ::testing::WithParamInterface<WelcomePageCase> {};

TEST_P(WelcomePageAnswers, OnlyTheBackEndsOwnPageIsOpened) {
    const WelcomePageCase& row = GetParam();
    // The back end's address is known only at run time, so the row carries a placeholder. The
    // trailing slash is stripped because the row's path starts with one.
    const QString link = row.link.contains(u"%1"_s)
                             ? row.link.arg(backend.httpHost().baseUrl().toString(QUrl::StripTrailingSlash))
                             : row.link;
    fake.answer(CloudFunction::sendWelcomeSetPassword, 200,
                platform::toJson(Value(ValueMap{{u"mailServer"_s, false}, {u"setPasswordLink"_s, link}})));
    const auto answer = run(client().sendWelcomeSetPassword(u"a@b.c"_s));
    if (!row.taken) {
        ASSERT_FALSE(answer);
        // An empty text is contained in every message, so the check would fail for the row without
        // a link.
        if (!link.isEmpty()) EXPECT_FALSE(answer.error().message.contains(link)) << "the answer is not repeated";
        return;
    }
    ASSERT_TRUE(answer) << answer.error().message.toStdString();
    // The link comes back whole, with its query, because the page needs the code in it.
    EXPECT_EQ(*answer, std::optional(QUrl(link)));
}

// One row is accepted and four are refused: another host, another port, a file address and no link
// at all. The port is part of the comparison, not just the host name.
INSTANTIATE_TEST_SUITE_P(
    Pages, WelcomePageAnswers,
    ::testing::Values(WelcomePageCase{"BackEndPage", u"%1/__/auth/action?mode=resetPassword&oobCode=c1"_s, true},
                      WelcomePageCase{"OtherHost", u"http://evil.test/__/auth/action?oobCode=c1"_s, false},
                      WelcomePageCase{"OtherPort", u"http://127.0.0.1:1/__/auth/action?oobCode=c1"_s, false},
                      WelcomePageCase{"FileAddress", u"file:///etc/passwd"_s, false},
                      WelcomePageCase{"NoLink", QString(), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CloudFunctionsClientTest, AServiceThatCannotBeReachedIsAnError) {
    // The system picks a free port, and closing the socket leaves nobody listening on it.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Read before close(), as serverPort() gives 0 once the socket no longer listens.
    const quint16 port = closed.serverPort();
    closed.close();
    CloudFunctionsClient unreachable(QUrl(u"http://127.0.0.1:%1"_s.arg(port)), backend.auth());
    const auto answer = run(unreachable.sendResetPassword(u"a@b.c"_s));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, platform::errc::kUnavailable);
}

TEST_F(CloudFunctionsClientTest, AServiceThatDoesNotAnswerInTimeIsAnError) {
    // Accepts the connection and never answers.
    QTcpServer silent;
    // The system completes the connection for a listening socket even though nobody takes it up,
    // so the call gets as far as waiting for an answer.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    CloudFunctionsClient client(QUrl(u"http://127.0.0.1:%1"_s.arg(silent.serverPort())), backend.auth());
    // The third argument is the time limit of this one call, kept short so the test ends quickly.
    const auto answer = run(client.call(CloudFunction::heartbeatDesktop, {}, 50ms));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, platform::errc::kDeadlineExceeded);
}

TEST_F(CloudFunctionsClientTest, AnOversizedAnswerIsRefused) {
    // Ten bytes over the limit. The text is not JSON either, so the code checked below shows that
    // the size is what gets reported.
    fake.answer(CloudFunction::requestPairing, 200, QByteArray(CloudFunctionsClient::kMaxAnswerBytes + 10, 'x'));
    const auto answer = run(client().requestPairing(u"Mac"_s, u"darwin"_s));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, platform::errc::kSizeExceeded);
}

TEST_F(CloudFunctionsClientTest, ErrorsNeverRepeatThePasswordSent) {
    // A broken server that echoes the request.
    fake.answer(CloudFunction::createCredentials, 400, "bad request: very-secret-77");
    // The password sent is the same text the answer holds, so a message quoting that answer would
    // fail the check.
    const auto answer = run(client().createCredentials(std::nullopt, u"a@b.c"_s, u"very-secret-77"_s));
    ASSERT_FALSE(answer);
    EXPECT_FALSE(answer.error().message.contains(u"very-secret-77"_s));
}

}  // namespace
