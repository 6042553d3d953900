/*
 * Keeps the app's small lasting settings as typed values over one cached key-value store, and
 * answers questions about the build environment. open() has to succeed first: until then cached
 * reads give none or a default, and cached writes give a StateError. Typed getters pass through
 * read, and setters through write, whose task is either returned to the caller or handed to
 * writeLater, which logs a failure. Structured records are stored as JSON text under a single key.
 * The web-block manifest goes past the cache and needs only a configured store.
 */
#include "app/services/app_shared_preferences.h"

#include "app/enum/custom_header_dismissed_type.h"
#include "app/enum/enum_parser.h"
#include "app/constants/generated_environment.h"
#include "app/services/log_service.h"
#include "app/utils/package_info.h"
#include "app/utils/process_state.h"
#include "platform/embedding/device_preferences.h"
#include "platform/preferences/async_preferences.h"
#include "platform/preferences/cached_preferences.h"
#include "platform/preferences/preference_file.h"
#include "platform/value/value_json.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;
using platform::Error;
using platform::Expected;
using platform::Value;
using platform::ValueMap;
using K = AppSharedKeys;

// These texts are the names under which values are stored, so changing one leaves the value
// already saved out of reach. They also make up most of the allow-list.
QString keyText(AppSharedKeys key) {
    switch (key) {
    case K::CORRECTION_TIME_OFFSET: return u"correction_time_offset"_s;
    case K::CORRECTION_TIME_ZONE: return u"correction_time_zone"_s;
    case K::LAST_SESSION_TIME: return u"last_session_time"_s;
    case K::AUTOMATION_ENABLED: return u"automation_enabled_key"_s;
    case K::SCREEN_LOCK: return u"screen_lock_key"_s;
    case K::POST_LOGIN_ROUTE: return u"post_login_route"_s;
    case K::LANGUAGE: return u"language"_s;
    case K::DEBUG_LOCALIZATION: return u"debug_localization_key"_s;
    case K::ONBOARD_DATA: return u"onboard_key_new"_s;
    case K::HEARTBEAT_DATA: return u"heartbeat_key"_s;
    case K::LOCALISATION_VERSION: return u"localisationVersion"_s;
    case K::LAST_LOCK_TIMESTAMP: return u"last_lock_ts"_s;
    case K::SHOWN_SCHEDULED_ACTIVITY_NOTIFICATIONS: return u"shown_scheduled_activity_notifications"_s;
    case K::URL_QUERY_PARAMS: return u"url_query_params_key"_s;
    case K::SHOWED_ADVICES: return u"showed_advices_list_key"_s;
    case K::PIN_WRONG_ATTEMPT: return u"pin_wrong_attempt"_s;
    case K::ACCOUNT_CLAIMS: return u"account_claims_key"_s;
    case K::FORGOT_PIN_EMAIL_SENT_TIMES: return u"forgot_pin_email_sent_times"_s;
    case K::KS_SESSION_EXP_DATE: return u"ksSessionExpDate"_s;
    case K::PAIRED_KSB_DEVICES: return u"paired_ksb_devices_key"_s;
    case K::LOGGED_ACCOUNT_ID: return u"logged_account_id"_s;
    case K::ACCOUNT_ID: return u"account_id"_s;
    case K::USER_ID: return u"user_id"_s;
    case K::AVATAR_ID: return u"avatar_id"_s;
    case K::PROFILE_ID: return u"profile_id"_s;
    case K::DEVICE_ID: return u"device_id"_s;
    case K::HAS_MANUALLY_NAVIGATED_TO_DASHBOARD: return u"has_manually_navigated_to_dashboard"_s;
    case K::ONBOARDING_FINISH_STEP: return u"onboarding_finish_step"_s;
    case K::FROM_MOBILE_HANDOFF: return u"from_mobile_handoff"_s;
    case K::GOOGLE_MAP_TILE_SESSION: return u"google_map_tile_session_key"_s;
    case K::AVATAR_BREADCRUMB_ANCHOR: return u"avatar_breadcrumb_anchor_key"_s;
    case K::WEBBLOCK_MANIFEST: return u"webblock_manifest_cache"_s;
    case K::STARTUP_FAILED_COUNT: return u"startup_failed_count"_s;
    }
    // Reached only by a value without a case above. A new key needs its own case, as keys sharing
    // the empty text would share one entry.
    return {};
}

