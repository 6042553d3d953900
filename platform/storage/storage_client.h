#pragma once

#include "platform/core/expected.h"
#include "platform/storage/storage.h"

#include <qcoro/qcorotask.h>

namespace platform {

// The storage operations the App makes, as one client reaches the objects: this
// program's own storage (LocalStorageClient) or the family's server over the connection.
// Storage::overClient gives the App its usual handle over either. Error codes are the
// storage's.
class StorageClient {
public:
    virtual ~StorageClient() = default;

    virtual QCoro::Task<Expected<StorageMetadata>> put(QString bucket, QString path, QByteArray data,
                                                       std::optional<UploadMetadata> metadata,
                                                       UploadProgress progress) = 0;
    virtual QCoro::Task<Expected<QByteArray>> get(QString bucket, QString path, qint64 maxSize) = 0;
    virtual QCoro::Task<Expected<StorageListResult>> list(QString bucket, QString prefix, std::optional<int> maxResults,
                                                          std::optional<QString> pageToken) = 0;
    virtual QCoro::Task<Expected<void>> remove(QString bucket, QString path) = 0;
    virtual QCoro::Task<Expected<StorageMetadata>> metadata(QString bucket, QString path) = 0;
    virtual QCoro::Task<Expected<StorageMetadata>> updateMetadata(QString bucket, QString path,
                                                                  MetadataUpdate update) = 0;
    virtual QCoro::Task<Expected<QString>> downloadUrl(QString bucket, QString path) = 0;
};

// The client of a storage in this program: each operation done at once on `storage` (a
// checked client judges it), which must outlive it.
class LocalStorageClient final : public StorageClient {
public:
    explicit LocalStorageClient(Storage& storage) : storage_(storage) {}

    QCoro::Task<Expected<StorageMetadata>> put(QString bucket, QString path, QByteArray data,
                                               std::optional<UploadMetadata> metadata,
                                               UploadProgress progress) override;
    QCoro::Task<Expected<QByteArray>> get(QString bucket, QString path, qint64 maxSize) override;
    QCoro::Task<Expected<StorageListResult>> list(QString bucket, QString prefix, std::optional<int> maxResults,
                                                  std::optional<QString> pageToken) override;
    QCoro::Task<Expected<void>> remove(QString bucket, QString path) override;
    QCoro::Task<Expected<StorageMetadata>> metadata(QString bucket, QString path) override;
    QCoro::Task<Expected<StorageMetadata>> updateMetadata(QString bucket, QString path, MetadataUpdate update) override;
    QCoro::Task<Expected<QString>> downloadUrl(QString bucket, QString path) override;

private:
    Storage& storage_;
};

}  // namespace platform
