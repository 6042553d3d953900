/*
 * Turns coordinates into an address text, trying the shared Firestore cache, then the native
 * geocoder, then the web API. reverseGeocode() rounds the position to a key and keeps one Lookup
 * per key, so callers who ask for the same place at the same time share a single run and wait on
 * it. lookupAddress() walks through the sources and stores a newly found address in the cache for
 * later runs. Native calls go through a queue, one at a time and each with a time limit. Because
 * the service may be destroyed while a coroutine is suspended, the coroutines keep a copy of the
 * shared `alive_` flag to test before touching members again.
 */
#include "app/services/google_geocoding_service.h"

#include "app/services/app_shared_preferences.h"
#include "app/services/firestore_provider.h"
#include "app/services/log_service.h"
#include "app/services/record_query.h"
#include "app/services/start_logged.h"
#include "app/services/time_service.h"
#include "platform/core/callback_awaiter.h"
#include "platform/firestore/firestore.h"
#include "platform/value/value_json.h"

#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

#include <cmath>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// Both limits apply to the web request only; the native geocoder has its own time limit.
constexpr int kGeocodingTimeoutMs = 10'000;
constexpr qint64 kGeocodingMaxBytes = 256 * 1024;

using Placemarks = platform::Expected<std::vector<NativePlacemark>>;

// Makes a single-shot timer awaitable. It is the default when the constructor is given no Wait.
QCoro::Task<void> geocodingWaitOnTimer(std::chrono::milliseconds duration) {
    co_await platform::awaitCallback<bool>([duration](std::function<void(bool)> done) {
        QTimer::singleShot(duration, [done = std::move(done)] { done(true); });
    });
}

// Rounds to three decimals, which is about 111 m of latitude, and keeps at least one decimal in
// the text: 52.22977 gives "52.23" and 21.0003 gives "21.0". A value such as -0.0004 rounds to -0
// and ends as "0.0", so both sides of zero share a key.
QString geocodingBucketPart(double value) {
    const double rounded = std::round(value * 1000) / 1000 + 0.0;  // + 0.0 turns -0 into 0
    QString text = QString::number(rounded, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.')) text += u".0"_s;
    return text;
}

// Street, locality, administrative area and country, those present and not blank.
QString joinPlacemark(const NativePlacemark& place) {
    // Trimming serves only the blank test; the part itself is added as it came. A street "Main 1",
    // a blank locality and the country "Poland" give "Main 1, Poland".
    QStringList parts;
    for (const auto& part : {place.street, place.locality, place.administrativeArea, place.country})
        if (part && !part->trimmed().isEmpty()) parts.append(*part);
    return parts.join(u", "_s);
}

// Language codes are short letter codes; anything else could reach into a path or query.
bool isGeocodingLanguage(const QString& code) {
    // Accepts forms such as "en", "pt-BR" and "zh-Hant", and refuses "en_US" because of the
    // underscore.
    static const QRegularExpression pattern(u"^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})?$"_s);
    return pattern.match(code).hasMatch();
}

ValueMap geocodingWriteFailure(const QString& method) {
    return {{u"methodName"_s, method}, {u"className"_s, u"GoogleGeocodingService"_s}};
}

// Passes the geocoder's answer to `settle`, which also receives the time limit's error and takes
// only the first of the two.
QCoro::Task<void> runNativeCall(NativeGeocoder* geocoder, QString locale, double latitude, double longitude,
                                std::function<void(Placemarks)> settle) {
    Placemarks places = co_await geocoder->placemarkFromCoordinates(locale, latitude, longitude);
    settle(std::move(places));
}

QCoro::Task<void> runNativeTimeLimit(GoogleGeocodingService::Wait wait, std::function<void(Placemarks)> settle) {
    co_await wait(GoogleGeocodingService::kNativeTimeLimit);
    settle(platform::Error{u"timeout"_s, u"The native geocoder did not answer within 8 s"_s});
}

}  // namespace

// `transportFailure` separates "could not ask" from "asked and found nothing". Only the first kind
// is tried again later.
struct GoogleGeocodingService::Outcome {
    std::optional<QString> address;
    bool transportFailure = false;
};

// One run for one key, shared by its callers. An empty `outcome` means it is still running, and
// `waiters` holds the callers to resume once it is set.
struct GoogleGeocodingService::Lookup {
    std::optional<Outcome> outcome;
    qint64 finishedAtMs = 0;
    std::vector<std::function<void(bool)>> waiters;
};

GoogleGeocodingService::GoogleGeocodingService(AppSharedPreferences& preferences, FirestoreProvider& firestore,
                                               LogService& log, TimeService& time, NativeGeocoderFactory nativeGeocoder,
                                               Wait wait)
    : preferences_(preferences),
      firestore_(firestore),
      log_(log),
      time_(time),
      makeNative_(std::move(nativeGeocoder)),
      wait_(wait ? std::move(wait) : Wait(geocodingWaitOnTimer)) {}