namespace {
Error notReady() { return Error{u"StateError"_s, u"The preference store is not initialised"_s}; }

// Wraps an outcome that is already known, so an early return has the same type as a real write.
QCoro::Task<Expected<void>> done(Expected<void> outcome) { co_return outcome; }

// Names the key and leaves the value out, so the content of a preference does not get into the
// log.
void logWrongKind(const QString& key) {
    LogService::instance().error(u"Preference " + key + u" holds a value of another type",
                                 ValueMap{{u"methodName"_s, u"read"}, {u"className"_s, u"AppSharedPreferences"}});
}

// None stays none, which write turns into a removal, so a setter given none deletes its entry
// instead of storing an empty text.
std::optional<Value> textOrNone(const std::optional<QString>& text) {
    return text ? std::optional<Value>(*text) : std::nullopt;
}

// Text that is not JSON, or is JSON but no object, such as [1], is an error, so a success here
// holds a map. The inner optional only matches the type of readJsonMap, where none means that
// nothing is stored.
Expected<std::optional<ValueMap>> decodeMap(const QString& text) {
    auto parsed = platform::parseJson(text);
    if (!parsed) return parsed.error();
    if (!parsed->asMap()) return Error{u"TypeError"_s, u"The stored record is not a JSON object"_s};
    return std::optional<ValueMap>(*parsed->asMap());
}

// Null when the environment holds no such object, so callers check the pointer before using it.
const ValueMap* firebase() { return AppSharedPreferences::env().value(u"firebase").asMap(); }

// A missing or null entry gives the fallback. A value of another kind is turned into text, not
// refused as the typed preference reads do.
QString envText(QStringView key, const QString& fallback) {
    const Value* v = AppSharedPreferences::env().find(key);
    if (!v || v->isNull()) return fallback;
    return v->toString();
}
}  // namespace

AppSharedPreferences& AppSharedPreferences::instance() { return ProcessState::current().get<AppSharedPreferences>(); }

// Only keeps the pointer: the store belongs to the caller and has to live until reset(). Nothing
// is opened yet.
void AppSharedPreferences::configure(platform::DevicePreferences* preferences) { preferences_ = preferences; }

// The cache is dropped before the pointer to the store that opened it. Afterwards configure and
// open are needed again.
void AppSharedPreferences::reset() {
    cached_.reset();
    preferences_ = nullptr;
}

// The store is opened for exactly these keys, drawn from two enums. A new preference has to be in
// one of them to be part of the set.
QSet<QString> AppSharedPreferences::allowList() {
    QSet<QString> keys;
    for (AppSharedKeys key : enumValues<AppSharedKeys>()) keys.insert(keyText(key));
    for (CustomHeaderDismissedType header : enumValues<CustomHeaderDismissedType>())
        keys.insert(CustomHeaderDismissedTypeExt::key(header));
    return keys;
}

QCoro::Task<Expected<void>> AppSharedPreferences::initialize() { co_return open(); }

Expected<void> AppSharedPreferences::open() {
    // A repeated call after a success does nothing. After a failure it tries again, since cached_
    // is set only at the very end.
    if (cached_) return {};
    if (!preferences_) return Error{u"StateError"_s, u"No preference store is configured"_s};
    auto opened = preferences_->open(allowList());
    // Only a FormatException counts as damage; after another failure the file is left where it is
    // and the error goes to the caller.
    if (!opened && opened.error().code == u"FormatException") {
        // The preferences are a file of their own here: a damaged one is kept aside
        // for whoever wants to look into it, and a new one is started.
        auto kept = preferences_->keepDamagedAside();
        // When the damaged file cannot be kept, opening stops here, so no new file is started in
        // its place.
        if (!kept) return kept.error();
        qWarning("The preferences file was damaged; it was kept as %s and a new one was started.", qPrintable(*kept));
        // Noted before the second attempt, so the cause and the kept file's name stay known even
        // if that attempt fails.
        damagedFile_ = DamagedFile{opened.error().message, *kept};
        opened = preferences_->open(allowList());
    }
    if (!opened) return opened.error();
    cached_ = std::move(*opened);
    return {};
}

