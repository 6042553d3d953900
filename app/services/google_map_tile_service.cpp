/*
 * Obtains a map-tile session over HTTP and builds tile addresses from it. `getSession` answers
 * from memory, then from the preferences, and only then starts a creation, which concurrent
 * callers wait on through a shared `Pending`. `createSession` loops over `requestSession`, where
 * `classifyResponse` sorts refusals into those worth another try and those that end the loop. A
 * coroutine can still be waiting when the service goes, so those that use members after a wait
 * hold a copy of `alive_` and check it first.
 */
#include "app/services/google_map_tile_service.h"

#include "app/services/app_shared_preferences.h"
#include "app/services/log_service.h"
#include "app/services/time_service.h"
#include "platform/core/callback_awaiter.h"
#include "platform/value/value_json.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

#include <cmath>
#include <variant>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

constexpr int kTileSessionTimeoutMs = 15'000;
constexpr qint64 kTileSessionMaxBytes = 64 * 1024;

ValueMap tileServiceFailure(const QString& method) {
    return {{u"methodName"_s, method}, {u"className"_s, u"GoogleMapTileService"_s}};
}

// The timer has no receiver, so it fires even after the service is gone; `createSession` therefore
// checks `alive` again after this wait.
QCoro::Task<void> waitOnTimer(std::chrono::milliseconds duration) {
    co_await platform::awaitCallback<bool>([duration](std::function<void(bool)> done) {
        QTimer::singleShot(duration, [done = std::move(done)] { done(true); });
    });
}

double drawJitter() { return 0.8 + QRandomGenerator::global()->bounded(0.4); }

// Whole seconds from a text or a number; anything unreadable is 0.
qint64 tileExpirySeconds(const Value* value) {
    if (!value) return 0;
    if (const auto i = value->asInteger()) return *i;
    // The bound matters for the conversion too: casting NaN, infinity or an oversized double to
    // qint64 is undefined. Below 9e12 seconds the later multiplication by 1000 stays under 9e15,
    // well inside qint64.
    if (const auto d = value->asDouble()) return std::isfinite(*d) && std::abs(*d) < 9.0e12 ? qint64(*d) : 0;
    if (const QString* text = value->asText()) {
        bool ok = false;
        const qint64 seconds = text->trimmed().toLongLong(&ok);
        return ok && std::abs(seconds) < 9'000'000'000'000 ? seconds : 0;
    }
    return 0;
}

}  // namespace

// `expiry` is stored in milliseconds, while the API's answer is read as seconds. The keys and
// kinds must match what `fromJson` demands, or a stored session is refused at the next start.
ValueMap GoogleTileSession::toJson() const {
    return {{u"session"_s, session},
            {u"expiry"_s, expiry.millisecondsSinceEpoch()},
            {u"tileWidth"_s, tileWidth},
            {u"tileHeight"_s, tileHeight},
            {u"imageFormat"_s, imageFormat}};
}

platform::Expected<GoogleTileSession> GoogleTileSession::fromJson(const ValueMap& json) {
    const QString* session = json.value(u"session").asText();
    const auto expiry = json.value(u"expiry").asInteger();
    const auto width = json.value(u"tileWidth").asInteger();
    const auto height = json.value(u"tileHeight").asInteger();
    const QString* format = json.value(u"imageFormat").asText();
    // Only presence and kind are checked, not the values. A record lacking, say, `tileWidth` is
    // refused whole rather than filled up with the default 256.
    if (!session || !expiry || !width || !height || !format)
        return platform::Error{u"TypeError"_s, u"The stored tile session is not of the expected form"_s};
    GoogleTileSession s;
    s.session = *session;
    s.expiry = platform::Timestamp::fromMillisecondsSinceEpoch(*expiry);
    s.tileWidth = *width;
    s.tileHeight = *height;
    s.imageFormat = *format;
    return s;
}

QString GoogleTileApiException::toString() const {
    // The leading `::` is needed because this member function hides the free `toString` for the
    // enum.
    return u"GoogleTileApiException: "_s + code + u" ("_s + ::toString(action) + u"): "_s + message;
}

