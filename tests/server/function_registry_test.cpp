/*
 * Exercises the server's callable functions, custom claims and outbox over a real EmbeddedBackend.
 * The fixture opens a back end in a temporary directory, builds a server on it and registers two
 * small functions; tests then send HTTP requests to the endpoint and read the JSON answers. A
 * counter raised inside one of those functions shows whether a refused request got as far as
 * running it. Two tests build their own back end instead, one to watch the order of destruction
 * and one to fix the time.
 */
#include "platform/auth/auth_client.h"
#include "platform/backend/embedded_backend.h"
#include "platform/value/value_json.h"
#include "server/custom_claims.h"
#include "server/server.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/http_fetch.h"
#include "tests/support/manual_clock.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;
using testing_support::fetch;
using testing_support::run;

// Declared by hand, so it must be kept in step with the definition: with C linkage the symbol
// carries no parameter types, and the linker would not notice a mismatch.
extern "C" bool kestrova_server_start(platform::EmbeddedBackend* backend);

namespace {

class ServerTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp makes gtest skip the test body, so tests can use server without
    // checking it for null.
    void SetUp() override {
        auto options = testing_support::cheapAuthOptions();
        backend.setAuthOptions(options);
        ASSERT_TRUE(backend.open());
        server = std::make_unique<server::Server>(backend);
        // The function is registered for signed-in callers, which is why it dereferences
        // request.caller without a check. The request is taken by value so that it lives in the
        // coroutine's own frame.
        server->functions().add(
            u"whoAmI"_s,
            [this](server::FunctionRequest request) -> QCoro::Task<Expected<server::FunctionResponse>> {
                ++whoAmICalls;
                co_return server::FunctionResponse::json(
                    ValueMap{{u"uid"_s, request.caller->uid}, {u"staff"_s, request.caller->claims.value(u"staff")}});
            },
            server::FunctionRegistry::Caller::SignedIn);
        // Registered without a caller rule, and the status cases below reach it with no token at
        // all. It always returns an error, which makes it the probe for how a function's own
        // failure is turned into an answer.
        server->functions().add(u"fails"_s, [](server::FunctionRequest) -> QCoro::Task<Expected<server::FunctionResponse>> {
            co_return Error{u"failed-precondition"_s, u"The account is not ready"_s};
        });
    }

    testing_support::FetchedResponse call(const QString& name, const QByteArray& body,
                                      const QList<QPair<QByteArray, QByteArray>>& headers = {}) {
        QList<QPair<QByteArray, QByteArray>> all{{"Content-Type", "application/json; charset=UTF-8"}};
        all += headers;
        return fetch("POST", QUrl(server->functions().endpoint().toString() + u'/' + name), body, all);
    }

    // The order of these members matters. They are destroyed from the bottom up, so the server
    // goes before the back end it refers to, and the back end before the directory that holds its
    // files.
    QTemporaryDir dir;
    EmbeddedBackend backend{dir.path()};
    std::unique_ptr<server::Server> server;
    int whoAmICalls = 0;
};

struct StatusCase {
    const char* name;
    QByteArray method;
    QByteArray body;
    int status;
    // The error code expected in the JSON body, which is separate from the HTTP status: the same
    // code can come with 400 or 405.
    const char16_t* code;
};

// gtest finds this by the argument's type and uses it to describe a case, for example "POST fails
// 400", where it would otherwise print the raw bytes of the struct.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.method.constData() << ' ' << c.name << ' ' << c.status; }

// ServerTest is also used by plain TEST_F tests, so the parameter is added here through
// WithParamInterface and not in the base fixture.
class FunctionStatusTest : public ServerTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(FunctionStatusTest, AnswersWithTheStatusAndAJsonError) {
    const auto& c = GetParam();
    auto answer = fetch(c.method, QUrl(server->functions().endpoint().toString() + u'/' + QString::fromLatin1(c.name)),
                        c.body, {{"Content-Type", "application/json"}});
    EXPECT_EQ(answer.status, c.status) << answer.body.toStdString();
    auto json = parseJson(QByteArrayView(answer.body));
    ASSERT_TRUE(json) << answer.body.toStdString();
    EXPECT_EQ((*json)[u"error"][u"status"], Value(QString::fromUtf16(c.code)));
    EXPECT_TRUE((*json)[u"error"][u"message"].isText());
}