// None has three causes that the caller cannot tell apart: the cache is not open, the cache
// refused the read, or nothing is stored under the key.
std::optional<Value> AppSharedPreferences::read(const QString& key) const {
    if (!cached_) return std::nullopt;
    auto value = cached_->get(key);
    return value ? *value : std::nullopt;
}
std::optional<Value> AppSharedPreferences::read(AppSharedKeys key) const { return read(keyText(key)); }

// A value of another kind is logged and then reads as none, so the getter above falls back to its
// default. readInt and readBool follow the same pattern.
std::optional<QString> AppSharedPreferences::readText(AppSharedKeys key) const {
    const auto v = read(key);
    if (!v) return std::nullopt;
    if (!v->asText()) {
        logWrongKind(keyText(key));
        return std::nullopt;
    }
    return *v->asText();
}

// A stored 0 comes back as 0 and not as none, so the default is left to each getter.
std::optional<qint64> AppSharedPreferences::readInt(AppSharedKeys key) const {
    const auto v = read(key);
    if (!v) return std::nullopt;
    if (!v->asInteger()) {
        logWrongKind(keyText(key));
        return std::nullopt;
    }
    return *v->asInteger();
}

std::optional<bool> AppSharedPreferences::readBool(AppSharedKeys key) const {
    const auto v = read(key);
    if (!v) return std::nullopt;
    if (!v->asBool()) {
        logWrongKind(keyText(key));
        return std::nullopt;
    }
    return *v->asBool();
}

// There are three outcomes: an error for text that cannot be decoded, a success with none when no
// text is stored, and a success with the map. Callers therefore check twice, as in `records &&
// *records`. A value of the wrong kind counts as none, readText having logged it.
AppSharedPreferences::JsonMap AppSharedPreferences::readJsonMap(AppSharedKeys key) const {
    const auto text = readText(key);
    if (!text) return std::optional<ValueMap>();
    return decodeMap(*text);
}

// A value is stored and none removes the entry. The outcome is in the returned task, so a caller
// that drops the task also drops the error.
AppSharedPreferences::Done AppSharedPreferences::write(const QString& key, std::optional<Value> value) {
    if (!cached_) return done(notReady());
    return value ? cached_->set(key, std::move(*value)) : cached_->remove(key);
}

void AppSharedPreferences::writeLater(AppSharedKeys key, std::optional<Value> value) {
    // The task and the key are parameters, not captures: the lambda object is gone at the end of
    // this statement, while the coroutine keeps its own parameters until the write has finished.
    // Captures would be read after their end.
    [](Done task, QString key) -> QCoro::Task<> {
        const auto outcome = co_await std::move(task);
        if (!outcome)
            LogService::instance().error(u"Storing the preference " + key + u" failed: " + outcome.error().message,
                                         ValueMap{{u"methodName"_s, u"write"}, {u"className"_s, u"AppSharedPreferences"}});
    }(write(key, std::move(value)), keyText(key));
}

qint64 AppSharedPreferences::getCorrectionTimeOffset() const { return readInt(K::CORRECTION_TIME_OFFSET).value_or(0); }
void AppSharedPreferences::setCorrectionTimeOffset(qint64 seconds) {
    // The getter gives 0 for a missing entry, so 0 is stored by removing it: 90 is written, 0
    // removes, and both read back as they were set.
    writeLater(K::CORRECTION_TIME_OFFSET, seconds == 0 ? std::nullopt : std::optional<Value>(seconds));
}
std::optional<QString> AppSharedPreferences::getCorrectionTimeZone() const { return readText(K::CORRECTION_TIME_ZONE); }
void AppSharedPreferences::setCorrectionTimeZone(const std::optional<QString>& name) {
    writeLater(K::CORRECTION_TIME_ZONE, textOrNone(name));
}

