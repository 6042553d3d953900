/*
 * Finds stores in the data folder that once held data and are now missing or empty, by comparing
 * the disk with a small JSON record. The check reads record and disk and writes nothing; recording
 * merges the old record with what the disk shows and saves the result. The check has to come
 * before stores are created anew, because a new file with even one byte in it passes as holding
 * data.
 */
#include "platform/backend/folder_contents.h"

#include "platform/core/file_saving.h"
#include "platform/value/value_json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// Larger than any record could be; a bigger file is not ours.
constexpr qint64 kMaxRecordBytes = 64 * 1024;

bool holdsData(const QString& dataFolder, const QString& file) {
    const QFileInfo info(QDir(dataFolder).filePath(file));
    return info.isFile() && info.size() > 0;
}

// The followed files the record lists as holding data; empty when there is no record
// or it cannot be read.
QStringList recordedWithData(const QString& dataFolder) {
    QFile file(QDir(dataFolder).filePath(QString::fromUtf16(kFolderContentsFile)));
    // A missing record ends here without a warning, as in a new folder; only a record that opens
    // but has the wrong shape reaches the warning below.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxRecordBytes) return {};
    auto parsed = parseJson(QByteArrayView(file.readAll()));
    const ValueMap* root = parsed ? parsed->asMap() : nullptr;
    const Value* files = root ? root->find(u"files") : nullptr;
    const ValueMap* byName = files ? files->asMap() : nullptr;
    if (!byName) {
        qWarning("The record of what the data folder holds cannot be read; it is written anew.");
        return {};
    }
    QStringList withData;
    // Walks the followed files, not the record's keys, so a name in the record that is no longer
    // followed is ignored. A value that is not a boolean counts as false.
    for (const QString& tracked : trackedDataFiles()) {
        const Value* nonEmpty = byName->find(tracked);
        if (nonEmpty && nonEmpty->asBool().value_or(false)) withData.append(tracked);
    }
    return withData;
}

}  // namespace

QStringList trackedDataFiles() {
    return {
        u"documents.sqlite"_s,
        u"auth/accounts.sqlite"_s,
        u"storage/index.sqlite"_s,
    };
}

Expected<void> checkFolderContents(const QString& dataFolder) {
    QStringList lost;
    for (const QString& file : recordedWithData(dataFolder))
        if (!holdsData(dataFolder, file)) lost.append(file);
    if (lost.isEmpty()) return {};
    return Error{u"data-loss"_s,
                 u"The data folder %1 held data in %2, which is now missing or empty. Nothing was changed. Restore "
                 "the files from a copy, or, to start those stores empty, close the program and delete %3."_s
                     .arg(dataFolder, lost.join(u", "_s), QString::fromUtf16(kFolderContentsFile))};
}

void recordFolderContents(const QString& dataFolder) {
    const QStringList before = recordedWithData(dataFolder);
    ValueMap files;
    // Once true, an entry stays true: a store recorded as holding data and now empty gives true ||
    // false, so the next check still reports it. If the old record was unreadable, the disk alone
    // decides.
    for (const QString& tracked : trackedDataFiles())
        files.insert(tracked, Value(before.contains(tracked) || holdsData(dataFolder, tracked)));
    ValueMap root;
    root.insert(u"files"_s, Value(std::move(files)));
    const QString path = QDir(dataFolder).filePath(QString::fromUtf16(kFolderContentsFile));
    // A failed save is only logged, so the caller goes on without learning of it.
    if (auto saved = saveFile(path, toJson(Value(std::move(root))), FileAccess::OwnerOnly); !saved)
        qWarning("%s", qPrintable(saved.error().message));
}

}  // namespace platform
