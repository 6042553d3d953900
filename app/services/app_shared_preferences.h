#pragma once

#include "app/utils/enum_support.h"
#include "app/utils/lang_enum.h"
#include "app/utils/tuple.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace platform {
class AsyncPreferences;
class CachedPreferences;
class DevicePreferences;
}  // namespace platform

// The keys of the device's cached preferences, in declaration order.
KESTROVA_ENUM_TYPE_NAME(AppSharedKeys, u"_AppSharedKeys",
    CORRECTION_TIME_OFFSET,
    CORRECTION_TIME_ZONE,
    LAST_SESSION_TIME,
    AUTOMATION_ENABLED,
    SCREEN_LOCK,
    POST_LOGIN_ROUTE,
    LANGUAGE,
    DEBUG_LOCALIZATION,
    ONBOARD_DATA,
    HEARTBEAT_DATA,
    LOCALISATION_VERSION,
    LAST_LOCK_TIMESTAMP,
    SHOWN_SCHEDULED_ACTIVITY_NOTIFICATIONS,
    URL_QUERY_PARAMS,
    SHOWED_ADVICES,
    PIN_WRONG_ATTEMPT,
    ACCOUNT_CLAIMS,
    FORGOT_PIN_EMAIL_SENT_TIMES,
    KS_SESSION_EXP_DATE,
    PAIRED_KSB_DEVICES,
    LOGGED_ACCOUNT_ID,
    ACCOUNT_ID,
    USER_ID,
    AVATAR_ID,
    PROFILE_ID,
    DEVICE_ID,
    HAS_MANUALLY_NAVIGATED_TO_DASHBOARD,
    ONBOARDING_FINISH_STEP,
    FROM_MOBILE_HANDOFF,
    GOOGLE_MAP_TILE_SESSION,
    AVATAR_BREADCRUMB_ANCHOR,
    WEBBLOCK_MANIFEST,
    STARTUP_FAILED_COUNT)
// The key text ("correction_time_offset" …).
QString keyText(AppSharedKeys key);

// The one typed store of what the application remembers on this device, over the
// platform's cached preferences (allow-listed keys, read from memory), plus read
// access to the build environment. `initialize` must finish before any key is used;
// until then getters give their defaults and writes are refused.
class AppSharedPreferences {
public:
    using Done = QCoro::Task<platform::Expected<void>>;
    using JsonMap = platform::Expected<std::optional<platform::ValueMap>>;

    // The store of the current process state.
    static AppSharedPreferences& instance();

    // Where the preferences live; set once before `initialize`.
    void configure(platform::DevicePreferences* preferences);
    // Opens the cached store over the allow-list; a damaged preferences file is
    // discarded and the store opened once more. Idempotent.
    QCoro::Task<platform::Expected<void>> initialize();
    // The same at once: the program's start opens the store before the first screen.
    platform::Expected<void> open();
    // After an open that found the preferences file damaged: what was wrong with it and
    // where it was kept aside. None otherwise.
    struct DamagedFile {
        QString fault;
        QString keptAs;
    };
    const std::optional<DamagedFile>& damagedFile() const { return damagedFile_; }
    bool isInitialized() const { return bool(cached_); }
    // The allow-list: every key text, then the page-header keys.
    static QSet<QString> allowList();
    // Forgets the open store (tests).
    void reset();

    qint64 getCorrectionTimeOffset() const;
    void setCorrectionTimeOffset(qint64 seconds);  // 0 removes
    std::optional<QString> getCorrectionTimeZone() const;
    void setCorrectionTimeZone(const std::optional<QString>& name);

    bool isAutomationEnabled() const;
    Done setAutomation(bool enabled);
    // Clears every allow-listed key but keeps the automation flag as it was.
    Done automationClear();

    std::optional<QString> getPostLoginRoute() const;
    void setPostLoginRoute(const std::optional<QString>& route);

    LangEnum getSelectedLanguage() const;
    // The stored code as it is, none when no language was ever chosen.
    std::optional<QString> getSelectedLanguageCode() const;
    Done setSelectedLanguage(LangEnum language);

    QCoro::Task<JsonMap> getOnboard() const;
    Done setOnboard(const platform::ValueMap& record);
    Done cleanOnboard();

    std::optional<QString> getLocalisationCachedVersion() const;
    Done setLocalisationCachedVersion(const QString& version);

    std::optional<qint64> getLastLockTimeStamp() const;
    void setLastLockTimeStamp(qint64 millisSinceEpoch);

    std::optional<QString> getUrlQueryParams() const;
    void saveUrlQueryParams(const QString& query);

    JsonMap getPinWrongAttemptTime() const;
    void setPinWrongAttemptTime(const std::optional<platform::ValueMap>& record);

