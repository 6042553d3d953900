/*
 * Declares the bucket-backed web history source, which overrides paged listing and download.
 */
#pragma once

#include "app/services/web_history_storage.h"

namespace platform {
// A forward declaration is enough here, as the class holds only a reference.
class Storage;
}

// The history's chunks in one bucket of the file storage.
class FirebaseWebHistoryStorage : public WebHistoryStorage {
public:
    FirebaseWebHistoryStorage(platform::Storage& storage, QString bucket);

    QCoro::Task<platform::Expected<WebHistoryListPage>> list(QString prefix, int pageSize,
                                                             std::optional<QString> pageToken) override;
    QCoro::Task<platform::Expected<std::optional<QByteArray>>> download(QString path) override;

private:
    // Not owned: the storage must outlive this object.
    platform::Storage& storage_;
    QString bucket_;
};
