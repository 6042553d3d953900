#pragma once

#include "platform/storage/storage_client.h"

#include <QCborMap>
#include <QCborValue>
#include <QPointer>

namespace platform::remote {

class RemoteConnection;

// The family server's storage, reached over the program's connection: each operation is
// one request that carries the identity token; the server judges it by the storage rules
// as that user and holds uploads to its own size limit ("maxUploadBytes"). An upload up to
// kPartBytes travels in one request; a larger one in parts of that size, each reported to
// the upload's progress, so one request never holds more. An upload made while the server
// cannot be reached fails at once with a message that says the file was not uploaded (the
// App shows its uploads' failures); it is not kept for later, so an old picture never
// lands over a newer one.
class RemoteStorage final : public StorageClient {
public:
    // The most bytes of an upload one request carries (well within a request's limit).
    static constexpr qint64 kPartBytes = 4 * 1024 * 1024;

    // `downloadHost`: this program's own loopback host ("http://127.0.0.1:PORT"), which
    // hands the server's download addresses on over the connection
    // (RemoteBackend::forwardDownloads); unset: no download addresses.
    explicit RemoteStorage(RemoteConnection& connection, QUrl downloadHost = {});

    // The App's handle on the server's storage over `connection` (which must outlive what
    // it hands out).
    static std::unique_ptr<Storage> open(RemoteConnection& connection, QString defaultBucket, QUrl downloadHost = {});

    QCoro::Task<Expected<StorageMetadata>> put(QString bucket, QString path, QByteArray data,
                                               std::optional<UploadMetadata> metadata,
                                               UploadProgress progress) override;
    QCoro::Task<Expected<QByteArray>> get(QString bucket, QString path, qint64 maxSize) override;
    QCoro::Task<Expected<StorageListResult>> list(QString bucket, QString prefix, std::optional<int> maxResults,
                                                  std::optional<QString> pageToken) override;
    QCoro::Task<Expected<void>> remove(QString bucket, QString path) override;
    QCoro::Task<Expected<StorageMetadata>> metadata(QString bucket, QString path) override;
    QCoro::Task<Expected<StorageMetadata>> updateMetadata(QString bucket, QString path, MetadataUpdate update) override;
    // An address on this program's own host, with the object's token that the server
    // gives to whoever the storage rules let read the object.
    QCoro::Task<Expected<QString>> downloadUrl(QString bucket, QString path) override;

private:
    QCoro::Task<Expected<QCborValue>> call(QString op, QCborMap args);
    QCoro::Task<Expected<StorageMetadata>> putInParts(QString bucket, QString path, QByteArray data,
                                                      std::optional<UploadMetadata> metadata, UploadProgress progress);

    QPointer<RemoteConnection> connection_;
    QUrl downloadHost_;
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
