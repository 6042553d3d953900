/*
 * Moves a data folder's SQLite stores into the shared database, then proves the result by reading
 * it back. copyDataFolder claims the folder and runs three stages in turn: documents, accounts
 * with their tokens, codes and attempts, then stored objects. Each stage first writes what the
 * source holds, counting it in inFolder, and then walks the source again, counting in inDatabase
 * what the target gives back. The two sets of counts must be equal at the end, so a stage has to
 * raise both by the same rule.
 */
#include "platform/postgres/data_folder_copy.h"

#include "platform/auth/account_database.h"
#include "platform/backend/data_folder_lock.h"
#include "platform/backend/document_indexes.h"
#include "platform/core/clock.h"
#include "platform/core/error_codes.h"
#include "platform/core/file_sync.h"
#include "platform/firestore/document_store.h"
#include "platform/firestore/local_store.h"
#include "platform/storage/sqlite_storage_index.h"
#include "platform/storage/storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace platform::postgres {

namespace {

// Documents go over in commits of this many, so a large family is neither one huge
// transaction nor a commit per document.
constexpr size_t kCopyBatch = 500;

// Keeps the original code, so a caller can still tell the kinds of failure apart, and puts the
// stage before the message.
Error copyFailed(const QString& what, const Error& error) {
    return Error{error.code, u"Copying %1 failed: %2"_s.arg(what, error.message)};
}

// Writes one batch as one commit, repeating the whole commit when the target says that its failure
// is worth another try.
Expected<void> commitBatch(firestore::DocumentStore& target,
                           const std::vector<firestore::DocumentStore::Write>& writes) {
    Expected<void> done;
    for (int attempt = 0; attempt < firestore::DocumentStore::kCommitAttempts; ++attempt) {
        // Called on the spot, so that a return inside ends this attempt and not the function.
        done = [&]() -> Expected<void> {
            if (auto begun = target.beginCommit(); !begun) return begun;
            auto version = target.commitVersion();
            if (!version) return version.error();
            // The version is the target's: each store counts its own commits.
            std::vector<firestore::DocumentStore::Write> stamped;
            stamped.reserve(writes.size());
            for (const auto& write : writes) {
                // The stamp goes on a copy: the batch keeps the source's documents unchanged, and
                // a further attempt stamps them afresh with the version it is given.
                auto document = std::make_shared<firestore::Document>(*write.document);
                document->version = *version;
                stamped.push_back({write.path, std::move(document)});
            }
            return target.commit(stamped);
        }();
        if (done) return done;
        // The failed commit is given up before anything else, so that a next attempt can begin its
        // own.
        target.abandonCommit();
        if (!target.retryCommit(done.error())) return done;
    }
    // The attempts ran out; the last error is the answer.
    return done;
}

Expected<void> copyDocuments(const QString& file, firestore::DocumentStore& target, qint64& inFolder,
                             qint64& inDatabase, const std::function<void(const QString&)>& progress) {
    // A folder without this store is no failure: both counts stay 0 and so agree.
    if (!QFileInfo::exists(file)) return {};
    auto indexes = documentIndexes();
    if (!indexes) return indexes.error();
    auto source = firestore::LocalStore::open(file, *indexes);
    if (!source) return source.error();
    std::vector<firestore::DocumentStore::Write> batch;
    auto copied = (*source)->forEachDocument([&](const firestore::DocumentPtr& document) -> Expected<void> {
        ++inFolder;
        batch.push_back({document->path, document});
        // 1,200 documents make two commits of 500 here, and the last 200 are committed after the
        // walk.
        if (batch.size() < kCopyBatch) return {};
        auto committed = commitBatch(target, batch);
        batch.clear();
        // This is reached at full batches only, and 10000 is a multiple of 500, so 10000, 20000
        // and so on are all met. With batches of 300 the first line would come at 30000.
        if (progress && inFolder % 10000 == 0) progress(u"%1 documents copied"_s.arg(inFolder));
        return committed;
    });
    if (!copied) return copied;
    if (!batch.empty())
        if (auto committed = commitBatch(target, batch); !committed) return committed;
    // Read back: every document of the folder is in the database with the same fields.
    return (*source)->forEachDocument([&](const firestore::DocumentPtr& document) -> Expected<void> {
        auto stored = target.get(document->path);
        if (!stored) return stored.error();
        // The versions are not compared, since commitBatch gave the stored document the target's
        // own. A missing or different document is left uncounted, and the comparison in
        // copyDataFolder then reports it.
        if (*stored && (*stored)->data == document->data) ++inDatabase;
        return {};
    });
}

// Writes users, refresh tokens, action codes and attempts, then looks each kind up again. The same
// `now` serves both halves, so a code or attempt that expires while the copy runs is still counted
// alike on both sides.
Expected<void> copyAccounts(const QString& file, AccountRecords& target, qint64 now, CopiedCounts& inFolder,
                            CopiedCounts& inDatabase) {
    if (!QFileInfo::exists(file)) return {};
    AccountDatabase source;
    if (auto opened = source.open(file); !opened) return opened;
    auto users = source.forEachUser([&](const AuthUserRecord& user) -> Expected<void> {
        ++inFolder.accounts;
        return target.putUser(user);
    });
    if (!users) return users;
    auto tokens =
        source.forEachRefreshToken([&](const QString& digest, const StoredRefreshToken& token) -> Expected<void> {
            ++inFolder.refreshTokens;
            return target.putRefreshToken(digest, token);
        });
    if (!tokens) return tokens;
    auto codes = source.forEachActionCode(now, [&](const StoredActionCode& code) -> Expected<void> {
        ++inFolder.actionCodes;
        return target.putActionCode(code, now);
    });
    if (!codes) return codes;
    // A party's attempts arrive together: the database's are replaced by the folder's,
    // so a second run counts them once.
    QString bucket, key;
    auto attempts = source.forEachAttempt(now, [&](const QString& b, const QString& k, qint64 expiresAt) -> Expected<void> {
        ++inFolder.attempts;
        // Relies on a party's attempts coming in a row. For A, A, B the steps are clear A, count,
        // count, clear B, count; if A came back after B, its second clear would drop the two
        // already copied.
        if (b != bucket || k != key) {
            bucket = b;
            key = k;
            if (auto cleared = target.clearAttempts(bucket, key); !cleared) return cleared;
        }
        // With the highest possible limit the throttle does not refuse an attempt, so what the
        // folder counted is carried over even for a party already at its real limit.
        auto counted = target.countAttempt(bucket, key, std::numeric_limits<int>::max(), now, expiresAt);
        if (!counted) return counted.error();
        return {};
    });
    if (!attempts) return attempts;

    // From here on nothing is written. A lookup that finds nothing just leaves its item uncounted.
    if (auto counted = source.forEachUser([&](const AuthUserRecord& user) -> Expected<void> {
            const auto stored = target.userByUid(user.uid);
            if (stored && stored->passwordHash == user.passwordHash && stored->email == user.email)
                ++inDatabase.accounts;
            return {};
        });
        !counted)
        return counted;
    if (auto counted =
            source.forEachRefreshToken([&](const QString& digest, const StoredRefreshToken& token) -> Expected<void> {
                const auto stored = target.refreshToken(digest);
                if (stored && stored->uid == token.uid) ++inDatabase.refreshTokens;
                return {};
            });
        !counted)
        return counted;
    if (auto counted = source.forEachActionCode(now, [&](const StoredActionCode& code) -> Expected<void> {
            const auto stored = target.actionCode(code.digest);
            if (stored && stored->operation == code.operation && stored->email == code.email &&
                stored->expiresAt == code.expiresAt)
                ++inDatabase.actionCodes;
            return {};
        });
        !counted)
        return counted;
    // Each party's attempts are found in the database as many times as in the folder.
    QHash<std::pair<QString, QString>, qint64> kept;
    if (auto listed = source.forEachAttempt(now, [&](const QString& b, const QString& k, qint64) -> Expected<void> {
            ++kept[{b, k}];
            return {};
        });
        !listed)
        return listed;
    // A party counts in full or not at all: with 3 attempts in the folder and 2 in the database it
    // adds 0, which leaves the totals unequal.
    for (auto party = kept.cbegin(); party != kept.cend(); ++party) {
        auto stored = target.attemptsKept(party.key().first, party.key().second, now);
        if (!stored) return stored.error();
        if (*stored == party.value()) inDatabase.attempts += party.value();
    }
    return {};
}

// Copies the object index and the bytes it refers to. The bytes go either into the target's index
// or, when that does not keep them, into files at blobsFolder/bucket/blob.
Expected<void> copyObjects(const QString& storageFolder, const DataFolderCopyTarget& target, qint64& inFolder,
                           qint64& inDatabase) {
    const QString indexFile = QDir(storageFolder).filePath(u"index.sqlite"_s);
    if (!QFileInfo::exists(indexFile)) return {};
    SqliteStorageIndex source;
    if (auto opened = source.open(indexFile); !opened) return opened;
    const bool inFiles = !target.storage.keepsBytes();
    if (inFiles && !QDir().mkpath(target.blobsFolder))
        return Error{errc::kUnavailable, u"Cannot create the folder %1"_s.arg(target.blobsFolder)};
    auto copied = source.forEach(
        [&](const QString& bucket, const QString& path, const StorageIndexEntry& entry) -> Expected<void> {
            ++inFolder;
            // Names that the storage would refuse never reach a file name here either.
            if (auto ok = Storage::checkBucket(bucket); !ok) return ok;
            // Both names are checked before the bucket becomes part of a path. A refused name ends
            // the copy with its error.
            if (auto ok = Storage::checkPath(path); !ok) return ok;
            QFile file(QDir(storageFolder).filePath(bucket + u'/' + entry.blob));
            if (!file.open(QIODevice::ReadOnly))
                return Error{errc::kUnavailable, u"Cannot read the object %1: %2"_s.arg(path, file.errorString())};
            const QByteArray bytes = file.readAll();
            if (inFiles) {
                const QString folder = QDir(target.blobsFolder).filePath(bucket);
                if (!QDir().mkpath(folder))
                    return Error{errc::kUnavailable, u"Cannot create the folder %1"_s.arg(folder)};
                const QString blob = QDir(folder).filePath(entry.blob);
                // A blob file that is already there is left alone, which spares a repeated run the
                // writing. The file comes before the index entry, so a copy that stops in between
                // leaves an unused file and not an entry without bytes.
                if (!QFileInfo::exists(blob))
                    if (auto written = writeFileDurably(blob, bytes, FileSync::system()); !written) return written;
            }
            return target.storage.put(bucket, path, entry, bytes);
        });
    if (!copied) return copied;
    return source.forEach([&](const QString& bucket, const QString& path,
                              const StorageIndexEntry& entry) -> Expected<void> {
        auto stored = target.storage.find(bucket, path);
        if (!stored) return stored.error();
        // An entry that names another blob does not count as this object, even though its bucket
        // and path match.
        if (!*stored || (*stored)->blob != entry.blob) return {};
        const bool bytesThere = inFiles
                                    ? QFileInfo::exists(QDir(target.blobsFolder).filePath(bucket + u'/' + entry.blob))
                                    : static_cast<bool>(target.storage.bytes(entry.blob));
        if (bytesThere) ++inDatabase;
        return {};
    });
}

// The numbers fill the placeholders in order, so the calls must follow the order of the words.
QString countsText(const CopiedCounts& counts) {
    return u"%1 documents, %2 accounts, %3 sign-ins, %4 one-time codes, %5 counted attempts, %6 stored files"_s
        .arg(counts.documents)
        .arg(counts.accounts)
        .arg(counts.refreshTokens)
        .arg(counts.actionCodes)
        .arg(counts.attempts)
        .arg(counts.objects);
}

}  // namespace