// Suspended coroutines own a share of the flag, so they can still read it after the service is
// gone and leave without using members.
GoogleGeocodingService::~GoogleGeocodingService() { *alive_ = false; }

// The result is also the document id in the cache, for example "52.23_21.0_en", so a change of
// format would miss the addresses already stored.
QString GoogleGeocodingService::bucketKeyFor(const QString& languageCode, double latitude, double longitude) {
    return geocodingBucketPart(latitude) + u'_' + geocodingBucketPart(longitude) + u'_' + languageCode;
}

QCoro::Task<std::optional<QString>> GoogleGeocodingService::reverseGeocode(QString languageCode, double latitude,
                                                                           double longitude) {
    // Runs before the key is built, since the language becomes part of a document path. Longitude
    // has a wide bound and is not wrapped, so 181 and -179 get different keys.
    if (!isGeocodingLanguage(languageCode) || !std::isfinite(latitude) || !std::isfinite(longitude) ||
        std::abs(latitude) > 90 || std::abs(longitude) > 1.0e6)
        co_return std::nullopt;
    const QString key = bucketKeyFor(languageCode, latitude, longitude);
    std::shared_ptr<Lookup> lookup = lookups_.value(key);
    const qint64 nowMs = time_.clock().now().millisecondsSinceEpoch();
    // A running lookup has no outcome and is therefore not replaced. A finished one is replaced
    // only after a transport failure and once kRetryTransportAfter has passed; an outcome of "no
    // address" is reused.
    const bool stale = lookup && lookup->outcome && lookup->outcome->transportFailure &&
                       nowMs - lookup->finishedAtMs >= kRetryTransportAfter.count();
    if (!lookup || stale) {
        lookup = std::make_shared<Lookup>();
        // Stored before the run starts, so a second caller for this key joins it instead of
        // starting another.
        lookups_.insert(key, lookup);
        ++lookupsStarted_;
        // The lambda captures nothing and takes everything as parameters: those are copied into
        // the coroutine's frame, while captures would vanish with the closure when this function
        // ends.
        auto run = [](GoogleGeocodingService* self, std::shared_ptr<bool> alive, std::shared_ptr<Lookup> lookup,
                      QString key, QString language, double latitude, double longitude) -> QCoro::Task<void> {
            Outcome outcome = co_await self->lookupAddress(key, language, latitude, longitude);
            // The clock is reached through `self`, so it is read only while the service lives. The
            // outcome is set either way, or the waiters would never be resumed.
            if (*alive) lookup->finishedAtMs = self->time_.clock().now().millisecondsSinceEpoch();
            lookup->outcome = outcome;
            // Moved out first, so the loop does not depend on the shared list while resumed
            // callers run.
            auto waiters = std::move(lookup->waiters);
            for (auto& resume : waiters) resume(true);
        };
        auto running = run(this, alive_, lookup, key, languageCode, latitude, longitude);
        (void)running;
    }
    // A run that finished without suspending has already been through its waiters; adding one now
    // would wait for ever.
    if (!lookup->outcome) {
        co_await platform::awaitCallback<bool>(
            [lookup](std::function<void(bool)> done) { lookup->waiters.push_back(std::move(done)); });
    }
    // From the wait onwards only `lookup` is used, which this coroutine shares, so a caller
    // resumed after the service's end still gets its answer.
    std::optional<QString> address = lookup->outcome->address;
    co_return address;
}

void GoogleGeocodingService::logStep(const QString& message, const QString& step) {
    // The method name is the same whichever method logs; `step` tells the stages apart.
    log_.error(message, ValueMap{{u"methodName"_s, u"_lookupAddress"_s},
                                 {u"className"_s, u"GoogleGeocodingService"_s},
                                 {u"step"_s, step}});
}