bool AppSharedPreferences::isAutomationEnabled() const { return readBool(K::AUTOMATION_ENABLED).value_or(false); }
AppSharedPreferences::Done AppSharedPreferences::setAutomation(bool enabled) { return write(K::AUTOMATION_ENABLED, enabled); }

// Empties the store except for the automation flag. If the clear fails, its error is returned and
// the flag is not written; if writing the flag back fails, the other entries are already gone.
AppSharedPreferences::Done AppSharedPreferences::automationClear() {
    if (!cached_) co_return notReady();
    // Has to be read before the clear, which takes this entry too. A flag that was never stored
    // comes back as a stored false.
    const bool enabled = isAutomationEnabled();
    if (auto cleared = co_await cached_->clear(); !cleared) co_return cleared;
    co_return co_await setAutomation(enabled);
}

std::optional<QString> AppSharedPreferences::getPostLoginRoute() const { return readText(K::POST_LOGIN_ROUTE); }
void AppSharedPreferences::setPostLoginRoute(const std::optional<QString>& route) {
    writeLater(K::POST_LOGIN_ROUTE, textOrNone(route));
}

// Falls back to EN both when nothing is stored and when the code is unknown to the parser.
// getSelectedLanguageCode gives the stored text itself, so it shows which of the two it was.
LangEnum AppSharedPreferences::getSelectedLanguage() const {
    const auto code = readText(K::LANGUAGE);
    if (!code) return LangEnum::EN;
    return EnumParser::toLangEnum(*code).value_or(LangEnum::EN);
}
std::optional<QString> AppSharedPreferences::getSelectedLanguageCode() const { return readText(K::LANGUAGE); }
AppSharedPreferences::Done AppSharedPreferences::setSelectedLanguage(LangEnum language) {
    return write(K::LANGUAGE, LangEnumExt::code(language));
}

// Nothing is awaited inside: the value comes from the cache, and the task only suits callers that
// await it.
QCoro::Task<AppSharedPreferences::JsonMap> AppSharedPreferences::getOnboard() const { co_return readJsonMap(K::ONBOARD_DATA); }
AppSharedPreferences::Done AppSharedPreferences::setOnboard(const ValueMap& record) {
    return write(K::ONBOARD_DATA, platform::toJsonText(record));
}
// Reports success at once, before the removal has finished; a failure of the removal goes to the
// log and not to the caller.
AppSharedPreferences::Done AppSharedPreferences::cleanOnboard() {
    writeLater(K::ONBOARD_DATA, std::nullopt);
    return done({});
}

std::optional<QString> AppSharedPreferences::getLocalisationCachedVersion() const { return readText(K::LOCALISATION_VERSION); }
AppSharedPreferences::Done AppSharedPreferences::setLocalisationCachedVersion(const QString& version) {
    return write(K::LOCALISATION_VERSION, version);
}

std::optional<qint64> AppSharedPreferences::getLastLockTimeStamp() const { return readInt(K::LAST_LOCK_TIMESTAMP); }
void AppSharedPreferences::setLastLockTimeStamp(qint64 millis) { writeLater(K::LAST_LOCK_TIMESTAMP, millis); }

std::optional<QString> AppSharedPreferences::getUrlQueryParams() const { return readText(K::URL_QUERY_PARAMS); }
void AppSharedPreferences::saveUrlQueryParams(const QString& query) { writeLater(K::URL_QUERY_PARAMS, query); }

AppSharedPreferences::JsonMap AppSharedPreferences::getPinWrongAttemptTime() const { return readJsonMap(K::PIN_WRONG_ATTEMPT); }
void AppSharedPreferences::setPinWrongAttemptTime(const std::optional<ValueMap>& record) {
    writeLater(K::PIN_WRONG_ATTEMPT, record ? std::optional<Value>(platform::toJsonText(*record)) : std::nullopt);
}

