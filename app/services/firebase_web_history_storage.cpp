/*
 * Adapts the general file storage to the interface the web history reads through: one page of
 * object names at a time, and one object's bytes. Both calls use the bucket given at construction.
 */
#include "app/services/firebase_web_history_storage.h"

#include "platform/core/error_codes.h"
#include "platform/storage/storage.h"

FirebaseWebHistoryStorage::FirebaseWebHistoryStorage(platform::Storage& storage, QString bucket)
    : storage_(storage), bucket_(std::move(bucket)) {}

QCoro::Task<platform::Expected<WebHistoryListPage>> FirebaseWebHistoryStorage::list(QString prefix, int pageSize,
                                                                                    std::optional<QString> pageToken) {
    auto listing = storage_.list(bucket_, prefix, pageSize, pageToken);
    // Not const, so that the items and token can be moved into the result.
    auto page = co_await std::move(listing);
    if (!page) co_return page.error();
    co_return WebHistoryListPage{std::move(page->items), std::move(page->nextPageToken)};
}

QCoro::Task<platform::Expected<std::optional<QByteArray>>> FirebaseWebHistoryStorage::download(QString path) {
    // The limit bounds how much one object may bring into memory.
    auto reading = storage_.get(bucket_, path, kMaxDownloadBytes);
    auto bytes = co_await std::move(reading);
    if (!bytes) {
        // A missing object is a successful answer holding none, so callers can tell it from a
        // failed read, which stays an error.
        if (bytes.error().code == platform::errc::kObjectNotFound) co_return std::optional<QByteArray>();
        co_return bytes.error();
    }
    co_return std::optional<QByteArray>(std::move(*bytes));
}
