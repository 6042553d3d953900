#pragma once

#include "app/services/localisation_file_cache.h"
#include "app/utils/http_client.h"
#include "app/utils/lang_enum.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

#include <qcoro/qcorotask.h>

class AppSharedPreferences;

// The interface language and its texts. The language part is process-wide: the
// selected language, its stream, and switching. The service object fills the two
// text tables from the translation exports listed by a manifest in storage: at
// start-up from the file cache when there is one (then checked in the background),
// else by downloading; and every hour it downloads only the exports whose hash
// changed.
class LocalisationServiceNew : public QObject {
    Q_OBJECT
public:
    static constexpr LangEnum defaultAppLocale = LangEnum::EN;
    static constexpr int refreshIntervalSeconds = 3600;
    static constexpr int manifestTimeoutMs = 5000;
    static constexpr int exportTimeoutMs = 30000;

    static LangEnum selectedAppLocale();
    // Publishes every change of the selected language.
    static ValueStreamController<LangEnum>& selectedLangStreamController();
    static QString localeCode() { return LangEnumExt::code(selectedAppLocale()); }
    static LocalisationTables::Table& defaultLocalisations() { return LocalisationTables::defaultLocalisations(); }
    static LocalisationTables::Table& selectedLocalisations() { return LocalisationTables::selectedLocalisations(); }

    // Switches the language: the selected table becomes a copy of English for EN and
    // stays empty (every text falls back to English) for the others until the next
    // synchronisation. Neither stores the choice nor downloads.
    static void setSelectedLanguage(LangEnum language);

    // Chooses the language (the stored one, else the device's, which is then stored)
    // and becomes the service that background refreshes use.
    LocalisationServiceNew(AppSharedPreferences& preferences, QString cacheDirectory, QObject* parent = nullptr);
    ~LocalisationServiceNew() override;

    // Fills what is empty or stale: English first, then the selected language.
    QCoro::Task<> sync();
    // One comparison of the manifest with the texts in memory.
    QCoro::Task<> refreshFromExport();
    // Starts a background refresh unless one runs (what the hourly timer does).
    static void kickBackgroundRefresh();
    static bool isRefreshInFlight();
    bool isRefreshTimerActive() const { return refreshTimer_.isActive(); }

    // The manifest's address in the file-share bucket, from the build environment.
    static QUrl manifestUrl();
    // The export rows as a table keyed by address; none when the payload is not an
    // object with a list "items" or a row's first three cells are not all texts.
    static std::optional<LocalisationTables::Table> parseExportItems(LangEnum language, const QString& payload);
    const QHash<QString, QString>& exportHashes() const { return exportHashes_; }
    const LocalisationFileCache& fileCache() const { return fileCache_; }

private:
    struct ManifestEntry {
        QString hash;
        QString url;
    };
    QCoro::Task<std::optional<platform::ValueMap>> fetchManifest();
    static std::optional<ManifestEntry> manifestEntry(const platform::ValueMap& manifest, LangEnum language);
    QCoro::Task<std::optional<LocalisationTables::Table>> downloadFromExport(LangEnum language, ManifestEntry entry);
    QCoro::Task<bool> loadFromExport(LangEnum language, bool englishTable);
    QCoro::Task<> syncDefaultLocale();
    QCoro::Task<> syncSelectedLocale();
    void putInto(bool englishTable, LangEnum language, const LocalisationTables::Table& texts);

    AppSharedPreferences& preferences_;
    HttpClient http_;
    LocalisationFileCache fileCache_;
    QHash<QString, QString> exportHashes_;
    QTimer refreshTimer_;
};
