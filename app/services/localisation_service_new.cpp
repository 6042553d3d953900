/*
 * Keeps the interface language and fills the English and the selected text table from exports
 * named by a manifest. sync() loads English first, then the selected language; for each,
 * loadFromExport tries the file cache before the network, and putInto places the result. A load
 * from the cache also starts a background refresh, which compares the manifest's hashes with those
 * of the loaded exports. The language stream, the registered service and the in-flight flag sit in
 * the process state, so static methods reach them without an object.
 */
#include "app/services/localisation_service_new.h"

#include "app/constants/generated_environment.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/log_service.h"
#include "app/utils/package_info.h"
#include "app/utils/process_state.h"
#include "platform/value/value_json.h"

using namespace Qt::StringLiterals;
using Table = LocalisationTables::Table;

namespace {
// The language part that lives in the process state beside the text tables.
struct LanguageState {
    ValueStreamController<LangEnum> selected{LocalisationTables::selectedLanguage()};
    QPointer<LocalisationServiceNew> service;  // the one background refreshes use
    bool refreshInFlight = false;
};
// The helpers below return references into this state, so an assignment such as `refreshInFlight()
// = true` changes the shared flag and not a copy.
LanguageState& languageState() { return ProcessState::current().get<LanguageState>(); }
LangEnum& selectedLocale() { return LocalisationTables::selectedLanguage(); }
QPointer<LocalisationServiceNew>& registeredService() { return languageState().service; }
bool& refreshInFlight() { return languageState().refreshInFlight; }
QString appVersionWithoutBuild() { return PackageInfo::current().version; }

// Stores a choice that nobody waits for. A failure is logged while the service lives:
// the log belongs to the same process state, which may be gone once the write ends.
void rememberLocalisationChoice(AppSharedPreferences::Done write, QPointer<LocalisationServiceNew> service,
                                QString what) {
    // The values are passed as parameters, not captured: a coroutine keeps its parameters in its
    // own frame, while captures would be gone with the lambda object at the end of the statement.
    auto running = [](AppSharedPreferences::Done task, QPointer<LocalisationServiceNew> self,
                      QString message) -> QCoro::Task<> {
        const auto written = co_await std::move(task);
        if (!written && self) LogService::instance().error(message + u": "_s + written.error().message);
    }(std::move(write), std::move(service), std::move(what));
    (void)running;
}
}  // namespace

LangEnum LocalisationServiceNew::selectedAppLocale() { return selectedLocale(); }

ValueStreamController<LangEnum>& LocalisationServiceNew::selectedLangStreamController() {
    return languageState().selected;
}

void LocalisationServiceNew::setSelectedLanguage(LangEnum language) {
    selectedLangStreamController().add(language);
    selectedLocale() = language;
    Table& selected = selectedLocalisations();
    // Clearing removes the previous language's texts and also makes the isEmpty test in
    // syncSelectedLocale fail, so the next sync() loads the new language even when the stored
    // version matches.
    selected.clear();
    if (language == LangEnum::EN) selected = defaultLocalisations();
}

LocalisationServiceNew::LocalisationServiceNew(AppSharedPreferences& preferences, QString cacheDirectory, QObject* parent)
    : QObject(parent), preferences_(preferences), fileCache_(std::move(cacheDirectory)) {
    // The presence of a stored code decides, so a language chosen earlier wins over the device's.
    if (preferences_.getSelectedLanguageCode()) {
        selectedLocale() = preferences_.getSelectedLanguage();
    } else {
        // Only the first run follows the device; the choice is remembered at once.
        selectedLocale() = LangEnumExt::fromDeviceLocale();
        rememberLocalisationChoice(preferences_.setSelectedLanguage(selectedLocale()), this,
                                   u"Cannot remember the language"_s);
    }
    selectedLangStreamController().add(selectedLocale());
    // The service constructed last replaces an earlier one as the target of background refreshes.
    registeredService() = this;
    // QTimer counts in milliseconds: 3600 * 1000 = 3,600,000, one hour. The timer is started by
    // sync(), not here.
    refreshTimer_.setInterval(refreshIntervalSeconds * 1000);
    connect(&refreshTimer_, &QTimer::timeout, this, [] { kickBackgroundRefresh(); });
}

LocalisationServiceNew::~LocalisationServiceNew() = default;

bool LocalisationServiceNew::isRefreshInFlight() { return refreshInFlight(); }

