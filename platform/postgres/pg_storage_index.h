#pragma once

#include "platform/postgres/schema_migrations.h"
#include "platform/storage/storage_index.h"

#include <memory>
#include <mutex>

namespace platform::postgres {

class PgConnection;

// The storage's index in the shared PostgreSQL database (table "storage_objects"): paths
// compare by their bytes (collation "C"), as the embedded index's do, so listings and
// page tokens mean the same. With `keepBytes` the objects' bytes are kept in the row
// (bytea) and the server's processes need no shared folder. Safe to call from any thread.
class PgStorageIndex final : public StorageIndex {
public:
    // The schema steps of the storage (area "storage").
    static std::vector<MigrationStep> migrationSteps();
    static constexpr char16_t kArea[] = u"storage";

    PgStorageIndex(std::unique_ptr<PgConnection> connection, bool keepBytes);
    ~PgStorageIndex() override;

    Expected<std::optional<StorageIndexEntry>> find(const QString& bucket, const QString& path) override;
    Expected<void> put(const QString& bucket, const QString& path, const StorageIndexEntry& entry,
                       const QByteArray& bytes) override;
    Expected<void> remove(const QString& bucket, const QString& path) override;
    Expected<void> setMetadata(const QString& bucket, const QString& path, const QString& metadata) override;
    Expected<QStringList> paths(const QString& bucket, const QString& from, bool after, int limit) override;
    bool keepsBytes() const override { return keepBytes_; }
    Expected<QByteArray> bytes(const QString& blob) override;
    Expected<QSet<QString>> blobsOf(const QString& bucket) override;
    Expected<void> forEach(const std::function<Expected<void>(const QString& bucket, const QString& path,
                                                              const StorageIndexEntry&)>& visit) override;
    Expected<qint64> count() override;

private:
    // A connection the server dropped (a restart, a fail-over) is opened again before
    // the next statement; the statement that found it broken failed with "unavailable".
    void reconnectIfLost() const;

    std::unique_ptr<PgConnection> connection_;
    const bool keepBytes_;
    std::mutex mutex_;
};

}  // namespace platform::postgres
