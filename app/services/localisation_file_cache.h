#pragma once

#include "app/utils/lang_enum.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// A downloaded translation export and the hash the manifest gave it.
struct LocalisationExportCacheEntry {
    std::optional<QString> hash;
    QString payload;  // the export exactly as downloaded
};

// One file per language in the application's data folder, "localisations_<code>.json",
// holding {"hash", "payload"}; the texts are there at start-up, even offline.
class LocalisationFileCache {
public:
    explicit LocalisationFileCache(QString directory) : directory_(std::move(directory)) {}

    QString filePath(LangEnum language) const;
    // None when there is no file or it cannot be read as such an object.
    QCoro::Task<std::optional<LocalisationExportCacheEntry>> read(LangEnum language) const;
    // Replaces the file; failures are ignored (the texts in memory are unaffected).
    QCoro::Task<> write(LangEnum language, QString hash, QString payload) const;

private:
    QString directory_;
};
