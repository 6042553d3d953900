/*
 * Keeps each language's downloaded export in a JSON file, with the payload stored as a text inside
 * the outer object so that it comes back unchanged. Both coroutines run without suspending, so a
 * write is finished when the call returns.
 */
#include "app/services/localisation_file_cache.h"

#include "platform/value/value_json.h"

#include <QDir>
#include <QFile>
#include "platform/core/file_saving.h"

using namespace Qt::StringLiterals;

QString LocalisationFileCache::filePath(LangEnum language) const {
    return QDir(directory_).filePath(u"localisations_" + LangEnumExt::code(language) + u".json");
}

QCoro::Task<std::optional<LocalisationExportCacheEntry>> LocalisationFileCache::read(LangEnum language) const {
    QFile file(filePath(language));
    if (!file.open(QIODevice::ReadOnly)) co_return std::nullopt;
    const auto parsed = platform::parseJson(QByteArrayView(file.readAll()));
    if (!parsed || !parsed->asMap()) co_return std::nullopt;
    const platform::ValueMap& map = *parsed->asMap();
    const QString* payload = map.value(u"payload").asText();
    if (!payload) co_return std::nullopt;
    LocalisationExportCacheEntry entry{std::nullopt, *payload};
    // The hash may be missing or null, which leaves entry.hash empty, but a hash of another type
    // rejects the whole file.
    if (const platform::Value* hash = map.find(u"hash"); hash && !hash->isNull()) {
        if (!hash->asText()) co_return std::nullopt;
        entry.hash = *hash->asText();
    }
    co_return entry;
}

QCoro::Task<> LocalisationFileCache::write(LangEnum language, QString hash, QString payload) const {
    // The folder may not exist yet; mkpath also creates its missing parents.
    QDir().mkpath(directory_);
    // A cache that cannot be written is only a slower next start: the table is fetched again.
    (void)platform::saveFile(filePath(language), platform::toJson(platform::ValueMap{{u"hash"_s, hash}, {u"payload"_s, payload}}));
    co_return;
}