// Shared by one creation and its callers. `result` stays empty while the creation runs; it is set
// before the waiters are resumed, and each waiter is resumed once.
struct GoogleMapTileService::Pending {
    std::optional<GoogleTileSessionResult> result;
    std::vector<std::function<void(bool)>> waiters;
};

// One try of the creation request.
struct GoogleMapTileService::Attempt {
    std::variant<GoogleTileSession, GoogleTileApiException, QString> outcome;
};

GoogleMapTileService::GoogleMapTileService(AppSharedPreferences& preferences, LogService& log, TimeService& time,
                                           Wait wait, Jitter jitter)
    : preferences_(preferences),
      log_(log),
      time_(time),
      wait_(wait ? std::move(wait) : Wait(waitOnTimer)),
      jitter_(jitter ? std::move(jitter) : Jitter(drawJitter)) {}

GoogleMapTileService::~GoogleMapTileService() { *alive_ = false; }

QString GoogleMapTileService::apiKey() { return AppSharedPreferences::googleMapsTileApiKey(); }

// Trailing slashes go because callers append a path starting with one. A setting of slashes alone
// comes out empty and counts as not configured.
QString GoogleMapTileService::tileHost() {
    QString host = AppSharedPreferences::googleMapsTileUrl();
    while (host.endsWith(u'/')) host.chop(1);
    return host;
}

std::optional<GoogleTileSession> GoogleMapTileService::loadCachedSession() {
    const auto stored = preferences_.getGoogleMapTileSession();
    if (stored && !*stored) return std::nullopt;  // absent
    auto session =
        stored ? GoogleTileSession::fromJson(**stored) : platform::Expected<GoogleTileSession>(stored.error());
    if (!session) {
        log_.error(session.error().message, tileServiceFailure(u"_loadCachedSession"_s));
        return std::nullopt;
    }
    return *session;
}

bool GoogleMapTileService::isNearExpiry(const GoogleTileSession& session) const {
    // With kRenewBeforeSeconds at 86,400, a session ending at 1,000,000,000 ms is renewed once the
    // clock is past 913,600,000 ms; at exactly that moment it still counts as good.
    const qint64 renewAtMs = session.expiry.millisecondsSinceEpoch() - kRenewBeforeSeconds * 1000;
    return renewAtMs < time_.clock().now().millisecondsSinceEpoch();
}

QCoro::Task<GoogleTileSessionResult> GoogleMapTileService::getSession() {
    std::optional<GoogleTileSession> found = session_ ? session_ : loadCachedSession();
    if (found && !isNearExpiry(*found)) {
        session_ = found;
        co_return GoogleTileSessionResult{found, std::nullopt, QString()};
    }
    // Held here: a creation that fails at once has cleared `pending_` before it returns.
    std::shared_ptr<Pending> pending = pending_;
    if (!pending) {
        // `pending_` must be set before the creation starts, since the coroutine may finish inside
        // `startCreation` and clears it then.
        pending = pending_ = std::make_shared<Pending>();
        startCreation(pending);
    }
    // A creation that ended without waiting has its result already; a waiter added now would never
    // be resumed.
    if (!pending->result) {
        co_await platform::awaitCallback<bool>(
            [pending](std::function<void(bool)> done) { pending->waiters.push_back(std::move(done)); });
    }
    GoogleTileSessionResult result = *pending->result;
    co_return result;
}

void GoogleMapTileService::startCreation(std::shared_ptr<Pending> pending) {
    // Runs on by itself; every caller waits on `pending`.
    auto run = [](GoogleMapTileService* self, std::shared_ptr<bool> alive,
                  std::shared_ptr<Pending> pending) -> QCoro::Task<void> {
        // The lambda captures nothing and takes its state as parameters: those are copied into the
        // coroutine's frame, while captures would die with the lambda when `startCreation`
        // returns.
        GoogleTileSessionResult result = co_await self->createSession();
        if (*alive) {
            // `pending_` and `session_` are brought up to date before anyone is resumed, so a
            // waiter that asks again at once finds the new session, or after a failure starts a
            // fresh creation.
            if (self->pending_ == pending) self->pending_.reset();
            if (result.session) {
                self->session_ = result.session;
                self->preferences_.setGoogleMapTileSession(result.session->toJson());
            }
        }
        // Done even when the service is gone, or the callers would wait for ever.
        pending->result = result;
        auto waiters = std::move(pending->waiters);
        for (auto& resume : waiters) resume(true);
    };
    auto running = run(this, alive_, std::move(pending));
    (void)running;
}

