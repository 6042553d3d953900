#include "platform/storage/orphan_blob_sweep.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// The ids one bucket's rows name; nullopt when the index cannot be read (then
// nothing is removed).
std::optional<QSet<QString>> referencedBlobs(sqlite3* index, const QString& bucket) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(index, "SELECT blob FROM objects WHERE bucket = ?1", -1, &s, nullptr) != SQLITE_OK) return {};
    const QByteArray name = bucket.toUtf8();
    sqlite3_bind_text(s, 1, name.constData(), int(name.size()), SQLITE_STATIC);
    QSet<QString> ids;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        ids.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), sqlite3_column_bytes(s, 0)));
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) return {};
    return ids;
}

}  // namespace

int sweepOrphanBlobs(sqlite3* index, const QString& root) {
    // An object file, or the temporary file of one being written.
    static const QRegularExpression blobName(u"^([0-9a-f]{32})(\\..+)?$"_s);
    int removed = 0;
    const QDir storage(root);
    for (const QString& bucket : storage.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const auto referenced = referencedBlobs(index, bucket);
        if (!referenced) return removed;
        const QDir folder(storage.filePath(bucket));
        for (const QString& file : folder.entryList(QDir::Files | QDir::Hidden)) {
            const auto match = blobName.match(file);
            if (!match.hasMatch()) continue;
            if (!match.captured(2).isEmpty() || !referenced->contains(match.captured(1))) {
                if (QFile::remove(folder.filePath(file))) ++removed;
            }
        }
    }
    if (removed > 0) qInfo("Removed %d storage files that no object named (left by an interrupted write).", removed);
    return removed;
}

}  // namespace platform
