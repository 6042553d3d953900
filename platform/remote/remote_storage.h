#pragma once

#include "platform/storage/storage_client.h"

#include <QCborMap>
#include <QCborValue>
#include <QPointer>

namespace platform::remote {

class RemoteConnection;

// The family server's storage, reached over the program's connection: each operation is
// one request that carries the identity token; the server judges it by the storage rules
// as that user and holds uploads to its own size limit. An upload travels in one request,
// so it can be no larger than a request (RemoteConnection::kMaxRequestBytes, less a
// little for the rest of the request); a larger one fails "size-exceeded", unsent.
class RemoteStorage final : public StorageClient {
public:
    // Room in a request for everything of an upload but its bytes.
    static constexpr qint64 kRequestOverheadBytes = 64 * 1024;
    static constexpr qint64 kMaxUploadBytes = 8 * 1024 * 1024 - kRequestOverheadBytes;

    explicit RemoteStorage(RemoteConnection& connection);

    // The App's handle on the server's storage over `connection` (which must outlive what
    // it hands out).
    static std::unique_ptr<Storage> open(RemoteConnection& connection, QString defaultBucket);

    QCoro::Task<Expected<StorageMetadata>> put(QString bucket, QString path, QByteArray data,
                                               std::optional<UploadMetadata> metadata,
                                               UploadProgress progress) override;
    QCoro::Task<Expected<QByteArray>> get(QString bucket, QString path, qint64 maxSize) override;
    QCoro::Task<Expected<StorageListResult>> list(QString bucket, QString prefix, std::optional<int> maxResults,
                                                  std::optional<QString> pageToken) override;
    QCoro::Task<Expected<void>> remove(QString bucket, QString path) override;
    QCoro::Task<Expected<StorageMetadata>> metadata(QString bucket, QString path) override;
    QCoro::Task<Expected<StorageMetadata>> updateMetadata(QString bucket, QString path, MetadataUpdate update) override;
    // Download addresses are served by the server's own loopback host, which this
    // computer cannot reach: "unavailable".
    QCoro::Task<Expected<QString>> downloadUrl(QString bucket, QString path) override;

private:
    QCoro::Task<Expected<QCborValue>> call(QString op, QCborMap args);

    QPointer<RemoteConnection> connection_;
};

// The wire forms of the storage's answers, shared with the server. The owner recorded
// for an object never travels.
QCborValue encodeStorageMetadata(const StorageMetadata& metadata);
Expected<StorageMetadata> decodeStorageMetadata(const QCborValue& cbor);
QCborValue encodeStorageList(const StorageListResult& list);
Expected<StorageListResult> decodeStorageList(const QCborValue& cbor);
// An upload's metadata (absent: none given).
QCborValue encodeUploadMetadata(const std::optional<UploadMetadata>& metadata);
Expected<std::optional<UploadMetadata>> decodeUploadMetadata(const QCborValue& cbor);

}  // namespace platform::remote