void GoogleMapTileService::invalidateSession() {
    session_.reset();
    preferences_.setGoogleMapTileSession(std::nullopt);
}

QCoro::Task<GoogleTileSessionResult> GoogleMapTileService::createSession() {
    const auto refuse = [this](QString code, QString message) {
        GoogleTileApiException refusal{std::move(code), GoogleTileErrorAction::nonRetryable, std::move(message)};
        log_.error(refusal.toString(), tileServiceFailure(u"_createSession"_s));
        return GoogleTileSessionResult{std::nullopt, refusal, refusal.toString()};
    };
    if (apiKey().isEmpty()) co_return refuse(u"missingApiKey"_s, u"googleMapsTileApiKey is not configured."_s);
    if (tileHost().isEmpty()) co_return refuse(u"missingTileUrl"_s, u"googleMapsTileUrl is not configured."_s);

    std::shared_ptr<bool> alive = alive_;
    int attempt = 0;
    while (true) {
        Attempt tried = co_await requestSession();
        if (!*alive) co_return GoogleTileSessionResult{std::nullopt, std::nullopt, u"The service has gone"_s};
        if (auto* session = std::get_if<GoogleTileSession>(&tried.outcome))
            co_return GoogleTileSessionResult{*session, std::nullopt, QString()};
        // No answer, a time-out or an unusable body ends the creation without another try.
        if (auto* failure = std::get_if<QString>(&tried.outcome)) {
            log_.error(*failure, tileServiceFailure(u"_withRetry"_s));
            co_return GoogleTileSessionResult{std::nullopt, std::nullopt, *failure};
        }
        const GoogleTileApiException refusal = std::get<GoogleTileApiException>(tried.outcome);
        attempt += 1;
        // `attempt` is raised first, so the third refusal gives 3 >= 3 and ends the loop without a
        // further wait.
        if (refusal.action != GoogleTileErrorAction::rateLimited || attempt >= kMaxAttempts) {
            ValueMap extra = tileServiceFailure(u"_withRetry"_s);
            extra.insert(u"attempt"_s, attempt);
            log_.error(refusal.toString(), extra);
            co_return GoogleTileSessionResult{std::nullopt, refusal, refusal.toString()};
        }
        // The base doubles with each try: 1000 ms after the first refusal, 2000 ms after the
        // second. With a jitter of 0.9 the waits are 900 and 1800 ms.
        const auto delay =
            std::chrono::milliseconds(qint64(std::llround(1000.0 * std::pow(2.0, attempt - 1) * jitter_())));
        co_await wait_(delay);
        if (!*alive) co_return GoogleTileSessionResult{std::nullopt, std::nullopt, u"The service has gone"_s};
    }
}

