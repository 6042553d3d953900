/*
 * Checks how a map tile session is obtained, kept and used. A request first tries the session in
 * the preferences, then asks the server, repeating after rate limits, and stores what it gets;
 * tile addresses are built from that session and the configured key. The fixture gives the service
 * a fake server and a back-off that moves the fake clock instead of sleeping, so retries and
 * expiry can be tested to the second. Table-driven tests cover the expiry limit and the reading of
 * error replies.
 */
#include "app/services/google_map_tile_service.h"
#include "app/constants/generated_environment.h"
#include "app/services/time_service.h"
#include "tests/app/services/service_fixture.h"
#include "tests/support/fake_http_server.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;
using testing_support::run;

namespace {

const QDateTime kTileStart(QDate(2024, 5, 6), QTime(12, 0), QTimeZone::utc());
// The same instant as kTileStart in seconds since 1970, so the two must be changed together.
// Expected expiries are counted from it.
constexpr qint64 kTileStartSeconds = 1714996800;

class GoogleMapTileServiceTest : public testing::Test {
protected:
    GoogleMapTileServiceTest() : fixture_(kTileStart) {
        GeneratedEnvironment::set({{u"googleMapsTileUrl"_s, server_.base()}, {u"googleMapsTileApiKey"_s, u"k1"}});
    }

    // Built on first use and kept until a test resets it to play a restart. The factor source is
    // fixed at 1.0, which makes the back-off waits exact instead of varying.
    GoogleMapTileService& service() {
        if (!service_)
            service_ = std::make_unique<GoogleMapTileService>(
                fixture_.prefs(), fixture_.log(), fixture_.time(),
                // The back-off waits on the fake clock: it moves by what was asked.
                [this](std::chrono::milliseconds wait) -> QCoro::Task<void> {
                    // Noted in milliseconds, so a test can compare the whole sequence of waits.
                    waits_.push_back(wait.count());
                    fixture_.clock().advance(wait);
                    co_return;
                },
                [] { return 1.0; });
        return *service_;
    }

    // The expiry is sent as a text of seconds, not as a number. The extra part is pasted in before
    // the closing brace and must bring its own leading comma, as in , "tileWidth": 512.
    static FakeHttpServer::Answer sessionAnswer(qint64 expirySeconds, const char* extra = "") {
        return {200, QByteArray(R"({"session": "tok/1+", "expiry": ")") + QByteArray::number(expirySeconds) + "\"" +
                         extra + "}"};
    }

    int createHits() const { return server_.pathHits(u"/v1/createSession"_s); }

    const LogLocalEntity& lastLog() const { return fixture_.log().buffer().back(); }

