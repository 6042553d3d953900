#pragma once

#include "platform/core/expected.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

// One page of a listing: the full paths of the objects directly under the prefix, and
// the token of the next page (none on the last page).
struct WebHistoryListPage {
    QStringList items;
    std::optional<QString> nextPageToken;
};

// Where the browsing history's chunk files are read from: listing and download, read
// only.
class WebHistoryStorage {
public:
    virtual ~WebHistoryStorage() = default;

    // One page of at most `pageSize` objects under the prefix.
    virtual QCoro::Task<platform::Expected<WebHistoryListPage>> list(QString prefix, int pageSize,
                                                                     std::optional<QString> pageToken) = 0;
    // The file's bytes; none when there is no such file. A file larger than
    // kMaxDownloadBytes is an error.
    virtual QCoro::Task<platform::Expected<std::optional<QByteArray>>> download(QString path) = 0;

    static constexpr qint64 kMaxDownloadBytes = 1'048'576;
};