QCoro::Task<GoogleMapTileService::Attempt> GoogleMapTileService::requestSession() {
    QUrl url(tileHost() + u"/v1/createSession"_s);
    QUrlQuery query;
    // Encoded by hand because QUrlQuery leaves a '+' as it is, which a server may read as a space.
    query.addQueryItem(u"key"_s, QString::fromLatin1(QUrl::toPercentEncoding(apiKey())));
    url.setQuery(query);
    HttpClient::Headers headers;
    headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    const ValueMap body{{u"mapType"_s, u"roadmap"}, {u"language"_s, u"en-US"}, {u"region"_s, u"US"}};
    const HttpResult answer = co_await http_.post(url, headers, platform::toJson(body),
                                                  HttpClient::Limits{kTileSessionTimeoutMs, kTileSessionMaxBytes});
    if (answer.status == 0)
        co_return Attempt{answer.failure == HttpResult::Failure::TimedOut
                              ? u"The tile session request timed out"_s
                              : u"The tile session request got no answer"_s};
    // An empty body is passed on as none, so the message becomes "HTTP 503" instead of an empty
    // text.
    if (answer.status != 200)
        co_return Attempt{classifyResponse(
            answer.status,
            answer.body.isEmpty() ? std::optional<QString>() : std::optional<QString>(QString::fromUtf8(answer.body)))};
    // `json` and `token` point into `parsed`, which must therefore outlive them.
    const auto parsed = platform::parseJson(QByteArrayView(answer.body));
    const ValueMap* json = parsed ? parsed->asMap() : nullptr;
    const QString* token = json ? json->value(u"session").asText() : nullptr;
    if (!token) co_return Attempt{u"The tile session answer has no session"_s};
    GoogleTileSession session;
    session.session = *token;
    // A missing or unreadable expiry becomes the epoch: this session is handed to the current
    // callers, but `isNearExpiry` rejects it and the next `getSession` creates another.
    session.expiry = platform::Timestamp::fromMillisecondsSinceEpoch(tileExpirySeconds(json->find(u"expiry")) * 1000);
    if (const auto w = json->value(u"tileWidth").asInteger()) session.tileWidth = *w;
    if (const auto h = json->value(u"tileHeight").asInteger()) session.tileHeight = *h;
    if (const QString* format = json->value(u"imageFormat").asText()) session.imageFormat = *format;
    co_return Attempt{session};
}

// A reason in the body wins over the status: a 403 with `quotaExceeded` is rate-limited and tried
// again, while a bare 403 becomes `forbidden` and is final. A body that is not JSON leaves the
// reason to the status and serves as the message itself.
GoogleTileApiException GoogleMapTileService::classifyResponse(int status, const std::optional<QString>& body) {
    const QString fallback = body ? *body : u"HTTP "_s + QString::number(status);
    std::optional<QString> reason;
    QString message = fallback;
    if (body && !body->isEmpty()) {
        const auto parsed = platform::parseJson(QByteArrayView(body->toUtf8()));
        const ValueMap* json = parsed ? parsed->asMap() : nullptr;
        const ValueMap* error = json ? json->value(u"error").asMap() : nullptr;
        if (error) {
            if (const ValueList* errors = error->value(u"errors").asList(); errors && !errors->empty())
                if (const ValueMap* first = errors->front().asMap())
                    if (const QString* r = first->value(u"reason").asText()) reason = *r;
            if (const QString* m = error->value(u"message").asText()) message = *m;
        }
    }
    if (!reason) {
        switch (status) {
        case 401: reason = u"expired"_s; break;
        case 403: reason = u"forbidden"_s; break;
        case 429: reason = u"rateLimitExceeded"_s; break;
        default: reason = u"unknown"_s;
        }
    }
    GoogleTileErrorAction action = GoogleTileErrorAction::nonRetryable;
    if (*reason == u"expired"_s)
        action = GoogleTileErrorAction::sessionExpired;
    else if (*reason == u"quotaExceeded"_s || *reason == u"rateLimitExceeded"_s)
        action = GoogleTileErrorAction::rateLimited;
    return {*reason, action, message};
}

QUrl GoogleMapTileService::tileUrl(const GoogleTileSession& session, int x, int y, int zoom) const {
    const QString host = tileHost();
    if (host.isEmpty()) return {};
    // The path runs zoom, x, y, unlike the parameters: x 5, y 3, zoom 4 give "/v1/2dtiles/4/5/3".
    QUrl url(host + u"/v1/2dtiles/%1/%2/%3"_s.arg(zoom).arg(x).arg(y));
    QUrlQuery query;
    query.addQueryItem(u"session"_s, QString::fromLatin1(QUrl::toPercentEncoding(session.session)));
    query.addQueryItem(u"key"_s, QString::fromLatin1(QUrl::toPercentEncoding(apiKey())));
    url.setQuery(query);
    return url;
}
