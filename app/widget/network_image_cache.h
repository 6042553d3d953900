#pragma once

#include <QImage>
#include <QUrl>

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
// Decodes `data` within the side limit; none when it is no picture or too large.
std::optional<QImage> decode(const QByteArray& data);

}  // namespace NetworkImageCache
