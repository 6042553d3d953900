#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QByteArray>
#include <QString>

namespace platform {
class Storage;
namespace firestore {
class Firestore;
}
}  // namespace platform

namespace server {

// The bucket that holds the translation manifest and exports (the App's build
// environment names the same one under "storageBucketShareDrive").
inline constexpr char16_t kShareDriveBucket[] = u"kestrova-share-drive";
inline constexpr char16_t kManifestPath[] = u"distribution/localisations/manifest.json";
inline constexpr char16_t kEnglishExportPath[] = u"distribution/localisations/en.json";

// Where a language's export is stored ("distribution/localisations/<code>.json").
QString localisationExportPath(const QString& code);

// A language's texts as the App's translation download reads them: {"items": [[page,
// key, text], …]} in the order of the texts' document ids, and the hash of those bytes.
struct LocalisationExport {
    QByteArray json;
    QString hash;
};
LocalisationExport localisationExportOf(platform::ValueList items);

// Stores the export of language `code` and its manifest entry "locales".<code> (hash and
// download address; the entry's other fields, and other languages, stay), unless the
// manifest already lists this hash at the current address. Gives whether it wrote.
platform::Expected<bool> publishLocalisationExport(platform::Storage& storage, const QString& bucket,
                                                   const QString& code, const LocalisationExport& texts);

// The English texts that ship with the program (a flat JSON object "page::key" →
// text), built into this library.
QByteArray shippedEnglishTexts();

// Publishes English texts the way the App's translation download reads them: an
// export {"items": [[page, key, text], …]} and the manifest entry "locales"."en" with
// its hash and download address, and "shippedHash", the hash of the shipped texts it
// came from. Other languages of the manifest stay. Nothing is written when the manifest
// lists these shipped texts at a current address (staff edits published since stay).
// When the shipped texts changed and a document store is given, each text is also
// merged into the collection "localisations_en" that the translation editor reads.
// Gives whether it published.
platform::Expected<bool> publishEnglishTexts(platform::Storage& storage, const QByteArray& textsJson,
                                             const QString& bucket = QString::fromUtf16(kShareDriveBucket),
                                             platform::firestore::Firestore* firestore = nullptr);

// The document id of a text: page key and text key, each lower-cased, trimmed and
// with blanks made "_", joined by "_".
QString localisationDocumentId(const QString& pageKey, const QString& textKey);

}  // namespace server
