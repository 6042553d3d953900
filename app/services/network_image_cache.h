#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <memory>

class HttpClient;

// The fetching half of the image cache for pictures linked from texts: http and https
// addresses only, each fetched at most once, with a time-out and a size cap. A failed
// fetch is not retried and not reported (offline, the pictures are simply missing).
class NetworkImageCache {
public:
    static constexpr int kTimeoutMs = 15'000;
    static constexpr qint64 kMaxImageBytes = 5 * 1024 * 1024;

    NetworkImageCache();
    ~NetworkImageCache();

    // Starts fetching the picture unless it is cached, under way or was tried; false
    // for an address of another scheme, which is never fetched.
    bool prefetch(const QUrl& url);

    // The cached bytes, empty when not (yet) fetched.
    QByteArray cached(const QUrl& url) const { return images_.value(url); }
    int attempts() const { return int(tried_.size()); }

private:
    std::unique_ptr<HttpClient> http_;
    QSet<QUrl> tried_;
    QHash<QUrl, QByteArray> images_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
