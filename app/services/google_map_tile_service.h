#pragma once

#include "app/utils/enum_support.h"
#include "app/utils/http_client.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class AppSharedPreferences;
class LogService;
class TimeService;

// One session of the map-tiles API: its token, when it ends and the tiles it serves.
struct GoogleTileSession {
    QString session;
    platform::Timestamp expiry;
    qint64 tileWidth = 256;
    qint64 tileHeight = 256;
    QString imageFormat = QStringLiteral("png");

    platform::ValueMap toJson() const;
    // Every key with exactly its kind, else an error.
    static platform::Expected<GoogleTileSession> fromJson(const platform::ValueMap& json);
    friend bool operator==(const GoogleTileSession&, const GoogleTileSession&) = default;
};

KESTROVA_ENUM(GoogleTileErrorAction, sessionExpired, rateLimited, nonRetryable)

// A refusal of the map-tiles API, classified.
struct GoogleTileApiException {
    QString code;  // the API's reason, or "missingApiKey", "expired", "forbidden", "rateLimitExceeded", "unknown"
    GoogleTileErrorAction action = GoogleTileErrorAction::nonRetryable;
    QString message;
    // "GoogleTileApiException: code (GoogleTileErrorAction.action): message"
    QString toString() const;
    friend bool operator==(const GoogleTileApiException&, const GoogleTileApiException&) = default;
};

// What `getSession` gives: a session, or the API's refusal, or another failure
// (transport, format) as text.
struct GoogleTileSessionResult {
    std::optional<GoogleTileSession> session;
    std::optional<GoogleTileApiException> refusal;
    QString failure;
    explicit operator bool() const { return session.has_value(); }
};

// Obtains sessions of the map-tiles API and keeps the current one in memory and in the
// preferences, so a restart reuses it. Maps that ask at the same time share one
// creation request; a rate-limited creation is tried three times with back-off. The
// host and the key are settings ("googleMapsTileUrl", "googleMapsTileApiKey"); tile
// addresses carry the key, so they are never logged.
class GoogleMapTileService {
public:
    // Waits the given time; tests give one that moves the fake clock.
    using Wait = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;
    // A factor drawn uniformly from [0.8, 1.2) for each back-off wait.
    using Jitter = std::function<double()>;

    static constexpr int kMaxAttempts = 3;
    static constexpr qint64 kRenewBeforeSeconds = 86'400;

    GoogleMapTileService(AppSharedPreferences& preferences, LogService& log, TimeService& time, Wait wait = {},
                         Jitter jitter = {});
    ~GoogleMapTileService();

    QCoro::Task<GoogleTileSessionResult> getSession();
    // Forgets the session in memory and in the preferences; a pending creation goes on.
    void invalidateSession();
    static GoogleTileApiException classifyResponse(int status, const std::optional<QString>& body = std::nullopt);
    // The tile's address (invalid when no tile host is set).
    QUrl tileUrl(const GoogleTileSession& session, int x, int y, int zoom) const;

    static QString apiKey();
    static QString tileHost();

private:
    struct Pending;
    struct Attempt;
    std::optional<GoogleTileSession> loadCachedSession();
    bool isNearExpiry(const GoogleTileSession& session) const;
    void startCreation(std::shared_ptr<Pending> pending);
    QCoro::Task<GoogleTileSessionResult> createSession();
    QCoro::Task<Attempt> requestSession();

    AppSharedPreferences& preferences_;
    LogService& log_;
    TimeService& time_;
    Wait wait_;
    Jitter jitter_;
    HttpClient http_;
    std::optional<GoogleTileSession> session_;
    std::shared_ptr<Pending> pending_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
