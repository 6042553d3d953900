/*
 * Checks how a position becomes an address: coordinates are rounded to a bucket key, the shared
 * cache document of that key is tried, then a platform geocoder if there is one, then the web
 * service. The fixture replaces the outside parts with a fake store, clock and HTTP server, a
 * geocoder that answers by hand and a time limit that the test ends itself. Tests start lookups,
 * release those answers in a chosen order and count web requests, cache documents and log entries.
 */
#include "app/services/google_geocoding_service.h"
#include "app/constants/generated_environment.h"
#include "app/services/time_service.h"
#include "platform/core/callback_awaiter.h"
#include "platform/firestore/firestore.h"
#include "tests/app/services/service_fixture.h"
#include "tests/support/fake_http_server.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;
using testing_support::processEventsUntil;
using testing_support::run;

namespace {

const QDateTime kGeocodingStart(QDate(2024, 5, 6), QTime(12, 0), QTimeZone::utc());

struct BucketCase {
    const char* name;
    const char* language;
    double latitude;
    double longitude;
    const char* key;
};
// GoogleTest finds this overload by argument lookup and prints the case's name in a failure
// message instead of its raw bytes.
void PrintTo(const BucketCase& c, std::ostream* os) { *os << c.name; }

class GeocodingBucketKey : public testing::TestWithParam<BucketCase> {};

TEST_P(GeocodingBucketKey, RoundsToThreeDecimalsHalfAwayFromZero) {
    const BucketCase& c = GetParam();
    EXPECT_EQ(GoogleGeocodingService::bucketKeyFor(QString::fromLatin1(c.language), c.latitude, c.longitude),
              QString::fromLatin1(c.key));
}

// The tie cases use 2.0625 and 0.0625 because binary doubles hold them exactly, so they are true
// halves: 2062.5 thousandths become 2063, and the negative one becomes -2063. A value that rounds
// to nothing from below, such as -0.0001, must give 0.0 without a minus sign, or one place would
// have two keys.
INSTANTIATE_TEST_SUITE_P(Keys, GeocodingBucketKey,
                         testing::Values(BucketCase{"Example", "en", 52.52, 13.4049, "52.52_13.405_en"},
                                         BucketCase{"WholeDegrees", "en", 52, 13, "52.0_13.0_en"},
                                         BucketCase{"NeighboursShareABucket", "en", 52.52041, 13.40489,
                                                    "52.52_13.405_en"},
                                         BucketCase{"HalfGoesUp", "de", 2.0625, 0.0625, "2.063_0.063_de"},
                                         BucketCase{"NegativeHalfGoesDown", "de", -2.0625, -0.0625, "-2.063_-0.063_de"},
                                         BucketCase{"Negatives", "uk", -33.8688, 151.2093, "-33.869_151.209_uk"},
                                         BucketCase{"TinyNegativeIsZero", "ja", -0.0001, 0.0004, "0.0_0.0_ja"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A platform geocoder that answers when the test says, and counts how many ran at once.
class FakeNativeGeocoder : public NativeGeocoder {
public:
    struct Call {
        QString locale;
        std::function<void(platform::Expected<std::vector<NativePlacemark>>)> answer;
    };
    // The three pointers lead to the fixture's members, since the service owns the geocoder and
    // the test can't reach it. They must be set before the first call, which follows them
    // unchecked.
    std::vector<Call>* calls = nullptr;
    int* running = nullptr;
    int* mostAtOnce = nullptr;

    // Copies the pointers into the coroutine's own frame before it suspends. Nothing after the
    // wait touches the object, so it may be destroyed while an answer is still pending.
    QCoro::Task<platform::Expected<std::vector<NativePlacemark>>> placemarkFromCoordinates(QString locale, double,
                                                                                           double) override {
        std::vector<Call>* list = calls;
        int* now = running;
        int* most = mostAtOnce;
        ++*now;
        *most = std::max(*most, *now);
        // Suspends here until the test calls the stored answer. The locale is kept beside it so a
        // test can check which language was asked for.
        auto answer = co_await platform::awaitCallback<platform::Expected<std::vector<NativePlacemark>>>(
            [list, locale](std::function<void(platform::Expected<std::vector<NativePlacemark>>)> done) {
                list->push_back({locale, std::move(done)});
            });
        // Runs when the answer arrives, not when the caller gives up, so an abandoned call still
        // counts as running.
        --*now;
        co_return answer;
    }
};

class GoogleGeocodingServiceTest : public testing::Test {
protected:
    // The server's address is read in the body rather than in the initialiser list, because
    // server_ is declared after fixture_ and exists only by then.
    GoogleGeocodingServiceTest() : fixture_(kGeocodingStart) {
        GeneratedEnvironment::set({{u"googleGeocodingUrl"_s, server_.base()}, {u"googleGeocodingApiKey"_s, u"g1"}});
    }

    // Builds the service on first use and returns the same one afterwards, so withNative matters
    // only for the call that builds it. Resetting service_ makes the next call build a new one
    // over the same store, which plays the part of a restarted program.
    GoogleGeocodingService& service(bool withNative = false) {
        if (!service_) {
            GoogleGeocodingService::NativeGeocoderFactory native;
            if (withNative)
                native = [this] {
                    auto geocoder = std::make_unique<FakeNativeGeocoder>();
                    geocoder->calls = &nativeCalls_;
                    geocoder->running = &nativeRunning_;
                    geocoder->mostAtOnce = &nativeMostAtOnce_;
                    return geocoder;
                };
            // The native time limit is a wait the test ends by hand.
            service_ = std::make_unique<GoogleGeocodingService>(
                fixture_.prefs(), fixture_.firestore(), fixture_.log(), fixture_.time(), native,
                [this](std::chrono::milliseconds) -> QCoro::Task<void> {
                    // Keeps the end of the wait instead of measuring time. The requested length is
                    // ignored; calling entry n of timeLimits_ lets limit n run out.
                    co_await platform::awaitCallback<bool>(
                        [this](std::function<void(bool)> done) { timeLimits_.push_back(std::move(done)); });
                });
        }
        return *service_;
    }

    // Without an address the result list stays empty, as in {"status": "ZERO_RESULTS", "results":
    // []}. Both texts are pasted in unescaped, so they must not contain quotes or backslashes.
    static FakeHttpServer::Answer geocodeAnswer(const char* status, const char* address = nullptr) {
        QByteArray body = QByteArray(R"({"status": ")") + status + R"(", "results": [)";
        if (address) body += QByteArray(R"({"formatted_address": ")") + address + "\"}";
        return {200, body + "]}"};
    }

    int webHits() const { return server_.pathHits(u"/maps/api/geocode/json"_s); }

    // Reads the document straight from the store, past the service. A failed read and a missing
    // document both give nullopt.
    std::optional<Value> cached(const QString& key) {
        const auto snapshot = run(fixture_.store().doc(u"geocoded_locations/"_s + key).get());
        if (!snapshot || !snapshot->exists()) return std::nullopt;
        return Value(snapshot->data());
    }

    // Needs at least one entry in the log, since back() on an empty buffer is undefined.
    const LogLocalEntity& lastLog() const { return fixture_.log().buffer().back(); }

    testing_support::ServiceFixture fixture_;
    FakeHttpServer server_;
    std::vector<FakeNativeGeocoder::Call> nativeCalls_;
    int nativeRunning_ = 0;
    int nativeMostAtOnce_ = 0;
    std::vector<std::function<void(bool)>> timeLimits_;
    // Declared last and therefore destroyed first, while the store, the server and the lists that
    // its callbacks write to still exist.
    std::unique_ptr<GoogleGeocodingService> service_;
};

TEST_F(GoogleGeocodingServiceTest, OneLookupPerBucketAndLanguageAndTheAnswerIsCached) {
    server_.answer(u"/maps/api/geocode/json"_s, geocodeAnswer("OK", "Unter den Linden 1, Berlin"));
    // Both calls are made before either is awaited. 52.52041 and 52.5204 round to 52.52, and both
    // longitudes to 13.405, so the second joins the lookup already under way.
    auto first = service().reverseGeocode(u"en"_s, 52.52041, 13.40489);
    auto second = service().reverseGeocode(u"en"_s, 52.5204, 13.4049);
    EXPECT_EQ(run(std::move(first)), u"Unter den Linden 1, Berlin"_s);
    EXPECT_EQ(run(std::move(second)), u"Unter den Linden 1, Berlin"_s);
    EXPECT_EQ(webHits(), 1);
    EXPECT_EQ(service().lookupsStarted(), 1);
    const QUrlQuery query(server_.lastTarget.section(u'?', 1));
    // The request carries the first caller's exact coordinates; the rounding serves only the key.
    EXPECT_EQ(query.queryItemValue(u"latlng"_s, QUrl::FullyDecoded), u"52.52041,13.40489"_s);
    EXPECT_EQ(query.queryItemValue(u"language"_s), u"en"_s);
    EXPECT_EQ(query.queryItemValue(u"key"_s), u"g1"_s);
    EXPECT_EQ(cached(u"52.52_13.405_en"_s), Value(ValueMap{{u"formattedAddress"_s, u"Unter den Linden 1, Berlin"}}));

    // Another language is another lookup and another cache document.
    EXPECT_TRUE(run(service().reverseGeocode(u"de"_s, 52.52, 13.4049)));
    EXPECT_EQ(webHits(), 2);
    EXPECT_TRUE(cached(u"52.52_13.405_de"_s));

    // A new run reads the shared cache and asks the web no more.
    service_.reset();
    EXPECT_EQ(run(service().reverseGeocode(u"en"_s, 52.52, 13.4049)), u"Unter den Linden 1, Berlin"_s);
    EXPECT_EQ(webHits(), 2);
}

// Two kinds of failure are remembered differently. A reply without an address holds for the whole
// run, so ten minutes later there is still one request. A 503 blocks its bucket for 300 seconds:
// after 299 the count stays at 2, and one second later the third request goes out.
TEST_F(GoogleGeocodingServiceTest, NoAddressStaysForTheRunButATransportFailureIsAskedAgainLater) {
    server_.answer(u"/maps/api/geocode/json"_s, geocodeAnswer("ZERO_RESULTS"));
    EXPECT_EQ(run(service().reverseGeocode(u"en"_s, 10, 10)), std::nullopt);
    EXPECT_EQ(lastLog().message, u"Geocoding API failed: HTTP 200, status ZERO_RESULTS"_s);
    EXPECT_EQ(lastLog().extraInfo->value(u"step"), Value(u"apiFetch"));
    // The missing address isn't written to the shared cache, so it binds nobody but this running
    // service.
    EXPECT_FALSE(cached(u"10.0_10.0_en"_s));
    fixture_.clock().advance(std::chrono::minutes(10));
    EXPECT_EQ(run(service().reverseGeocode(u"en"_s, 10, 10)), std::nullopt);
    EXPECT_EQ(webHits(), 1);

    server_.answerInTurn(u"/maps/api/geocode/json"_s, {{503, ""}, geocodeAnswer("OK", "Somewhere")});
    EXPECT_EQ(run(service().reverseGeocode(u"en"_s, 20, 20)), std::nullopt);
    // The 503 has an empty body, so there is no status to read from it and the message says null.
    EXPECT_EQ(lastLog().message, u"Geocoding API failed: HTTP 503, status null"_s);
    fixture_.clock().advance(std::chrono::seconds(299));
    EXPECT_EQ(run(service().reverseGeocode(u"en"_s, 20, 20)), std::nullopt);
    EXPECT_EQ(webHits(), 2);
    fixture_.clock().advance(std::chrono::seconds(1));
    EXPECT_EQ(run(service().reverseGeocode(u"en"_s, 20, 20)), u"Somewhere"_s);
    EXPECT_EQ(webHits(), 3);
}

TEST_F(GoogleGeocodingServiceTest, WithoutKeyOrHostThePositionStaysWithoutAddress) {
    // Setting the environment replaces it as a whole, so the key given by the constructor is gone.
    // The same service notices, which shows that it reads the settings again for a lookup.
    GeneratedEnvironment::set({{u"googleGeocodingUrl"_s, server_.base()}});
    EXPECT_EQ(run(service().reverseGeocode(u"en"_s, 1, 1)), std::nullopt);
    EXPECT_EQ(lastLog().message, u"googleGeocodingApiKey is not configured."_s);
    EXPECT_EQ(lastLog().extraInfo->value(u"step"), Value(u"apiKeyMissing"));
    GeneratedEnvironment::set({{u"googleGeocodingApiKey"_s, u"g1"}});
    // Uses a new position, so that an outcome remembered for the earlier one can't answer in place
    // of the check.
    EXPECT_EQ(run(service().reverseGeocode(u"en"_s, 2, 2)), std::nullopt);
    EXPECT_EQ(lastLog().extraInfo->value(u"step"), Value(u"apiUrlMissing"));
    EXPECT_EQ(webHits(), 0);
    // Nothing that could reach into a path or a query is looked up.
    EXPECT_EQ(run(service().reverseGeocode(u"en/../x"_s, 3, 3)), std::nullopt);
    EXPECT_EQ(run(service().reverseGeocode(u"en"_s, std::nan(""), 3)), std::nullopt);
    // The two lookups are those at 1,1 and 2,2. The language with slashes and the latitude that is
    // not a number were turned away before they counted.
    EXPECT_EQ(service().lookupsStarted(), 2);
}

TEST_F(GoogleGeocodingServiceTest, AnUnreadableCachedAddressIsReplacedByTheWebAnswer) {
    // The cached address is the number 7 instead of a text, so the document exists but can't be
    // used.
    ASSERT_TRUE(
        run(fixture_.store().doc(u"geocoded_locations/5.0_5.0_en"_s).set(ValueMap{{u"formattedAddress"_s, 7}})));
    server_.answer(u"/maps/api/geocode/json"_s, geocodeAnswer("OK", "Fresh"));
    EXPECT_EQ(run(service().reverseGeocode(u"en"_s, 5, 5)), u"Fresh"_s);
    // The entry is the first in the log: the bad cache document was reported before anything else.
    EXPECT_EQ(fixture_.log().buffer().front().extraInfo->value(u"step"), Value(u"cacheRead"));
    // Whether the store takes the replacement is its rules' concern; the answer stands.
}

TEST_F(GoogleGeocodingServiceTest, NativeCallsRunOneAtATimeAndATimeOutGoesOnToTheWeb) {
    server_.answer(u"/maps/api/geocode/json"_s, geocodeAnswer("OK", "From the web"));
    // The two positions fall into different buckets, so these are two separate lookups that
    // compete for the one native slot.
    auto first = service(true).reverseGeocode(u"fr"_s, 48.85, 2.35);
    auto second = service(true).reverseGeocode(u"fr"_s, 45.76, 4.83);
    ASSERT_TRUE(processEventsUntil([&] { return nativeCalls_.size() == 1; }));
    EXPECT_EQ(nativeCalls_[0].locale, u"fr"_s);
    // The first does not answer in time: the web answers it, and the second starts.
    ASSERT_EQ(timeLimits_.size(), 1u);
    // Ends the first wait by hand. That lookup turns to the web and gives up the native slot,
    // which lets the second native call begin.
    timeLimits_[0](true);
    ASSERT_TRUE(processEventsUntil([&] { return nativeCalls_.size() == 2; }));
    EXPECT_EQ(run(std::move(first)), u"From the web"_s);
    // A street of blanks doesn't count as an address part, so the country alone makes up the text.
    NativePlacemark place;
    place.street = u"  "_s;
    place.country = u"France"_s;
    nativeCalls_[1].answer(std::vector<NativePlacemark>{place});
    EXPECT_EQ(run(std::move(second)), u"France"_s);
    EXPECT_EQ(webHits(), 1);
    // The cache is written apart from the answer and may land after it, so the test waits for the
    // document.
    ASSERT_TRUE(processEventsUntil([&] { return cached(u"45.76_4.83_fr"_s).has_value(); }));
    EXPECT_EQ(cached(u"45.76_4.83_fr"_s), Value(ValueMap{{u"formattedAddress"_s, u"France"}}));
    // The late answer of the first changes nothing.
    nativeCalls_[0].answer(std::vector<NativePlacemark>{place});
    // The first call raised the counter to 1 and has not lowered it when the second raises it to
    // 2. One at a time is thus kept for calls still being waited for, not for abandoned ones.
    EXPECT_EQ(nativeMostAtOnce_, 2);  // the timed-out one still ran when the next began
    // The second's time limit runs out after its answer: nothing more happens.
    ASSERT_EQ(timeLimits_.size(), 2u);
    timeLimits_[1](true);
    EXPECT_EQ(webHits(), 1);
}

}  // namespace
