#include "platform/storage/orphan_blob_sweep.h"

#include "platform/core/sqlite_statement.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// The ids one bucket's rows name; nullopt when the index cannot be read (then
// nothing is removed).
std::optional<QSet<QString>> referencedBlobs(sqlite3* index, const QString& bucket) {
    auto query = SqlStatement::prepare(index, "SELECT blob FROM objects WHERE bucket = ?1");
    if (!query) return {};
    query->bindText(1, bucket);
    QSet<QString> ids;
    for (auto row = query->step(); row; row = query->step()) {
        if (!*row) return ids;
        ids.insert(query->text(0));
    }
    return {};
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