// The cases also fix the order of the checks. A GET with an empty body gives 405, so the method is
// judged before the body; a broken, empty or non-object body gives 400 and not the function's own
// error, so the body is judged before the function runs. Only the last case gets through to it,
// and its error code is passed on with status 500.
INSTANTIATE_TEST_SUITE_P(Cases, FunctionStatusTest,
                         ::testing::Values(StatusCase{"noSuchFunction", "POST", "{}", 404, u"not-found"},
                                           StatusCase{"fails", "POST", "{\"a\": ", 400, u"invalid-argument"},
                                           StatusCase{"fails", "POST", "[1, 2]", 400, u"invalid-argument"},
                                           StatusCase{"fails", "POST", "", 400, u"invalid-argument"},
                                           StatusCase{"fails", "GET", "", 405, u"invalid-argument"},
                                           StatusCase{"fails", "POST", "{}", 500, u"failed-precondition"}));

TEST_F(ServerTest, FunctionsKnowTheirCallerOnlyByAValidBearerToken) {
    auto user = run(backend.auth().createUserWithEmailAndPassword(u"staff@kestrova.example"_s, u"secret-1"_s));
    ASSERT_TRUE(user);
    // Set before the token is fetched, so that the expected claim holds whether it is read from
    // the token or from the account.
    ASSERT_TRUE(server::setStaff(backend.authStore(), user->uid, true));
    const QString token = run(backend.auth().idToken()).value();

    auto answer = call(u"whoAmI"_s, "{}", {{"Authorization", "Bearer " + token.toLatin1()}});
    ASSERT_EQ(answer.status, 200);
    auto json = parseJson(QByteArrayView(answer.body));
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)[u"uid"], Value(user->uid));
    EXPECT_EQ((*json)[u"staff"], Value(true));

    const QByteArray genuine = token.toLatin1();
    const QByteArray padded = genuine + "=";  // the same signature bytes, written another way
    QByteArray otherSignature = genuine;
    // Changes the fifth character from the end and not the last, because the last character of
    // base64url text can carry unused bits, and altering those may leave the decoded bytes the
    // same. Choosing B where an A stands guarantees a real change.
    otherSignature[otherSignature.size() - 5] = otherSignature[otherSignature.size() - 5] == 'A' ? 'B' : 'A';
    // The empty entry means that no header is sent at all. "Basic" carries the genuine token, so
    // that case is refused for its scheme alone.
    const QList<QByteArray> refusedHeaders{QByteArray(),      QByteArray("Bearer"), QByteArray("Bearer forged.token.here"),
                                           "Basic " + genuine, "Bearer " + padded, "Bearer " + otherSignature};
    for (const QByteArray& header : refusedHeaders) {
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!header.isEmpty()) headers.append({"Authorization", header});
        const int before = whoAmICalls;
        auto refused = call(u"whoAmI"_s, "{}", headers);
        EXPECT_EQ(refused.status, 401) << header.toStdString();
        EXPECT_EQ(whoAmICalls, before);  // the function never ran
        // The tail of the token is enough to notice it being echoed in the answer.
        EXPECT_FALSE(refused.body.contains(genuine.right(20)));
    }
    // Taking the staff right away removes the claim from the account; it does not leave a false
    // behind.
    ASSERT_TRUE(server::setStaff(backend.authStore(), user->uid, false));
    EXPECT_FALSE(backend.authStore().userByUid(user->uid)->customClaims.contains(u"staff"));
}

// An update touches only the keys it names. The second call names only "suspended", with null, so
// that key goes while "account_id" keeps "A1". An unknown uid is reported as an error and creates
// nothing to merge into.
TEST_F(ServerTest, ClaimUpdatesMergeAndNullRemoves) {
    auto user = run(backend.auth().createUserWithEmailAndPassword(u"p@example.com"_s, u"secret-1"_s));
    ASSERT_TRUE(user);
    ASSERT_TRUE(server::updateCustomClaims(backend.authStore(), user->uid,
                                           {{u"account_id"_s, u"A1"_s}, {u"suspended"_s, 5}}));
    ASSERT_TRUE(server::updateCustomClaims(backend.authStore(), user->uid, {{u"suspended"_s, Value()}}));
    EXPECT_EQ(backend.authStore().userByUid(user->uid)->customClaims, (ValueMap{{u"account_id"_s, u"A1"_s}}));
    EXPECT_EQ(server::updateCustomClaims(backend.authStore(), u"nobody"_s, {}).error().code, u"user-not-found"_s);
}

