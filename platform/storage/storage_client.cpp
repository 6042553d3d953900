/*
 * Forwards each task-shaped operation to the immediate call of the same purpose on the one Storage
 * it refers to. No body awaits anything, so an operation runs in one go on the calling thread, and
 * its result or error passes through unchanged.
 */
#include "platform/storage/storage_client.h"

namespace platform {

// Arguments come by value so that the coroutine's own frame holds them; putNow takes references to
// those copies, which stay alive until it returns.
QCoro::Task<Expected<StorageMetadata>> LocalStorageClient::put(QString bucket, QString path, QByteArray data,
                                                               std::optional<UploadMetadata> metadata,
                                                               UploadProgress progress) {
    co_return storage_.putNow(bucket, path, data, metadata, progress);
}

QCoro::Task<Expected<QByteArray>> LocalStorageClient::get(QString bucket, QString path, qint64 maxSize) {
    co_return storage_.getNow(bucket, path, maxSize);
}

QCoro::Task<Expected<StorageListResult>> LocalStorageClient::list(QString bucket, QString prefix,
                                                                  std::optional<int> maxResults,
                                                                  std::optional<QString> pageToken) {
    // An absent maxResults or pageToken is passed on absent, so listNow decides what that means.
    co_return storage_.listNow(bucket, prefix, maxResults, pageToken);
}

QCoro::Task<Expected<void>> LocalStorageClient::remove(QString bucket, QString path) {
    co_return storage_.removeNow(bucket, path);
}

QCoro::Task<Expected<StorageMetadata>> LocalStorageClient::metadata(QString bucket, QString path) {
    co_return storage_.metadataNow(bucket, path);
}

QCoro::Task<Expected<StorageMetadata>> LocalStorageClient::updateMetadata(QString bucket, QString path,
                                                                          MetadataUpdate update) {
    co_return storage_.updateMetadataNow(bucket, path, update);
}

QCoro::Task<Expected<QString>> LocalStorageClient::downloadUrl(QString bucket, QString path) {
    co_return storage_.downloadUrlNow(bucket, path);
}

}  // namespace platform