// Allows one refresh at a time; a call made while one runs is dropped, not queued. The QPointer
// turns null when the registered service is destroyed, and then nothing starts.
void LocalisationServiceNew::kickBackgroundRefresh() {
    if (refreshInFlight()) return;
    QPointer<LocalisationServiceNew> service = registeredService();
    if (!service) return;
    // Set before the coroutine is called, because its body runs at once up to its first
    // suspension.
    refreshInFlight() = true;
    [](QPointer<LocalisationServiceNew> service) -> QCoro::Task<> {
        co_await service->refreshFromExport();
        refreshInFlight() = false;
    }(service);
}

QUrl LocalisationServiceNew::manifestUrl() {
    const auto bucket = AppSharedPreferences::storageBucketShareDrive();
    const platform::Value& host = GeneratedEnvironment::environment().value(u"storageUrl");
    if (!bucket || !host.asText()) return {};
    // The slashes in the object's name are written as %2F because the storage service takes the
    // whole name as one path segment; alt=media asks for the content instead of its metadata.
    QString url = *host.asText() + u"/v0/b/" + *bucket + u"/o/distribution%2Flocalisations%2Fmanifest.json?alt=media";
    // The manifest's download token belongs to the build configuration; a
    // configuration without one reads the public address.
    const platform::Value& token = GeneratedEnvironment::environment().value(u"localisationManifestToken");
    if (token.asText() && !token.asText()->isEmpty()) url += u"&token=" + *token.asText();
    return QUrl(url, QUrl::StrictMode);
}

// A failed request, invalid JSON and JSON that is not an object all give no value, so callers
// treat them alike.
QCoro::Task<std::optional<platform::ValueMap>> LocalisationServiceNew::fetchManifest() {
    const HttpResult result = co_await http_.get(manifestUrl(), manifestTimeoutMs);
    if (!result.ok()) co_return std::nullopt;
    const auto parsed = platform::parseJson(QByteArrayView(result.body));
    if (!parsed || !parsed->asMap()) co_return std::nullopt;
    co_return *parsed->asMap();
}

// Expects the shape {"locales": {"<code>": {"hash": "...", "url": "..."}}}. A language that lacks
// any part of it has no entry, which does not affect the others.
std::optional<LocalisationServiceNew::ManifestEntry> LocalisationServiceNew::manifestEntry(const platform::ValueMap& manifest,
                                                                                          LangEnum language) {
    const platform::ValueMap* locales = manifest.value(u"locales").asMap();
    if (!locales) return std::nullopt;
    const platform::ValueMap* entry = locales->value(LangEnumExt::code(language)).asMap();
    if (!entry) return std::nullopt;
    const QString* hash = entry->value(u"hash").asText();
    const QString* url = entry->value(u"url").asText();
    if (!hash || !url) return std::nullopt;
    return ManifestEntry{*hash, *url};
}

std::optional<Table> LocalisationServiceNew::parseExportItems(LangEnum language, const QString& payload) {
    const auto parsed = platform::parseJson(payload);
    if (!parsed || !parsed->asMap()) return std::nullopt;
    const platform::ValueList* items = parsed->asMap()->value(u"items").asList();
    if (!items) return std::nullopt;
    Table table;
    for (const platform::Value& row : *items) {
        const platform::ValueList* cells = row.asList();
        // Rows with fewer than three cells are skipped, and cells after the third are ignored. So
        // ["home", "title", "Hi"] is stored and ["home", "title"] is passed over, while ["home",
        // "title", null] rejects the export below.
        if (!cells || cells->size() < 3) continue;
        const QString* page = (*cells)[0].asText();
        const QString* key = (*cells)[1].asText();
        const QString* value = (*cells)[2].asText();
        if (!page || !key || !value) return std::nullopt;  // one bad row rejects the export
        LocalisationNew text{*page, *key, *value, language, std::nullopt};
        table.insert(text.mapKey(), text);
    }
    return table;
}

QCoro::Task<std::optional<Table>> LocalisationServiceNew::downloadFromExport(LangEnum language, ManifestEntry entry) {
    const HttpResult result = co_await http_.get(QUrl(entry.url), exportTimeoutMs);
    if (!result.ok()) co_return std::nullopt;
    const QString payload = QString::fromUtf8(result.body);
    auto table = parseExportItems(language, payload);
    if (!table) co_return std::nullopt;
    // The hash is the manifest's, not one computed from the payload. It is recorded after parsing
    // succeeds, so an export that failed to download or parse still differs at the next refresh
    // and is tried again.
    exportHashes_.insert(LangEnumExt::code(language), entry.hash);
    fileCache_.write(language, entry.hash, payload);
    co_return table;
}