// Two layers are unpacked: the entry is a JSON object from user id to text, and that text is JSON
// again. A missing entry, another user's id or damage in either layer gives none, never an error.
std::optional<ValueMap> AppSharedPreferences::getLastUserClaims(const QString& userId) const {
    const auto cache = readJsonMap(K::ACCOUNT_CLAIMS);
    if (!cache || !*cache) return std::nullopt;
    const QString* claims = (**cache).value(userId).asText();
    if (!claims) return std::nullopt;
    const auto decoded = decodeMap(*claims);
    return decoded ? *decoded : std::nullopt;
}
AppSharedPreferences::Done AppSharedPreferences::setLastUserClaims(const QString& userId, const ValueMap& claims) {
    // The new map holds this one user and replaces the whole entry, so claims are kept for one
    // user at a time. Claims {"a":1} for u1 are stored as {"u1":"{\"a\":1}"}.
    return write(K::ACCOUNT_CLAIMS, platform::toJsonText(ValueMap{{userId, platform::toJsonText(claims)}}));
}
AppSharedPreferences::Done AppSharedPreferences::removeUserClaims() { return write(K::ACCOUNT_CLAIMS, std::nullopt); }

// Gives three parts joined by $: the method's name, the 16 salt bytes as 32 hex digits and the
// hash as 64 hex digits. verifyForgotPinCode relies on this layout. With a new salt at each call,
// the same code gives a different text each time, so digests cannot be compared with each other.
QString AppSharedPreferences::digestForgotPinCode(const QString& code) {
    QByteArray salt(16, Qt::Uninitialized);
    // The range is counted in 32-bit words: 16 bytes / 4 = 4 words. The salt's length has to stay
    // a multiple of 4, or its last bytes would be left unset.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
    const QByteArray digest = QCryptographicHash::hash(QByteArray(salt + code.toUtf8()), QCryptographicHash::Sha256);
    return u"sha256$" + QString::fromLatin1(salt.toHex()) + u'$' + QString::fromLatin1(digest.toHex());
}

bool AppSharedPreferences::verifyForgotPinCode(const QString& code, const QString& digest) {
    const QStringList parts = digest.split(u'$');
    // A text without the three parts is no match, which also covers a record that was kept without
    // a code.
    if (parts.size() != 3 || parts[0] != u"sha256") return false;
    const QByteArray salt = QByteArray::fromHex(parts[1].toLatin1());
    // The salt comes before the code, as in digestForgotPinCode; another order would make every
    // right code fail.
    const QByteArray expected = QCryptographicHash::hash(QByteArray(salt + code.toUtf8()), QCryptographicHash::Sha256);
    return QString::fromLatin1(expected.toHex()) == parts[2];
}

// Looks up one id's record in the map shared by all ids. None means no record or an expired one,
// and an error means a record that cannot be read. The tuple holds the count, the time and the
// digest, never the code itself. The caller passes in the time that counts as now.
Expected<std::optional<Tuple3<qint64, QDateTime, QString>>> AppSharedPreferences::getForgotPinEmailSentTimes(
    const QString& id, const QDateTime& now) {
    using Record = std::optional<Tuple3<qint64, QDateTime, QString>>;
    const auto records = readJsonMap(K::FORGOT_PIN_EMAIL_SENT_TIMES);
    if (!records) return records.error();
    if (!*records) return Record();
    const QString* text = (**records).value(id).asText();
    if (!text) return Record();
    const auto record = decodeMap(*text);
    if (!record) return record.error();
    const ValueMap& r = **record;
    const qint64 count = r.value(u"attemptCount").asInteger().value_or(0);
    const QString digest = r.value(u"verificationCode").asText() ? *r.value(u"verificationCode").asText() : QString();
    const QString* sentText = r.value(u"lastSentTime").asText();
    const QDateTime sent = sentText ? QDateTime::fromString(*sentText, Qt::ISODateWithMs) : QDateTime();
    // A missing count reads as 0 and a missing digest as empty text, but without a readable time
    // the expiry cannot be judged, so this is an error.
    if (!sent.isValid()) return Error{u"FormatException"_s, u"The time of the last PIN e-mail cannot be read"_s};
    // A record lasts one hour: one sent at 10:00:00 is still returned at 11:00:00 and is dropped
    // from the next millisecond on.
    if (sent.addSecs(3600) < now) {
        removeForgotPinEmailSentTimes(id);
        return Record();
    }
    return Record(Tuple3<qint64, QDateTime, QString>(count, sent, digest));
}

