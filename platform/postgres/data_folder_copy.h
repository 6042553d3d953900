#pragma once

#include "platform/core/expected.h"

#include <QString>

#include <functional>

namespace platform {
class AccountRecords;
class Clock;
class StorageIndex;
namespace firestore {
class DocumentStore;
}
}  // namespace platform

namespace platform::postgres {

// What one side holds of what a copy moves.
struct CopiedCounts {
    qint64 documents = 0;
    qint64 accounts = 0;
    qint64 refreshTokens = 0;
    qint64 actionCodes = 0;  // one-time codes still valid (sign-in links, resets…)
    qint64 attempts = 0;     // counted attempts still kept (sign-in throttling…)
    qint64 objects = 0;

    bool operator==(const CopiedCounts&) const = default;
};

// What the data folder held, and how much of it the database was found to hold
// afterwards (read back item by item).
struct DataFolderCopyReport {
    CopiedCounts inFolder;
    CopiedCounts inDatabase;
};

// Where a copy goes: the shared database's stores, opened by the caller with their
// schema in place. When the storage index does not keep the bytes, they are written as
// files under `blobsFolder` (the folder the server's processes share).
struct DataFolderCopyTarget {
    firestore::DocumentStore& documents;
    AccountRecords& accounts;
    StorageIndex& storage;
    QString blobsFolder;
    // Which one-time codes and attempts are still alive (the system clock when null).
    const Clock* clock = nullptr;
};

// Copies an embedded server's data folder into the shared database: its documents,
// its accounts (with their password hashes as they are), the refresh tokens that
// keep its computers signed in, the one-time codes and counted attempts still alive (a
// mailed link keeps working, a throttled party stays throttled), its storage objects
// with their bytes. Every item is written by its key (path, uid, digest, bucket and
// path; a party's attempts replace the party's attempts), so running the copy again
// writes the same rows once more and adds nothing. The folder is claimed as a running program would claim
// it, so a server still using it is refused ("data-folder-in-use"). Afterwards each
// item is read back; a shortfall fails with "data-loss" naming the counts. `progress`
// hears a line now and then.
Expected<DataFolderCopyReport> copyDataFolder(const QString& dataFolder, DataFolderCopyTarget target,
                                              const std::function<void(const QString&)>& progress = {});

}  // namespace platform::postgres
