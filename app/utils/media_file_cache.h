#pragma once

#include <QString>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

// Videos that texts written by others point at (a question's or a report's media),
// fetched once over http(s) only, within a time and a size limit, into a file of a
// private folder of the process (readable by its owner only, gone when the process
// ends) that a player reads. At most kMaxFiles are kept; the oldest goes first.
namespace MediaFileCache {

inline constexpr int kTimeoutMs = 30000;
inline constexpr qint64 kMaxDownloadBytes = 20 * 1024 * 1024;
inline constexpr int kMaxFiles = 8;

// Whether the address may be fetched at all: http or https with a host, never a local path.
bool isFetchable(const QUrl& url);
// The local file holding the address's bytes, fetched at the first ask; asks at the same
// time share one fetch. None for a refused address or a failed, late or oversized download.
QCoro::Task<std::optional<QString>> fetch(QUrl url);
// Fetches started since the process state began.
qint64 fetchCount();

}  // namespace MediaFileCache