    std::optional<platform::ValueMap> getLastUserClaims(const QString& userId) const;
    Done setLastUserClaims(const QString& userId, const platform::ValueMap& claims);
    Done removeUserClaims();

    // (attempt count, time of the last e-mail, code digest), or none; a record older
    // than one hour is removed. A stored time that cannot be read is an error.
    platform::Expected<std::optional<Tuple3<qint64, QDateTime, QString>>> getForgotPinEmailSentTimes(const QString& id,
                                                                                                   const QDateTime& now);
    void setForgotPinEmailSentTimes(const QString& id, const QDateTime& sentTime, const QString& code);
    // The same for a code the back end chose and keeps: only the count and the time.
    void setForgotPinEmailSentTimes(const QString& id, const QDateTime& sentTime);
    void removeForgotPinEmailSentTimes(const QString& id);
    // Whether a typed code is the one whose salted digest was stored.
    static bool verifyForgotPinCode(const QString& code, const QString& digest);
    static QString digestForgotPinCode(const QString& code);

    std::optional<qint64> getWebSessionExpTime() const;
    void setWebSessionExpTime(const QDateTime& expiry);

    std::optional<QString> getLoggedAccountId() const;
    Done setLoggedAccountId(const std::optional<QString>& id);
    std::optional<QString> getAccountId() const;
    Done setAccountId(const std::optional<QString>& id);
    std::optional<QString> getUserId() const;
    Done setUserId(const std::optional<QString>& id);
    std::optional<QString> getAvatarId() const;
    Done setAvatarId(const std::optional<QString>& id);
    std::optional<QString> getProfileId() const;
    Done setProfileId(const std::optional<QString>& id);
    std::optional<QString> getDeviceId() const;
    Done setDeviceId(const std::optional<QString>& id);

    bool getHasManuallyNavigatedToDashboard() const;
    Done setHasManuallyNavigatedToDashboard(bool value);
    qint64 getOnboardingFinishStep() const;
    Done clearOnboardingFinishStep();
    Done setFromMobileHandoff();

    JsonMap getGoogleMapTileSession() const;
    void setGoogleMapTileSession(const std::optional<platform::ValueMap>& session);
    JsonMap getBreadcrumbAnchor() const;

    // Through the uncached store.
    QCoro::Task<platform::Expected<std::optional<QString>>> getWebBlockManifest();
    Done setWebBlockManifest(const QString& text);

    qint64 getStartupFailedCount() const;
    Done setStartupFailedCount(qint64 count);

    // Whether a page header was dismissed, and remembering that it was.
    bool isHeaderDismissed(const QString& headerKey) const;
    Done setHeaderDismissed(const QString& headerKey, bool dismissed);

    // ---- The build environment (read-only) ----
    static const platform::ValueMap& env();
    static QString buildType();  // "null" when missing
    static bool isProd();
    static bool isStaging();
    static bool isLocalDev();
    static bool isProdOrStage();
    static QString baseUrl();
    static QString googleClientID();
    static QString ksTranslateApiKey();
    static QString googleMapsTileApiKey();
    static QString googleGeocodingApiKey();
    // The back end's web console, for the staff's links; empty: none.
    static QString backendConsoleUrl();
    // "firebase" → "projectId": the project the console shows; empty when missing.
    static QString projectId();
    // The hosts of the map-tiles and geocoding APIs; "" when not set.
    static QString googleMapsTileUrl();
    static QString googleGeocodingUrl();
    // "firebase" → "storageBucket": the App's own bucket (the browsing history).
    static platform::Expected<QString> storageBucket();
    // "firebase" → "storageBucketLogs"; a missing entry is a type error.
    static platform::Expected<QString> storageBucketLogs();
    // "firebase" → "storageBucketShareDrive": the bucket of the translation exports.
    static platform::Expected<QString> storageBucketShareDrive();
    // Version, " + ", build number.
    static QString appVersion();

private:
    friend class ProcessState;  // makes the one store of each state
    AppSharedPreferences() = default;

    std::optional<platform::Value> read(AppSharedKeys key) const;
    std::optional<platform::Value> read(const QString& key) const;
    std::optional<QString> readText(AppSharedKeys key) const;
    std::optional<qint64> readInt(AppSharedKeys key) const;
    std::optional<bool> readBool(AppSharedKeys key) const;
    JsonMap readJsonMap(AppSharedKeys key) const;
    Done write(const QString& key, std::optional<platform::Value> value);
    Done write(AppSharedKeys key, std::optional<platform::Value> value) { return write(keyText(key), std::move(value)); }
    void writeLater(AppSharedKeys key, std::optional<platform::Value> value);

    platform::DevicePreferences* preferences_ = nullptr;
    std::unique_ptr<platform::CachedPreferences> cached_;
    std::optional<DamagedFile> damagedFile_;
};