QCoro::Task<GoogleGeocodingService::Outcome> GoogleGeocodingService::lookupAddress(QString key, QString language,
                                                                                   double latitude, double longitude) {
    // Copied before the first suspension, because reading the member afterwards would already need
    // a living service.
    std::shared_ptr<bool> alive = alive_;
    // A document without a text in `formattedAddress` counts as a failed read, not as a missing
    // one.
    const record_query::Reader<QString> readAddress = [](const QString&,
                                                         const ValueMap& data) -> platform::Expected<QString> {
        const QString* address = data.value(u"formattedAddress").asText();
        if (!address) return platform::Error{u"TypeError"_s, u"formattedAddress is not a text"_s};
        return *address;
    };
    auto reading = record_query::get<QString>(firestore_.instance().doc(u"geocoded_locations/"_s + key),
                                              u"GoogleGeocodingService.cacheRead"_s, readAddress);
    const auto cached = co_await std::move(reading);
    if (!*alive) co_return Outcome{};
    // Three cases: an address ends the lookup, a missing document goes on quietly, and an error is
    // logged before going on. A cache problem therefore costs a fresh lookup, not the answer.
    if (cached && *cached) co_return Outcome{**cached, false};
    if (!cached) logStep(cached.error().message, u"cacheRead"_s);

    if (makeNative_) {
        auto asking = nativeAddress(language, latitude, longitude);
        std::optional<QString> native = co_await std::move(asking);
        if (!*alive) co_return Outcome{};
        if (native) {
            // The caller gets the address without waiting for this write. The inner coroutine logs
            // its own failures and the wrapper reports success, so they are not logged twice.
            startLogged(
                [](GoogleGeocodingService* self, QString key,
                   QString address) -> QCoro::Task<platform::Expected<void>> {
                    co_await self->writeToCacheIfMissing(key, address);
                    co_return platform::Expected<void>();
                }(this, key, *native),
                log_, u"writeToCacheIfMissing"_s);
            co_return Outcome{native, false};
        }
    }

    // A missing setting is not a transport failure, so reverseGeocode() does not retry this lookup
    // after the waiting time.
    if (preferences_.googleGeocodingApiKey().isEmpty()) {
        logStep(u"googleGeocodingApiKey is not configured."_s, u"apiKeyMissing"_s);
        co_return Outcome{};
    }
    // Serves only to test that a host remains, so a setting of just "/" counts as not configured.
    // webAddress() builds its own copy.
    QString host = preferences_.googleGeocodingUrl();
    while (host.endsWith(u'/')) host.chop(1);
    if (host.isEmpty()) {
        logStep(u"googleGeocodingUrl is not configured."_s, u"apiUrlMissing"_s);
        co_return Outcome{};
    }
    auto asking = webAddress(key, language, latitude, longitude);
    Outcome web = co_await std::move(asking);
    co_return web;
}

QCoro::Task<std::optional<QString>> GoogleGeocodingService::nativeAddress(QString language, double latitude,
                                                                          double longitude) {
    // Made at the first need. A factory that returns null is asked again by the next lookup, and
    // this one goes on to the web.
    if (!native_) native_ = makeNative_();
    if (!native_) co_return std::nullopt;
    struct Turn {
        bool settled = false;
        std::function<void(Placemarks)> done;
    };
    // Shared by the answer and the time limit, since either may arrive after this coroutine has
    // moved on.
    auto turn = std::make_shared<Turn>();
    std::shared_ptr<bool> alive = alive_;
    Placemarks places = co_await platform::awaitCallback<Placemarks>(
        [this, turn, alive, language, latitude, longitude](std::function<void(Placemarks)> done) {
            turn->done = std::move(done);
            nativeQueue_.push_back([this, turn, alive, language, latitude, longitude] {
                // The first of the answer and the time limit settles the turn; the chain
                // then moves on, whatever the late one does.
                std::function<void(Placemarks)> settle = [this, turn, alive](Placemarks result) {
                    if (turn->settled) return;
                    turn->settled = true;
                    // Cleared before the caller resumes, so a new request made by the resumed code
                    // can start at once. If it does, runNextNative() below finds the flag set
                    // again and returns. `alive` is tested a second time because the resumed code
                    // may have destroyed the service.
                    if (*alive) nativeBusy_ = false;
                    auto resume = std::move(turn->done);
                    resume(std::move(result));
                    if (*alive) runNextNative();
                };
                auto answer = runNativeCall(native_.get(), language, latitude, longitude, settle);
                (void)answer;
                // The limit counts from the start of the turn, not from queueing. A request behind
                // two that both time out starts only after two full limits.
                auto limit = runNativeTimeLimit(wait_, settle);
                (void)limit;
            });
            // Starts the turn right away when the queue was idle; otherwise it waits until an
            // earlier turn settles.
            runNextNative();
        });
    // An error or a time-out is logged, while an empty or blank result is not. Each of them
    // returns none, which sends lookupAddress() on to the web API.
    if (!places) {
        if (*alive) logStep(places.error().message, u"native"_s);
        co_return std::nullopt;
    }
    if (places->empty()) co_return std::nullopt;
    const QString joined = joinPlacemark(places->front());
    if (joined.isEmpty()) co_return std::nullopt;
    co_return joined;
}

void GoogleGeocodingService::runNextNative() {
    if (nativeBusy_ || nativeQueue_.empty()) return;
    // The flag is set and the entry removed before the call, because the turn may settle inside
    // next() and come back here.
    nativeBusy_ = true;
    auto next = std::move(nativeQueue_.front());
    nativeQueue_.pop_front();
    next();
}

