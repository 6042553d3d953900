#pragma once

#include "app/services/native_geocoder.h"
#include "app/utils/http_client.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class AppSharedPreferences;
class FirestoreProvider;
class LogService;
class TimeService;

// Turns a position into an address in the user's language: first the shared cache
// "geocoded_locations" (keyed by the position rounded to 0.001°), then the platform's
// geocoder where there is one, then the geocoding web API (host and key are settings).
// Each bucket is looked up once a run; an address found is written back to the cache.
// A lookup that failed for want of an answer (no answer, time-out, a 5xx) is asked
// again after kRetryTransportAfter; one the API answered without an address stays.
class GoogleGeocodingService {
public:
    using Wait = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;
    // Makes the platform geocoder at its first use; empty where the platform has none.
    using NativeGeocoderFactory = std::function<std::unique_ptr<NativeGeocoder>()>;

    static constexpr std::chrono::milliseconds kNativeTimeLimit{8'000};
    static constexpr std::chrono::milliseconds kRetryTransportAfter{300'000};

    GoogleGeocodingService(AppSharedPreferences& preferences, FirestoreProvider& firestore, LogService& log,
                           TimeService& time, NativeGeocoderFactory nativeGeocoder = {}, Wait wait = {});
    ~GoogleGeocodingService();

    // The address, or none; never fails. Calls for one bucket share one lookup.
    QCoro::Task<std::optional<QString>> reverseGeocode(QString languageCode, double latitude, double longitude);
    // "52.52_13.405_en": each coordinate rounded half away from zero to 3 decimals.
    static QString bucketKeyFor(const QString& languageCode, double latitude, double longitude);

    // Lookups started so far (tests).
    int lookupsStarted() const { return lookupsStarted_; }

private:
    struct Lookup;
    struct Outcome;
    QCoro::Task<Outcome> lookupAddress(QString key, QString language, double latitude, double longitude);
    QCoro::Task<std::optional<QString>> nativeAddress(QString language, double latitude, double longitude);
    QCoro::Task<Outcome> webAddress(QString key, QString language, double latitude, double longitude);
    QCoro::Task<void> writeToCache(QString key, QString address);
    QCoro::Task<void> writeToCacheIfMissing(QString key, QString address);
    void logStep(const QString& message, const QString& step);
    void runNextNative();

    AppSharedPreferences& preferences_;
    FirestoreProvider& firestore_;
    LogService& log_;
    TimeService& time_;
    NativeGeocoderFactory makeNative_;
    std::unique_ptr<NativeGeocoder> native_;
    Wait wait_;
    HttpClient http_;
    QHash<QString, std::shared_ptr<Lookup>> lookups_;
    std::deque<std::function<void()>> nativeQueue_;
    bool nativeBusy_ = false;
    int lookupsStarted_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