    testing_support::ServiceFixture fixture_;
    FakeHttpServer server_;
    std::vector<qint64> waits_;
    // Declared last so that it is destroyed first: its back-off callback uses waits_ and the
    // fixture's clock.
    std::unique_ptr<GoogleMapTileService> service_;
};

TEST_F(GoogleMapTileServiceTest, TwoMapsAtOnceShareOneRequestAndTheSessionIsKept) {
    // Three days is well past the last-day margin, so the session can be used again later in the
    // test.
    server_.answer(u"/v1/createSession"_s, sessionAnswer(kTileStartSeconds + 3 * 86400));
    // Both calls are made before either result is awaited, so the second finds the first request
    // still open and shares its outcome.
    auto first = service().getSession();
    auto second = service().getSession();
    const GoogleTileSessionResult a = run(std::move(first));
    const GoogleTileSessionResult b = run(std::move(second));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(createHits(), 1);
    EXPECT_EQ(a.session, b.session);
    EXPECT_EQ(a.session->session, u"tok/1+"_s);
    // The reply counts in seconds and the timestamp in milliseconds, hence the factor of 1000.
    EXPECT_EQ(a.session->expiry.millisecondsSinceEpoch(), (kTileStartSeconds + 3 * 86400) * 1000);
    // The reply names neither tile size nor format, so these three are the values filled in for
    // missing fields.
    EXPECT_EQ(a.session->tileWidth, 256);
    EXPECT_EQ(a.session->tileHeight, 256);
    EXPECT_EQ(a.session->imageFormat, u"png"_s);
    // The request: key in the query, the fixed body, JSON.
    EXPECT_EQ(server_.lastTarget, u"/v1/createSession?key=k1"_s);
    // Compared byte for byte, so the order of the fields counts as well.
    EXPECT_EQ(server_.lastBody, QByteArray(R"({"mapType":"roadmap","language":"en-US","region":"US"})"));
    EXPECT_TRUE(server_.lastHeaders.toLower().contains("content-type: application/json"));

    // A restarted program finds it in the preferences and asks nothing.
    service_.reset();
    const auto again = run(service().getSession());
    ASSERT_TRUE(again);
    EXPECT_EQ(again.session, a.session);
    EXPECT_EQ(createHits(), 1);

    // Forgotten, it is asked for again.
    service().invalidateSession();
    // The star opens the result of the read, and the optional inside it must be empty:
    // invalidating clears the stored copy, not just the one in memory.
    EXPECT_EQ(*fixture_.prefs().getGoogleMapTileSession(), std::nullopt);
    ASSERT_TRUE(run(service().getSession()));
    EXPECT_EQ(createHits(), 2);
}

TEST_F(GoogleMapTileServiceTest, RateLimitedTwiceThenServedAfterOneAndTwoSeconds) {
    server_.answerInTurn(u"/v1/createSession"_s,
                         {{429, ""}, {429, ""}, sessionAnswer(kTileStartSeconds + 86400 * 2, R"(, "tileWidth": 512)")});
    const auto result = run(service().getSession());
    ASSERT_TRUE(result) << result.failure.toStdString();
    // The wait doubles: 1000 ms after the first 429 and 2000 ms after the second. The third
    // request succeeds at once, which makes three requests and two waits.
    EXPECT_EQ(waits_, (std::vector<qint64>{1000, 2000}));
    EXPECT_EQ(result.session->tileWidth, 512);
    EXPECT_EQ(createHits(), 3);
}

// The third refusal ends the attempts: no wait follows it, so there are two waits for three
// requests. The caller receives the refusal itself, and the log names the attempt that gave up.
TEST_F(GoogleMapTileServiceTest, ThreeRateLimitsArePassedOnWithTheAttempt) {
    server_.answer(u"/v1/createSession"_s, {429, ""});
    const auto result = run(service().getSession());
    ASSERT_FALSE(result);
    ASSERT_TRUE(result.refusal);
    EXPECT_EQ(result.refusal->code, u"rateLimitExceeded"_s);
    EXPECT_EQ(createHits(), 3);
    EXPECT_EQ(waits_.size(), 2u);
    ASSERT_TRUE(lastLog().extraInfo);
    EXPECT_EQ(lastLog().extraInfo->value(u"attempt"), Value(u"3"));  // the log keeps texts
    EXPECT_EQ(lastLog().extraInfo->value(u"methodName"), Value(u"_withRetry"));
    EXPECT_EQ(lastLog().message,
              u"GoogleTileApiException: rateLimitExceeded (GoogleTileErrorAction.rateLimited): HTTP 429"_s);
    // Addresses carry the key: none is logged.
    for (const LogLocalEntity& entry : fixture_.log().buffer()) EXPECT_FALSE(entry.toString().contains(u"k1"_s));
    // The next call starts afresh.
    server_.answer(u"/v1/createSession"_s, sessionAnswer(kTileStartSeconds + 86400 * 2));
    // A failed run leaves nothing behind that blocks the next one, so a fresh call asks the server
    // again and succeeds.
    EXPECT_TRUE(run(service().getSession()));
}

// Goes through two incomplete environments, first without the key and then without the host.
// Neither reaches the server.
TEST_F(GoogleMapTileServiceTest, WithoutKeyOrHostNothingIsAskedAndEachCallIsLogged) {
    for (const ValueMap& environment :
         {ValueMap{{u"googleMapsTileUrl"_s, server_.base()}}, ValueMap{{u"googleMapsTileApiKey"_s, u"k1"}}}) {
        GeneratedEnvironment::set(environment);
        // Remembers the log's size so that the entries of this environment can be counted: two
        // calls must add exactly two, which shows that a repeated refusal isn't swallowed.
        const std::size_t logged = fixture_.log().buffer().size();
        for (int call = 0; call < 2; ++call) {
            const auto result = run(service().getSession());
            ASSERT_FALSE(result);
            ASSERT_TRUE(result.refusal);
            EXPECT_EQ(result.refusal->action, GoogleTileErrorAction::nonRetryable);
        }
        EXPECT_EQ(fixture_.log().buffer().size(), logged + 2);
    }
    EXPECT_EQ(createHits(), 0);
    EXPECT_EQ(
        lastLog().message,
        u"GoogleTileApiException: missingTileUrl (GoogleTileErrorAction.nonRetryable): googleMapsTileUrl is not configured."_s);
}

struct TileExpiryCase {
    const char* name;
    qint64 expiryAfterSeconds;  // from now
    // The number of requests expected, 0 or 1. The test also reads it as a flag for whether the
    // new or the old session must come back.
    int requests;
};
void PrintTo(const TileExpiryCase& c, std::ostream* os) { *os << c.name; }

// Joins the fixture's server, clock and service to GetParam, so a case can run against the full
// setup.
class TileSessionExpiry : public GoogleMapTileServiceTest, public testing::WithParamInterface<TileExpiryCase> {};

TEST_P(TileSessionExpiry, ACachedSessionIsUsedUntil24HoursBeforeItEnds) {
    const TileExpiryCase& c = GetParam();
    // Width, height and format are left to the type's defaults, since the expiry is what decides
    // here.
    GoogleTileSession cached{
        u"old"_s, platform::Timestamp::fromMillisecondsSinceEpoch((kTileStartSeconds + c.expiryAfterSeconds) * 1000)};
    // Stored before service() is first called, so the new service meets it as a session left by an
    // earlier run.
    fixture_.prefs().setGoogleMapTileSession(cached.toJson());
    server_.answer(u"/v1/createSession"_s, sessionAnswer(kTileStartSeconds + 86400 * 3));
    const auto result = run(service().getSession());
    ASSERT_TRUE(result);
    EXPECT_EQ(createHits(), c.requests);
    EXPECT_EQ(result.session->session, c.requests ? u"tok/1+"_s : u"old"_s);
}

// The limit is inclusive: with 86400 seconds left the stored session is still used, with 86399 it
// is replaced. The negative value is a session that ended ten seconds ago.
INSTANTIATE_TEST_SUITE_P(Expiry, TileSessionExpiry,
                         testing::Values(TileExpiryCase{"ExactlyADayLeftIsUsed", 86400, 0},
                                         TileExpiryCase{"OneSecondLessIsRenewed", 86399, 1},
                                         TileExpiryCase{"LongAgoIsRenewed", -10, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GoogleMapTileServiceTest, AnUnreadableCachedSessionIsLoggedAndReplaced) {
    // The expiry is a word where a time is needed, so the stored map can't be turned into a
    // session.
    fixture_.prefs().setGoogleMapTileSession(ValueMap{{u"session"_s, u"x"}, {u"expiry"_s, u"soon"}});
    server_.answer(u"/v1/createSession"_s, sessionAnswer(kTileStartSeconds + 86400 * 3));
    ASSERT_TRUE(run(service().getSession()));
    EXPECT_EQ(createHits(), 1);
    // The unreadable copy is reported first and doesn't stop the call, which goes on to fetch a
    // new session.
    EXPECT_EQ(fixture_.log().buffer().front().extraInfo->value(u"methodName"), Value(u"_loadCachedSession"));
}

// The three bodies are an object without a session, a list and plain text, each with status 200.
// They fail without a refusal, which is kept for replies classified as errors. Three requests for
// three bodies mean one apiece: no retry, and no failure carried over to the next call.
TEST_F(GoogleMapTileServiceTest, AnswersWithoutASessionFailWithoutRetry) {
    for (const char* body : {R"({"expiry": "1"})", "[]", "not json"}) {
        server_.answer(u"/v1/createSession"_s, {200, body});
        const auto result = run(service().getSession());
        EXPECT_FALSE(result);
        EXPECT_FALSE(result.refusal);
    }
    EXPECT_EQ(createHits(), 3);
}

TEST_F(GoogleMapTileServiceTest, TileAddressesCarryTheEncodedSessionAndKey) {
    GoogleTileSession session{u"a&b=c"_s, {}};
    // The arguments are x, y and zoom, but the path puts zoom first: 3, 5, 16 becomes 16/3/5.
    const QUrl url = service().tileUrl(session, 3, 5, 16);
    EXPECT_EQ(url.path(), u"/v1/2dtiles/16/3/5"_s);
    const QUrlQuery query(url);
    // The token contains & and = on purpose. Unencoded, it would split into session=a and a second
    // item b=c.
    EXPECT_EQ(query.queryItemValue(u"session"_s, QUrl::FullyDecoded), u"a&b=c"_s);
    EXPECT_EQ(query.queryItemValue(u"key"_s, QUrl::FullyDecoded), u"k1"_s);
    // Without a host and key the result is an invalid address, which callers have to test for.
    GeneratedEnvironment::set({});
    EXPECT_FALSE(service().tileUrl(session, 0, 0, 0).isValid());
}

struct ClassifyCase {
    const char* name;
    int status;
    std::optional<QString> body;
    GoogleTileApiException expected;
};
void PrintTo(const ClassifyCase& c, std::ostream* os) { *os << c.name; }

class ClassifyTileResponse : public testing::TestWithParam<ClassifyCase> {};

// The first reason named in the body decides, and the status is the fallback. The description is
// the body's message, else the whole body, else "HTTP" with the status.
TEST_P(ClassifyTileResponse, ReasonFromTheBodyElseFromTheStatus) {
    EXPECT_EQ(GoogleMapTileService::classifyResponse(GetParam().status, GetParam().body), GetParam().expected);
}

using TileAction = GoogleTileErrorAction;
// The reason can overrule the status both ways: a 403 naming quotaExceeded becomes rateLimited and
// may be tried again, while a 401 naming keyInvalid is nonRetryable and no longer means an expired
// session. A body that isn't JSON or has an empty error list names no reason, so 401 and 429 keep
// their usual meaning.
INSTANTIATE_TEST_SUITE_P(
    Responses, ClassifyTileResponse,
    testing::Values(
        ClassifyCase{"Unauthorised", 401, std::nullopt, {u"expired"_s, TileAction::sessionExpired, u"HTTP 401"_s}},
        ClassifyCase{"ForbiddenNoBody", 403, std::nullopt, {u"forbidden"_s, TileAction::nonRetryable, u"HTTP 403"_s}},
        ClassifyCase{"TooMany", 429, std::nullopt, {u"rateLimitExceeded"_s, TileAction::rateLimited, u"HTTP 429"_s}},
        ClassifyCase{"Other", 500, std::nullopt, {u"unknown"_s, TileAction::nonRetryable, u"HTTP 500"_s}},
        ClassifyCase{"NoStatus", 0, std::nullopt, {u"unknown"_s, TileAction::nonRetryable, u"HTTP 0"_s}},
        ClassifyCase{"ForbiddenNamingRateLimit",
                     403,
                     uR"({"error": {"message": "slow down", "errors": [{"reason": "rateLimitExceeded"}]}})"_s,
                     {u"rateLimitExceeded"_s, TileAction::rateLimited, u"slow down"_s}},
        ClassifyCase{"QuotaIsRateLimited",
                     403,
                     uR"({"error": {"errors": [{"reason": "quotaExceeded"}]}})"_s,
                     {u"quotaExceeded"_s, TileAction::rateLimited,
                      uR"({"error": {"errors": [{"reason": "quotaExceeded"}]}})"_s}},
        ClassifyCase{"UnauthorisedOtherReason",
                     401,
                     uR"({"error": {"message": "bad key", "errors": [{"reason": "keyInvalid"}]}})"_s,
                     {u"keyInvalid"_s, TileAction::nonRetryable, u"bad key"_s}},
        ClassifyCase{"NotJsonKeepsTheStatusReason",
                     401,
                     u"<html>gone</html>"_s,
                     {u"expired"_s, TileAction::sessionExpired, u"<html>gone</html>"_s}},
        ClassifyCase{"EmptyErrorList",
                     429,
                     uR"({"error": {"errors": []}})"_s,
                     {u"rateLimitExceeded"_s, TileAction::rateLimited, uR"({"error": {"errors": []}})"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

// A stored session must come back equal, and a form that differs is refused instead of repaired.
// That covers a width held as the double 512.0 and a missing imageFormat, though a server reply
// without a format is given png.
TEST(GoogleTileSession, JsonFormIsStrict) {
    const GoogleTileSession s{u"t"_s, platform::Timestamp::fromMillisecondsSinceEpoch(5000), 512, 256, u"jpeg"_s};
    EXPECT_EQ(GoogleTileSession::fromJson(s.toJson()).value(), s);
    ValueMap wrong = s.toJson();
    wrong.insert(u"tileWidth"_s, 512.0);
    EXPECT_FALSE(GoogleTileSession::fromJson(wrong));
    ValueMap missing = s.toJson();
    missing.remove(u"imageFormat");
    EXPECT_FALSE(GoogleTileSession::fromJson(missing));
}

}  // namespace