// Raises the id's count by one and replaces its time and digest, so a count of 2 becomes 3. A map
// or record that cannot be read counts as absent, and the count then starts at 1.
void AppSharedPreferences::setForgotPinEmailSentTimes(const QString& id, const QDateTime& sentTime, const QString& code) {
    const auto records = readJsonMap(K::FORGOT_PIN_EMAIL_SENT_TIMES);
    ValueMap all = records && *records ? **records : ValueMap();
    qint64 count = 0;
    if (const QString* old = all.value(id).asText())
        if (const auto record = decodeMap(*old); record && *record) count = (**record).value(u"attemptCount").asInteger().value_or(0);
    const ValueMap record{{u"attemptCount"_s, count + 1},
                          {u"lastSentTime"_s, sentTime.toString(Qt::ISODateWithMs)},
                          {u"verificationCode"_s, digestForgotPinCode(code)}};
    all.insert(id, platform::toJsonText(record));
    writeLater(K::FORGOT_PIN_EMAIL_SENT_TIMES, platform::toJsonText(all));
}

// Counts like the overload above, but the new record carries no code: a digest stored earlier is
// not kept, and the getter then gives an empty one.
void AppSharedPreferences::setForgotPinEmailSentTimes(const QString& id, const QDateTime& sentTime) {
    const auto records = readJsonMap(K::FORGOT_PIN_EMAIL_SENT_TIMES);
    ValueMap all = records && *records ? **records : ValueMap();
    qint64 count = 0;
    if (const QString* old = all.value(id).asText())
        if (const auto record = decodeMap(*old); record && *record) count = (**record).value(u"attemptCount").asInteger().value_or(0);
    const ValueMap record{{u"attemptCount"_s, count + 1}, {u"lastSentTime"_s, sentTime.toString(Qt::ISODateWithMs)}};
    all.insert(id, platform::toJsonText(record));
    writeLater(K::FORGOT_PIN_EMAIL_SENT_TIMES, platform::toJsonText(all));
}

void AppSharedPreferences::removeForgotPinEmailSentTimes(const QString& id) {
    const auto records = readJsonMap(K::FORGOT_PIN_EMAIL_SENT_TIMES);
    // An id without a record ends here, so no write is started for it.
    if (!records || !*records || !(**records).contains(id)) return;
    ValueMap rest = **records;
    rest.remove(id);
    // Removing the last record removes the whole entry, so no empty object stays behind. With
    // records for a and b, removing a rewrites the entry with b alone.
    writeLater(K::FORGOT_PIN_EMAIL_SENT_TIMES, rest.isEmpty() ? std::nullopt : std::optional<Value>(platform::toJsonText(rest)));
}

std::optional<qint64> AppSharedPreferences::getWebSessionExpTime() const { return readInt(K::KS_SESSION_EXP_DATE); }
void AppSharedPreferences::setWebSessionExpTime(const QDateTime& expiry) {
    // Milliseconds since the epoch do not depend on a time zone, so the zone of the given time
    // plays no part.
    writeLater(K::KS_SESSION_EXP_DATE, expiry.toMSecsSinceEpoch());
}

