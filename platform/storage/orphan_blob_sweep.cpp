/*
 * Deletes stored object files that the index does not name, bucket folder by bucket folder. For
 * each folder it first reads the blob ids the index knows, then lists the files and compares
 * names. The early return on a failed index read keeps the count of what was already removed.
 */
#include "platform/storage/orphan_blob_sweep.h"

#include "platform/storage/storage_index.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace platform {

int sweepOrphanBlobs(StorageIndex& index, const QString& root, const std::optional<QDateTime>& writtenBefore) {
    // An object file, or the temporary file of one being written.
    static const QRegularExpression blobName(u"^([0-9a-f]{32})(\\..+)?$"_s);
    int removed = 0;
    const QDir storage(root);
    for (const QString& bucket : storage.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // When the index cannot be read, nothing is removed.
        const auto referenced = index.blobsOf(bucket);
        if (!referenced) return removed;
        const QDir folder(storage.filePath(bucket));
        for (const QString& file : folder.entryList(QDir::Files | QDir::Hidden)) {
            const auto match = blobName.match(file);
            if (!match.hasMatch()) continue;
            // A name with a suffix goes whatever the index says, since rows name bare ids.
            if (!match.captured(2).isEmpty() || !referenced->contains(match.captured(1))) {
                const QString path = folder.filePath(file);
                // With a cut-off of 11:00, a file written at 11:00 exactly stays.
                if (writtenBefore && !(QFileInfo(path).lastModified().toUTC() < *writtenBefore)) continue;
                if (QFile::remove(path)) ++removed;
            }
        }
    }
    if (removed > 0) qInfo("Removed %d storage files that no object named (left by an interrupted write).", removed);
    return removed;
}

}  // namespace platform