// A browser lets a page of another site post text/plain without asking the server first. The body
// is valid and the address has an account, so the 403 can only come from the headers, and it must
// come before a mail is written.
TEST_F(ServerTest, ACrossSiteFormCannotSendAResetMail) {
    ASSERT_TRUE(run(backend.auth().createUserWithEmailAndPassword(u"p@example.com"_s, u"secret-1"_s)));
    auto answer = fetch("POST", QUrl(server->functions().endpoint().toString() + u"/sendResetPassword"_s),
                        R"({"email": "p@example.com"})", {{"Content-Type", "text/plain"}, {"Origin", "http://evil.example"}});
    EXPECT_EQ(answer.status, 403);
    EXPECT_TRUE(server->outbox().mails().empty());
}

// What was sent is never repeated in an error answer, however large.
TEST_F(ServerTest, ErrorAnswersDoNotRepeatTheRequest) {
    // The string is never closed, so the parser fails only after reading over a megabyte. The
    // bound of 512 bytes leaves room for a message but not for a copy of the input.
    const QByteArray unterminated = R"({"email": ")" + QByteArray(1024 * 1024, 'x');
    auto invalid = call(u"sendResetPassword"_s, unterminated);
    EXPECT_EQ(invalid.status, 400);
    EXPECT_LT(invalid.body.size(), 512);
    auto unknown = call(u"no" + QString(2000, u'x'), "{}");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_LT(unknown.body.size(), 512);
}

// These mails are asked for through the auth client and not through a server function, so they
// reach the outbox only because the server has hooked itself into sign-in.
TEST_F(ServerTest, SignInMailsOfTheClientLandInTheOutboxInOrder) {
    ASSERT_TRUE(run(backend.auth().sendSignInLinkToEmail(u"a@example.com"_s, u"https://web.example/x"_s)));
    ASSERT_TRUE(run(backend.auth().sendSignInLinkToEmail(u"b@example.com"_s, u"https://web.example/x"_s)));
    const auto mails = server->outbox().mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].to, u"a@example.com"_s);
    EXPECT_EQ(mails[1].to, u"b@example.com"_s);
    EXPECT_TRUE(mails[1].body.contains(u"oobCode="_s));
}

TEST(ServerLifetimeTest, TheServerStartedOnTheBackEndGoesBeforeWhatItUses) {
    QTemporaryDir dir;
    auto backend = std::make_unique<EmbeddedBackend>(dir.path());
    ASSERT_TRUE(backend->open());
    ASSERT_TRUE(kestrova_server_start(backend.get()));  // as the program starts it
    // The start function returns only a bool; the server itself is found as a QObject child of the
    // back end, which also owns its lifetime.
    auto* started = backend->findChild<server::Server*>();
    ASSERT_TRUE(started);
    // Declared after the back end, so it would be destroyed first at the end of the scope. The
    // explicit reset below lets the handlers run while the vector still exists.
    std::vector<QString> gone;
    QObject::connect(started, &QObject::destroyed, [&] { gone.push_back(u"server"_s); });
    QObject::connect(&backend->authStore(), &QObject::destroyed, [&] { gone.push_back(u"auth"_s); });
    QObject::connect(&backend->httpHost(), &QObject::destroyed, [&] { gone.push_back(u"http"_s); });
    backend.reset();
    // All three must be gone, but only the server's place is fixed; the order of the other two is
    // left open.
    ASSERT_EQ(gone.size(), 3u);
    EXPECT_EQ(gone.front(), u"server"_s);  // it still unhooks itself from sign-in and the HTTP host
}

}  // namespace

namespace {

TEST(ServerClockTest, MailsAreStampedWithTheBackEndsClock) {
    const QDateTime at(QDate(2031, 5, 6), QTime(7, 8, 9), Qt::UTC);
    // Comes before the back end that is given it, so that it outlives both the back end and the
    // server.
    testing_support::ManualClock clock(at);
    QTemporaryDir dir;
    EmbeddedBackend backend(dir.path(), clock);
    ASSERT_TRUE(backend.open());
    server::Server server(backend);
    ASSERT_TRUE(server.outbox().send(MailMessage{u"p@example.com"_s, u"Subject"_s, u"Body"_s}));
    const auto mails = server.outbox().mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].time, at);
}

}  // namespace