QCoro::Task<GoogleGeocodingService::Outcome> GoogleGeocodingService::webAddress(QString key, QString language,
                                                                                double latitude, double longitude) {
    std::shared_ptr<bool> alive = alive_;
    QString host = AppSharedPreferences::googleGeocodingUrl();
    while (host.endsWith(u'/')) host.chop(1);
    QUrl url(host + u"/maps/api/geocode/json"_s);
    QUrlQuery query;
    // Sends the caller's full precision, not the rounded key. The address stored for a bucket is
    // thus that of the first position asked about in it.
    const auto number = [](double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); };
    query.addQueryItem(u"latlng"_s, number(latitude) + u',' + number(longitude));
    query.addQueryItem(u"language"_s, language);
    // Encoded beforehand because QUrlQuery leaves a plus sign as it is, which a server may read as
    // a space.
    query.addQueryItem(u"key"_s,
                       QString::fromLatin1(QUrl::toPercentEncoding(AppSharedPreferences::googleGeocodingApiKey())));
    url.setQuery(query);
    const HttpResult answer = co_await http_.get(url, HttpClient::Limits{kGeocodingTimeoutMs, kGeocodingMaxBytes});
    if (!*alive) co_return Outcome{};
    // Status 0 means no HTTP answer came, so the outcome is marked for a later retry.
    if (answer.status == 0) {
        logStep(answer.failure == HttpResult::Failure::TimedOut ? u"Geocoding API failed: timed out"_s
                                                                : u"Geocoding API failed: no answer"_s,
                u"apiFetch"_s);
        co_return Outcome{std::nullopt, true};
    }
    // Stays "null" in the log text below when the HTTP status is not 200 or the body has no status
    // text.
    QString status = u"null"_s;
    if (answer.status == 200) {
        const auto parsed = platform::parseJson(QByteArrayView(answer.body));
        const ValueMap* json = parsed ? parsed->asMap() : nullptr;
        if (!json) {
            logStep(u"The geocoding answer is not a JSON object"_s, u"apiFetch"_s);
            co_return Outcome{};
        }
        if (const QString* s = json->value(u"status").asText()) status = *s;
        const Value* results = json->find(u"results");
        if (status == u"OK"_s && results && !results->isNull()) {
            const ValueList* list = results->asList();
            const ValueMap* first = list && !list->empty() ? list->front().asMap() : nullptr;
            const QString* address = first ? first->value(u"formatted_address").asText() : nullptr;
            // A result without an address text is malformed, but an empty list is allowed. That
            // one falls through to the last log line as "HTTP 200, status OK" and gives no
            // address.
            if (!list || (!list->empty() && !address)) {
                logStep(u"The geocoding answer's results are not of the expected form"_s, u"apiFetch"_s);
                co_return Outcome{};
            }
            if (address) {
                // Awaited, so the callers get the address only after the write has ended. A failed
                // write is logged and the address is still returned.
                auto writing = writeToCache(key, *address);
                co_await std::move(writing);
                co_return Outcome{*address, false};
            }
        }
    }
    logStep(u"Geocoding API failed: HTTP %1, status %2"_s.arg(answer.status).arg(status), u"apiFetch"_s);
    // Server errors can be retried later, other answers are final: 503 sets the flag, 403 does
    // not.
    co_return Outcome{std::nullopt, answer.status >= 500};
}

// Writes without looking first, so an address from the web replaces what the document held; native
// addresses use writeToCacheIfMissing() instead.
QCoro::Task<void> GoogleGeocodingService::writeToCache(QString key, QString address) {
    auto writing =
        firestore_.instance().doc(u"geocoded_locations/"_s + key).set(ValueMap{{u"formattedAddress"_s, address}});
    const auto written = co_await std::move(writing);
    if (!written) log_.error(written.error().message, geocodingWriteFailure(u"_writeToCache"_s));
}

QCoro::Task<void> GoogleGeocodingService::writeToCacheIfMissing(QString key, QString address) {
    const auto document = firestore_.instance().doc(u"geocoded_locations/"_s + key);
    auto reading = document.get();
    const auto snapshot = co_await std::move(reading);
    // When the read fails it is unknown whether an address exists, so nothing is written.
    if (!snapshot) {
        log_.error(snapshot.error().message, geocodingWriteFailure(u"_writeToCacheIfMissing"_s));
        co_return;
    }
    // The field's presence is enough, whatever its type. A document without the field is written
    // like a missing one.
    if (snapshot->exists() && snapshot->data().find(u"formattedAddress")) co_return;
    auto writing = document.set(ValueMap{{u"formattedAddress"_s, address}});
    const auto written = co_await std::move(writing);
    if (!written) log_.error(written.error().message, geocodingWriteFailure(u"_writeToCacheIfMissing"_s));
}
