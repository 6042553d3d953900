/*
 * Fetches pictures in the background and keeps their bytes in memory by address. An accepted
 * address is marked as tried before its coroutine starts, so a repeated call finds the mark
 * whether that fetch is running, done or failed.
 */
#include "app/services/network_image_cache.h"

#include "app/utils/http_client.h"

#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<void> fetchNetworkImage(HttpClient& http, QUrl url, std::weak_ptr<bool> alive,
                                    QHash<QUrl, QByteArray>& images) {
    auto request = http.get(url, HttpClient::Limits{NetworkImageCache::kTimeoutMs, NetworkImageCache::kMaxImageBytes});
    HttpResult result = co_await std::move(request);
    // images belongs to the cache, so it may be touched only after this check has shown that the
    // cache still exists.
    if (alive.expired() || !result.ok()) co_return;
    images.insert(url, result.body);
}

}  // namespace

NetworkImageCache::NetworkImageCache() : http_(std::make_unique<HttpClient>()) {}

NetworkImageCache::~NetworkImageCache() { *alive_ = false; }

bool NetworkImageCache::prefetch(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s) || url.host().isEmpty()) return false;
    if (tried_.contains(url)) return true;
    tried_.insert(url);
    auto running = fetchNetworkImage(*http_, url, alive_, images_);
    (void)running;
    return true;
}
