/*
 * Declares the SQLite form of the storage index, which records where an object's bytes are but not
 * the bytes themselves. keepsBytes answers false, which makes Storage write the bytes to files,
 * and bytes always gives an error. An object starts closed, needs one successful open, and closes
 * its connection when destroyed.
 */
#pragma once

#include "platform/storage/storage_index.h"

// Declared here so that users of this header need not include sqlite3.h.
struct sqlite3;

namespace platform {

// The index of a storage folder: "index.sqlite" beside the bucket folders, whose files
// hold the bytes.
class SqliteStorageIndex final : public StorageIndex {
public:
    SqliteStorageIndex() = default;
    ~SqliteStorageIndex() override;
    // A copy would close the same connection twice.
    SqliteStorageIndex(const SqliteStorageIndex&) = delete;
    SqliteStorageIndex& operator=(const SqliteStorageIndex&) = delete;

    Expected<void> open(const QString& file);

    Expected<std::optional<StorageIndexEntry>> find(const QString& bucket, const QString& path) override;
    Expected<void> put(const QString& bucket, const QString& path, const StorageIndexEntry& entry,
                       const QByteArray& bytes) override;
    Expected<void> remove(const QString& bucket, const QString& path) override;
    Expected<void> setMetadata(const QString& bucket, const QString& path, const QString& metadata) override;
    Expected<QStringList> paths(const QString& bucket, const QString& from, bool after, int limit) override;
    bool keepsBytes() const override { return false; }
    Expected<QByteArray> bytes(const QString& blob) override;
    Expected<QSet<QString>> blobsOf(const QString& bucket) override;
    Expected<void> forEach(const std::function<Expected<void>(const QString& bucket, const QString& path,
                                                              const StorageIndexEntry&)>& visit) override;
    Expected<qint64> count() override;

private:
    sqlite3* db_ = nullptr;
};

}  // namespace platform
