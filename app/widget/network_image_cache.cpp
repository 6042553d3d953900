/*
 * Loads pictures over the network and keeps the decoded results in one cache for the process,
 * keyed by address. A load tries the cache first, then downloads, decodes and stores. A failure at
 * any step gives none and is not remembered, so the next call tries again.
 */
#include "app/widget/network_image_cache.h"

#include "app/utils/http_client.h"
#include "app/utils/process_state.h"

#include <QBuffer>
#include <QCache>
#include <QImageReader>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
struct NetworkImageState {
    NetworkImageState() { images.setMaxCost(int(NetworkImageCache::kMaxCacheBytes / 1024)); }
    std::unique_ptr<HttpClient> http;
    QCache<QString, QImage> images;  // cost in KiB
};

NetworkImageState& networkImageState() { return ProcessState::current().get<NetworkImageState>(); }
}  // namespace

bool NetworkImageCache::isFetchable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

std::optional<QImage> NetworkImageCache::cached(const QUrl& url) {
    if (QImage* image = networkImageState().images.object(url.toString())) return *image;
    return std::nullopt;
}

std::optional<QImage> NetworkImageCache::decode(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The size is known before the pixels are decoded, so a side of 4097 is refused without
    // reading the picture; data with no readable size is refused too.
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide) return std::nullopt;
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

QCoro::Task<std::optional<QImage>> NetworkImageCache::load(QUrl url) {
    if (!isFetchable(url)) co_return std::nullopt;
    if (auto hit = cached(url)) co_return hit;
    auto& state = networkImageState();
    if (!state.http) state.http = std::make_unique<HttpClient>();
    auto request = state.http->get(url, HttpClient::Limits{kTimeoutMs, kMaxDownloadBytes});
    const HttpResult result = co_await std::move(request);
    if (!result.ok()) co_return std::nullopt;
    auto image = decode(result.body);
    if (!image) co_return std::nullopt;
    auto& images = networkImageState().images;
    // Makes room before inserting, so the count stays within the limit.
    if (images.size() >= kMaxImages) images.remove(images.keys().constFirst());
    // A 4096 by 4096 picture at 4 bytes a pixel costs 65536, above the limit of 51200: the cache
    // deletes its copy at once, and the caller still gets the picture.
    images.insert(url.toString(), new QImage(*image), int(std::max<qint64>(1, image->sizeInBytes() / 1024)));
    co_return image;
}