void LocalisationServiceNew::putInto(bool englishTable, LangEnum language, const Table& texts) {
    if (englishTable) {
        defaultLocalisations() = texts;
        // The selected table is a separate copy, so with English selected it has to be replaced
        // along with the default one.
        if (selectedAppLocale() == LangEnum::EN) selectedLocalisations() = defaultLocalisations();
        return;
    }
    // Texts that arrive after the user switched to another language are dropped;
    // the next synchronisation loads the new language.
    if (language != selectedAppLocale()) return;
    selectedLocalisations() = texts;
}

// Answers true once a table was obtained from the cache or the network. A cache file whose payload
// does not parse counts as no cache and falls through to the download.
QCoro::Task<bool> LocalisationServiceNew::loadFromExport(LangEnum language, bool englishTable) {
    QPointer<LocalisationServiceNew> self(this);
    const auto cached = co_await fileCache_.read(language);
    if (cached) {
        if (auto table = parseExportItems(language, cached->payload)) {
            putInto(englishTable, language, *table);
            // Recorded before the refresh starts, so that the refresh can compare the manifest
            // with the cached export and skip an unchanged one.
            exportHashes_.insert(LangEnumExt::code(language), cached->hash.value_or(QString()));
            kickBackgroundRefresh();
            co_return true;
        }
    }
    const auto manifest = co_await fetchManifest();
    if (!self || !manifest) co_return false;
    const auto entry = manifestEntry(*manifest, language);
    if (!entry) co_return false;
    const auto table = co_await downloadFromExport(language, *entry);
    if (!self || !table) co_return false;
    putInto(englishTable, language, *table);
    co_return true;
}

QCoro::Task<> LocalisationServiceNew::syncDefaultLocale() {
    const auto version = preferences_.getLocalisationCachedVersion();
    // Both conditions must hold to skip loading: texts in memory and a stored version equal to
    // this one. After an update from 1.2 to 1.3, say, the texts are loaded again although the
    // table is filled.
    if (!defaultLocalisations().isEmpty() && version == appVersionWithoutBuild()) co_return;
    LogService::instance().info(u"Syncing default localisations for locale en..."_s);
    if (!co_await loadFromExport(LangEnum::EN, true))
        LogService::instance().error(u"Localisation export unavailable for en, no cache"_s);
}

QCoro::Task<> LocalisationServiceNew::syncSelectedLocale() {
    const LangEnum language = selectedAppLocale();
    if (language == LangEnum::EN) {
        // Copies what syncDefaultLocale has just loaded, which is why sync() runs that one first.
        selectedLocalisations() = defaultLocalisations();
        co_return;
    }
    const auto version = preferences_.getLocalisationCachedVersion();
    if (!selectedLocalisations().isEmpty() && version == appVersionWithoutBuild()) co_return;
    const QString code = LangEnumExt::code(language);
    LogService::instance().info(u"Syncing selected localisations for locale " + code + u"...");
    if (!co_await loadFromExport(language, false))
        LogService::instance().error(u"Localisation export unavailable for " + code + u", no cache");
}

QCoro::Task<> LocalisationServiceNew::sync() {
    // The service may be destroyed while a load is suspended, so the pointer is checked after each
    // wait before members are used again.
    QPointer<LocalisationServiceNew> self(this);
    co_await syncDefaultLocale();
    if (!self) co_return;
    co_await syncSelectedLocale();
    if (!self) co_return;
    rememberLocalisationChoice(preferences_.setLocalisationCachedVersion(appVersionWithoutBuild()), this,
                               u"Cannot remember the version of the cached texts"_s);
    // Later calls leave a running timer alone, so repeated synchronisation does not push back the
    // hourly refresh.
    if (!refreshTimer_.isActive()) refreshTimer_.start();
}

QCoro::Task<> LocalisationServiceNew::refreshFromExport() {
    QPointer<LocalisationServiceNew> self(this);
    const auto manifest = co_await fetchManifest();
    if (!self || !manifest) co_return;
    QList<LangEnum> languages{LangEnum::EN};
    // The languages are picked after the manifest has arrived, so a switch made during the request
    // is taken into account.
    if (selectedAppLocale() != LangEnum::EN) languages.append(selectedAppLocale());
    for (LangEnum language : languages) {
        const auto entry = manifestEntry(*manifest, language);
        // An unchanged hash means no download. A language with no recorded hash gets an empty text
        // from value(), which differs from a real hash, so its export is fetched.
        if (!entry || entry->hash == exportHashes_.value(LangEnumExt::code(language))) continue;
        const auto table = co_await downloadFromExport(language, *entry);
        if (!self) co_return;
        // A failed download keeps the texts already in memory and goes on to the next language.
        if (!table) continue;
        putInto(language == LangEnum::EN, language, *table);
    }
}
