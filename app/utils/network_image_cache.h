#pragma once

#include <QImage>
#include <QUrl>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// The pictures that texts written by others point at (markdown images): fetched over
// http(s) only, with a time limit and a size limit, decoded within bounds and kept in
// one cache of at most 50 pictures and 50 MiB for the process.
namespace NetworkImageCache {

inline constexpr int kTimeoutMs = 15000;
inline constexpr qint64 kMaxDownloadBytes = 10 * 1024 * 1024;
inline constexpr int kMaxSide = 4096;
inline constexpr int kMaxImages = 50;
inline constexpr qint64 kMaxCacheBytes = 50 * 1024 * 1024;

bool isFetchable(const QUrl& url);
// The cached picture, without fetching.
std::optional<QImage> cached(const QUrl& url);
// The picture, from the cache or fetched; none for a refused address, a failed or
// oversized download or data that is no picture.
QCoro::Task<std::optional<QImage>> load(QUrl url);
// Hands `done` the picture once: at once from the cache or when a fetch ends. Asks for
// the same address at the same time share one fetch, and an address that failed is not
// fetched again for kFailureMemoryMs, so rows that show one broken picture cost one
// request. `done` is dropped when `context` is gone first.
void request(const QUrl& url, const QObject* context, std::function<void(std::optional<QImage>)> done);
inline constexpr qint64 kFailureMemoryMs = 5 * 60 * 1000;
// Forgets the address: its cached picture and its remembered failure, so the next ask
// goes to the network.
void evict(const QUrl& url);
// Fetches started since the process state began (tests and diagnostics).
qint64 fetchCount();

// Decodes `data` within the side limit; none when it is no picture or too large.
std::optional<QImage> decode(const QByteArray& data);

}  // namespace NetworkImageCache