std::optional<QString> AppSharedPreferences::getLoggedAccountId() const { return readText(K::LOGGED_ACCOUNT_ID); }
// The id setters return their write, so a caller can wait for it and see its error before going
// on.
AppSharedPreferences::Done AppSharedPreferences::setLoggedAccountId(const std::optional<QString>& id) {
    return write(K::LOGGED_ACCOUNT_ID, textOrNone(id));
}
std::optional<QString> AppSharedPreferences::getAccountId() const { return readText(K::ACCOUNT_ID); }
AppSharedPreferences::Done AppSharedPreferences::setAccountId(const std::optional<QString>& id) {
    return write(K::ACCOUNT_ID, textOrNone(id));
}
std::optional<QString> AppSharedPreferences::getUserId() const { return readText(K::USER_ID); }
AppSharedPreferences::Done AppSharedPreferences::setUserId(const std::optional<QString>& id) { return write(K::USER_ID, textOrNone(id)); }
std::optional<QString> AppSharedPreferences::getAvatarId() const { return readText(K::AVATAR_ID); }
AppSharedPreferences::Done AppSharedPreferences::setAvatarId(const std::optional<QString>& id) {
    return write(K::AVATAR_ID, textOrNone(id));
}
std::optional<QString> AppSharedPreferences::getProfileId() const { return readText(K::PROFILE_ID); }
AppSharedPreferences::Done AppSharedPreferences::setProfileId(const std::optional<QString>& id) {
    return write(K::PROFILE_ID, textOrNone(id));
}
std::optional<QString> AppSharedPreferences::getDeviceId() const { return readText(K::DEVICE_ID); }
AppSharedPreferences::Done AppSharedPreferences::setDeviceId(const std::optional<QString>& id) {
    return write(K::DEVICE_ID, textOrNone(id));
}

bool AppSharedPreferences::getHasManuallyNavigatedToDashboard() const {
    return readBool(K::HAS_MANUALLY_NAVIGATED_TO_DASHBOARD).value_or(false);
}
AppSharedPreferences::Done AppSharedPreferences::setHasManuallyNavigatedToDashboard(bool value) {
    return write(K::HAS_MANUALLY_NAVIGATED_TO_DASHBOARD, value);
}
// Step 1 stands for nothing stored, so clearOnboardingFinishStep has the effect of going back to
// 1.
qint64 AppSharedPreferences::getOnboardingFinishStep() const { return readInt(K::ONBOARDING_FINISH_STEP).value_or(1); }
AppSharedPreferences::Done AppSharedPreferences::clearOnboardingFinishStep() { return write(K::ONBOARDING_FINISH_STEP, std::nullopt); }
AppSharedPreferences::Done AppSharedPreferences::setFromMobileHandoff() { return write(K::FROM_MOBILE_HANDOFF, true); }

AppSharedPreferences::JsonMap AppSharedPreferences::getGoogleMapTileSession() const {
    return readJsonMap(K::GOOGLE_MAP_TILE_SESSION);
}
void AppSharedPreferences::setGoogleMapTileSession(const std::optional<ValueMap>& session) {
    writeLater(K::GOOGLE_MAP_TILE_SESSION, session ? std::optional<Value>(platform::toJsonText(*session)) : std::nullopt);
}
AppSharedPreferences::JsonMap AppSharedPreferences::getBreadcrumbAnchor() const { return readJsonMap(K::AVATAR_BREADCRUMB_ANCHOR); }

// Asks the store directly and not the cache, so configure is enough and open() is not needed. None
// covers both a missing entry and one that is not text, which is not logged here; a failed read is
// returned as an error.
QCoro::Task<Expected<std::optional<QString>>> AppSharedPreferences::getWebBlockManifest() {
    if (!preferences_) co_return Error{u"StateError"_s, u"No preference store is configured"_s};
    const auto value = co_await preferences_->async().get(keyText(K::WEBBLOCK_MANIFEST));
    if (!value) co_return value.error();
    if (!*value || !(*value)->asText()) co_return std::optional<QString>();
    co_return std::optional<QString>(*(*value)->asText());
}
AppSharedPreferences::Done AppSharedPreferences::setWebBlockManifest(const QString& text) {
    if (!preferences_) co_return Error{u"StateError"_s, u"No preference store is configured"_s};
    // Takes the same direct way as the getter, so what is written here is what the getter asks
    // for.
    co_return co_await preferences_->async().set(keyText(K::WEBBLOCK_MANIFEST), text);
}