// The checks and the claim come before the first write, so a wrong or busy folder leaves the
// target untouched. A failure in a later stage does not undo the earlier ones; running again
// writes over them by key.
Expected<DataFolderCopyReport> copyDataFolder(const QString& dataFolder, DataFolderCopyTarget target,
                                              const std::function<void(const QString&)>& progress) {
    if (!QFileInfo(dataFolder).isDir())
        return Error{errc::kInvalidArgument, u"%1 is not a data folder"_s.arg(dataFolder)};
    const QDir folder(dataFolder);
    // One of the three stores is enough. Without this test a wrong folder would copy nothing, find
    // 0 equal to 0 and be reported as a success.
    if (!QFileInfo::exists(folder.filePath(u"documents.sqlite"_s)) &&
        !QFileInfo::exists(folder.filePath(u"auth/accounts.sqlite"_s)) &&
        !QFileInfo::exists(folder.filePath(u"storage/index.sqlite"_s)))
        return Error{errc::kInvalidArgument, u"%1 holds no documents, accounts or stored files"_s.arg(dataFolder)};
    // Copying a folder that a running server still writes would miss its last changes.
    auto lock = DataFolderLock::acquire(dataFolder);
    // The claim stays in scope until the function returns, so it covers the reading back as well
    // as the copying.
    if (!lock) return lock.error();

    DataFolderCopyReport report;
    if (auto documents = copyDocuments(folder.filePath(u"documents.sqlite"_s), target.documents,
                                       report.inFolder.documents, report.inDatabase.documents, progress);
        !documents)
        return copyFailed(u"the documents"_s, documents.error());
    if (progress) progress(u"%1 documents copied"_s.arg(report.inFolder.documents));
    // Taken once, in whole seconds, and passed down, so that writing and reading back agree on
    // what has expired.
    const qint64 now = (target.clock ? *target.clock : Clock::system()).now().toSecsSinceEpoch();
    if (auto accounts = copyAccounts(folder.filePath(u"auth/accounts.sqlite"_s), target.accounts, now,
                                     report.inFolder, report.inDatabase);
        !accounts)
        return copyFailed(u"the accounts"_s, accounts.error());
    if (progress) progress(u"%1 accounts copied"_s.arg(report.inFolder.accounts));
    if (auto objects =
            copyObjects(folder.filePath(u"storage"_s), target, report.inFolder.objects, report.inDatabase.objects);
        !objects)
        return copyFailed(u"the stored files"_s, objects.error());
    if (progress) progress(u"%1 stored files copied"_s.arg(report.inFolder.objects));
    // inDatabase counts the folder's items that were found, not the database's rows. Copying 3
    // documents into a database that already holds 10 others gives 3 and 3.
    if (report.inFolder != report.inDatabase)
        return Error{errc::kDataLoss,
                     u"The copy is incomplete: the folder holds %1, the database %2 of them. "
                     u"Nothing was removed from the folder; run the copy again."_s.arg(countsText(report.inFolder),
                                                                                       countsText(report.inDatabase))};
    return report;
}

}  // namespace platform::postgres
