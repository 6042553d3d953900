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
    initEnglishSeedResource();
    QFile file(u":/seed/texts_en.json"_s);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

QString localisationDocumentId(const QString& pageKey, const QString& textKey) {
    auto part = [](const QString& text) { return text.toLower().trimmed().replace(u' ', u'_'); };
    return part(pageKey) + u'_' + part(textKey);
}

Expected<bool> publishEnglishTexts(platform::Storage& storage, const QByteArray& textsJson, const QString& bucket,
                                   platform::firestore::Firestore* firestore) {
    const auto parsed = platform::parseJson(QByteArrayView(textsJson));
    if (!parsed) return parsed.error();
    if (!parsed->asMap()) return Error{u"FormatException"_s, u"The English texts are not a JSON object"_s};

    ValueList items;
    for (const auto& [address, text] : *parsed->asMap()) {
        const qsizetype cut = address.indexOf(u"::");
        if (cut <= 0 || !text.asText()) return Error{u"FormatException"_s, u"Malformed English text entry " + address};
        items.emplace_back(ValueList{address.left(cut), address.mid(cut + 2), text});
    }
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(textsJson, QCryptographicHash::Sha256).toHex());

    ValueMap manifest;
    if (auto stored = storage.getNow(bucket, QString::fromUtf16(kManifestPath), 10 * 1024 * 1024)) {
        if (auto old = platform::parseJson(QByteArrayView(*stored)); old && old->asMap()) manifest = *old->asMap();
    } else if (stored.error().code != u"object-not-found") {
        return stored.error();
    }
    ValueMap locales = manifest.value(u"locales").asMap() ? *manifest.value(u"locales").asMap() : ValueMap();
    const ValueMap* en = locales.value(u"en").asMap();
    const QString exportPath = QString::fromUtf16(kEnglishExportPath);
    // The download address carries the HTTP host's port, which may change between runs.
    const auto currentUrl = storage.downloadUrlNow(bucket, exportPath);
    if (en && en->value(u"hash") == Value(hash) && currentUrl && en->value(u"url") == Value(*currentUrl)) return false;

    const bool textsChanged = !en || en->value(u"hash") != Value(hash);
    if (textsChanged && firestore) {
        // A batch holds at most 500 writes: the table outgrows one.
        constexpr std::size_t kSeedWritesPerBatch = 500;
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

    const auto exported = storage.putNow(bucket, exportPath, platform::toJson(ValueMap{{u"items"_s, items}}),
                                         platform::UploadMetadata{u"application/json"_s, {}}, {});
    if (!exported) return exported.error();
    const auto url = storage.downloadUrlNow(bucket, exportPath);
    if (!url) return url.error();
    locales.insert(u"en"_s, ValueMap{{u"hash"_s, hash}, {u"url"_s, *url}});
    manifest.insert(u"locales"_s, locales);
    const auto written = storage.putNow(bucket, QString::fromUtf16(kManifestPath), platform::toJson(manifest),
                                        platform::UploadMetadata{u"application/json"_s, {}}, {});
    if (!written) return written.error();
    return true;
}

}  // namespace server