qint64 AppSharedPreferences::getStartupFailedCount() const { return readInt(K::STARTUP_FAILED_COUNT).value_or(0); }
AppSharedPreferences::Done AppSharedPreferences::setStartupFailedCount(qint64 count) { return write(K::STARTUP_FAILED_COUNT, count); }

// Takes the key as text because header keys come from their own enum and not from AppSharedKeys. A
// missing or non-boolean entry reads as not dismissed, without a log entry.
bool AppSharedPreferences::isHeaderDismissed(const QString& headerKey) const {
    const auto v = read(headerKey);
    return v && v->asBool().value_or(false);
}
AppSharedPreferences::Done AppSharedPreferences::setHeaderDismissed(const QString& headerKey, bool dismissed) {
    return write(headerKey, dismissed);
}

// ---- Build environment ----

const ValueMap& AppSharedPreferences::env() { return GeneratedEnvironment::environment(); }
// Without a build type the text is "null", which equals none of the names compared below, so
// isProd, isStaging and isLocalDev are then all false.
QString AppSharedPreferences::buildType() { return envText(u"buildType", u"null"_s); }
bool AppSharedPreferences::isProd() { return buildType() == u"prod"; }
bool AppSharedPreferences::isStaging() { return buildType() == u"stage"; }
bool AppSharedPreferences::isLocalDev() { return buildType() == u"local"; }
bool AppSharedPreferences::isProdOrStage() { return isProd() || isStaging(); }
QString AppSharedPreferences::baseUrl() { return envText(u"baseUrl", u"null"_s); }
QString AppSharedPreferences::googleClientID() { return envText(u"googleClientID", u"null"_s); }
QString AppSharedPreferences::ksTranslateApiKey() { return envText(u"ksTranslateApiKey", u"null"_s); }
// From here on a missing setting gives an empty text and not "null", so callers have to test for
// emptiness.
QString AppSharedPreferences::googleMapsTileApiKey() { return envText(u"googleMapsTileApiKey", u""_s); }
QString AppSharedPreferences::googleGeocodingApiKey() { return envText(u"googleGeocodingApiKey", u""_s); }
QString AppSharedPreferences::backendConsoleUrl() { return envText(u"backendConsoleUrl", u""_s); }
// A missing firebase object or an id that is not text gives an empty text, while the bucket
// getters below return an error in that case.
QString AppSharedPreferences::projectId() {
    const ValueMap* f = firebase();
    const QString* project = f ? f->value(u"projectId").asText() : nullptr;
    return project ? *project : QString();
}
QString AppSharedPreferences::googleMapsTileUrl() { return envText(u"googleMapsTileUrl", u""_s); }
QString AppSharedPreferences::googleGeocodingUrl() { return envText(u"googleGeocodingUrl", u""_s); }

// There is no fallback for a bucket: a name that is missing or not text is an error the caller has
// to handle. The other two bucket getters do the same with their own keys.
Expected<QString> AppSharedPreferences::storageBucketLogs() {
    const ValueMap* f = firebase();
    const QString* bucket = f ? f->value(u"storageBucketLogs").asText() : nullptr;
    if (!bucket) return Error{u"TypeError"_s, u"The build environment names no logs bucket"_s};
    return *bucket;
}

Expected<QString> AppSharedPreferences::storageBucket() {
    const ValueMap* f = firebase();
    const QString* bucket = f ? f->value(u"storageBucket").asText() : nullptr;
    if (!bucket) return Error{u"TypeError"_s, u"The build environment names no storage bucket"_s};
    return *bucket;
}

Expected<QString> AppSharedPreferences::storageBucketShareDrive() {
    const ValueMap* f = firebase();
    const QString* bucket = f ? f->value(u"storageBucketShareDrive").asText() : nullptr;
    if (!bucket) return Error{u"TypeError"_s, u"The build environment names no file-share bucket"_s};
    return *bucket;
}

// Version 1.2.0 with build number 7 gives "1.2.0 + 7", with spaces around the plus sign.
QString AppSharedPreferences::appVersion() {
    const PackageInfo info = PackageInfo::current();
    return info.version + u" + " + info.buildNumber;
}
