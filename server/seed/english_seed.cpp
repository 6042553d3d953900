/*
 * Turns the flat English text table into a sorted, hashed export and publishes it, or another
 * language's export, to a storage bucket with a manifest entry. Both publishing paths read the
 * manifest, compare its hash and address with the current ones and, when they differ, hand it to
 * one shared writer. The English path first merges changed texts into documents. The manifest is
 * written last and so marks a finished publication: a failure before that leaves the old entry,
 * and the next call tries again.
 */
#include "server/seed/english_seed.h"

#include "platform/firestore/firestore.h"
#include "platform/storage/storage.h"
#include "platform/value/value_json.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>

#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;
using platform::Error;
using platform::Expected;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

// Resources are initialised by name in the global namespace.
static void initEnglishSeedResource() { Q_INIT_RESOURCE(english_seed); }

namespace server {

QByteArray shippedEnglishTexts() {
    // Must run before the file is opened: when the resource sits in a static library, nothing else
    // is sure to register it.
    initEnglishSeedResource();
    QFile file(u":/seed/texts_en.json"_s);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

QString localisationDocumentId(const QString& pageKey, const QString& textKey) {
    // Trimming comes before the blanks are replaced, or outer blanks would become underscores:
    // page "Home Page" and key " Title " give "home_page_title".
    auto part = [](const QString& text) { return text.toLower().trimmed().replace(u' ', u'_'); };
    return part(pageKey) + u'_' + part(textKey);
}

QString localisationExportPath(const QString& code) {
    return u"distribution/localisations/"_s + code + u".json"_s;
}

LocalisationExport localisationExportOf(ValueList items) {
    // One order for every writer, so the same texts always give the same hash.
    auto idOf = [](const Value& row) {
        // Each row must be a list that starts with two texts, page and key; neither is checked
        // here.
        const ValueList& cells = *row.asList();
        return localisationDocumentId(*cells[0].asText(), *cells[1].asText());
    };
    // Stable, so rows whose keys give the same id keep the order they came in.
    std::stable_sort(items.begin(), items.end(), [&](const Value& a, const Value& b) { return idOf(a) < idOf(b); });
    LocalisationExport exported;
    exported.json = platform::toJson(ValueMap{{u"items"_s, items}});
    exported.hash = QString::fromLatin1(QCryptographicHash::hash(exported.json, QCryptographicHash::Sha256).toHex());
    return exported;
}

namespace {

// Gives an empty map when no manifest is stored yet, or when its content is no JSON object. Other
// storage errors are passed on: going on with an empty map would write a manifest without the
// other languages.
Expected<ValueMap> localisationManifest(platform::Storage& storage, const QString& bucket) {
    ValueMap manifest;
    if (auto stored = storage.getNow(bucket, QString::fromUtf16(kManifestPath), 10 * 1024 * 1024)) {
        if (auto old = platform::parseJson(QByteArrayView(*stored)); old && old->asMap()) manifest = *old->asMap();
    } else if (stored.error().code != u"object-not-found") {
        return stored.error();
    }
    return manifest;
}

// Writes the export and the manifest entry: `fields` over the entry's old ones.
Expected<void> localisationWriteExport(platform::Storage& storage, const QString& bucket, const QString& code,
                                       ValueMap manifest, const QByteArray& json, ValueMap fields) {
    const QString path = localisationExportPath(code);
    const auto exported = storage.putNow(bucket, path, json, platform::UploadMetadata{u"application/json"_s, {}}, {});
    if (!exported) return exported.error();
    const auto url = storage.downloadUrlNow(bucket, path);
    if (!url) return url.error();
    ValueMap locales = manifest.value(u"locales").asMap() ? *manifest.value(u"locales").asMap() : ValueMap();
    ValueMap entry = locales.value(code).asMap() ? *locales.value(code).asMap() : ValueMap();
    // Fields not passed in survive. Publishing staff edits passes "hash" alone, so "shippedHash"
    // stays and still tells publishEnglishTexts which shipped texts were the last.
    for (const auto& [key, value] : fields) entry.insert(key, value);
    entry.insert(u"url"_s, *url);
    locales.insert(code, entry);
    manifest.insert(u"locales"_s, locales);
    const auto written = storage.putNow(bucket, QString::fromUtf16(kManifestPath), platform::toJson(manifest),
                                        platform::UploadMetadata{u"application/json"_s, {}}, {});
    if (!written) return written.error();
    return {};
}

}  // namespace

Expected<bool> publishLocalisationExport(platform::Storage& storage, const QString& bucket, const QString& code,
                                         const LocalisationExport& texts) {
    auto manifest = localisationManifest(storage, bucket);
    if (!manifest) return manifest.error();
    const ValueMap* locales = manifest->value(u"locales").asMap();
    const ValueMap* entry = locales ? locales->value(code).asMap() : nullptr;
    // The download address carries the HTTP host's port, which may change between runs.
    const auto currentUrl = storage.downloadUrlNow(bucket, localisationExportPath(code));
    // When no address can be had, the export is written again even if the hash matches.
    if (entry && entry->value(u"hash") == Value(texts.hash) && currentUrl && entry->value(u"url") == Value(*currentUrl))
        return false;
    if (auto written =
            localisationWriteExport(storage, bucket, code, std::move(*manifest), texts.json, {{u"hash"_s, texts.hash}});
        !written)
        return written.error();
    return true;
}

Expected<bool> publishEnglishTexts(platform::Storage& storage, const QByteArray& textsJson, const QString& bucket,
                                   platform::firestore::Firestore* firestore) {
    const auto parsed = platform::parseJson(QByteArrayView(textsJson));
    if (!parsed) return parsed.error();
    if (!parsed->asMap()) return Error{u"FormatException"_s, u"The English texts are not a JSON object"_s};

    ValueList items;
    for (const auto& [address, text] : *parsed->asMap()) {
        // Splits at the first "::": "home::title" has cut 4, so the page is "home" and the key
        // starts at 6. A cut of -1 (no separator) or 0 (empty page) fails the whole call before
        // anything is written.
        const qsizetype cut = address.indexOf(u"::");
        if (cut <= 0 || !text.asText()) return Error{u"FormatException"_s, u"Malformed English text entry " + address};
        items.emplace_back(ValueList{address.left(cut), address.mid(cut + 2), text});
    }
    const LocalisationExport shipped = localisationExportOf(items);

    auto manifest = localisationManifest(storage, bucket);
    if (!manifest) return manifest.error();
    const ValueMap* locales = manifest->value(u"locales").asMap();
    const ValueMap* en = locales ? locales->value(u"en").asMap() : nullptr;
    // Staff edits republish English under another hash; what shipped is kept beside it.
    const Value shippedBefore = !en ? Value() : en->contains(u"shippedHash") ? en->value(u"shippedHash") : en->value(u"hash");
    // Must name the same object as localisationExportPath(u"en"), which the writer uses; otherwise
    // the addresses would never match and every start would publish again.
    const QString exportPath = QString::fromUtf16(kEnglishExportPath);
    const auto currentUrl = storage.downloadUrlNow(bucket, exportPath);
    if (en && shippedBefore == Value(shipped.hash) && currentUrl && en->value(u"url") == Value(*currentUrl)) return false;

    // False when just the address moved: the documents then stay untouched, and staff edits in
    // them are not overwritten. Without an English entry the old value is null, so a first run
    // counts as changed.
    const bool textsChanged = shippedBefore != Value(shipped.hash);
    if (textsChanged && firestore) {
        // A batch holds at most 500 writes: the table outgrows one.
        constexpr std::size_t kSeedWritesPerBatch = 500;
        // With 1200 texts the batches cover 0–499, 500–999 and 1000–1199. Each commits by itself;
        // if one fails, the earlier ones stay, and the next run merges all texts again under the
        // same ids.
        for (std::size_t start = 0; start < items.size(); start += kSeedWritesPerBatch) {
            auto batch = firestore->batch();
            const std::size_t end = std::min(items.size(), start + kSeedWritesPerBatch);
            for (std::size_t i = start; i < end; ++i) {
                const ValueList& row = *items[i].asList();
                const QString page = *row[0].asText();
                const QString key = *row[1].asText();
                batch.set(firestore->collection(u"localisations_en"_s).doc(localisationDocumentId(page, key)),
                          ValueMap{{u"pageKey"_s, page}, {u"textKey"_s, key}, {u"value"_s, row[2]}},
                          platform::firestore::SetOptions::merged());
            }
            // Waits on a nested event loop while the store's thread writes the batch.
            if (auto committed = QCoro::waitFor(batch.commit()); !committed) return committed.error();
        }
    }
    // Both hashes start out equal; a later staff publication changes "hash" alone.
    if (auto written = localisationWriteExport(storage, bucket, u"en"_s, std::move(*manifest), shipped.json,
                                               {{u"hash"_s, shipped.hash}, {u"shippedHash"_s, shipped.hash}});
        !written)
        return written.error();
    return true;
}

}  // namespace server
