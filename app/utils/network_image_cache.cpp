/*
 * Serves remote pictures from a cache, or fetches, bounds and decodes them first. `request` is the
 * callback route: it answers at once from the cache or a remembered failure, and otherwise joins
 * the waiters of its address, the first of whom starts the fetch. That fetch runs `load`, which
 * knows only the cache and the network; failures and waiters are handled around it. All of it
 * lives in the current process state.
 */
#include "app/utils/network_image_cache.h"

#include "app/utils/http_client.h"
#include "app/utils/process_state.h"

#include <QBuffer>
#include <QCache>
#include <QDeadlineTimer>
#include <QHash>
#include <QImageReader>
#include <QPointer>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
struct NetworkImageState {
    // Costs are counted in KiB, so the limit of 50 MiB becomes 51200.
    NetworkImageState() { images.setMaxCost(int(NetworkImageCache::kMaxCacheBytes / 1024)); }
    std::unique_ptr<HttpClient> http;
    QCache<QString, QImage> images;  // cost in KiB
    struct Waiter {
        QPointer<const QObject> context;
        std::function<void(std::optional<QImage>)> done;
    };
    // An address has an entry here just while a fetch for its waiters runs.
    QHash<QString, std::vector<Waiter>> inFlight;
    QHash<QString, QDeadlineTimer> failed;  // until when a failed address is not asked again
    qint64 fetches = 0;
};

NetworkImageState& networkImageState() { return ProcessState::current().get<NetworkImageState>(); }
}  // namespace

bool NetworkImageCache::isFetchable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

std::optional<QImage> NetworkImageCache::cached(const QUrl& url) {
    // The copy shares its pixels with the cached image and stays valid after that entry is
    // dropped.
    if (QImage* image = networkImageState().images.object(url.toString())) return *image;
    return std::nullopt;
}

std::optional<QImage> NetworkImageCache::decode(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is asked before the pixels are decoded, so an oversized picture is refused without
    // allocating it. A format that cannot tell its size is refused as well.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide) return std::nullopt;
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

// `url` is taken by value because the coroutine still needs it after it suspends.
QCoro::Task<std::optional<QImage>> NetworkImageCache::load(QUrl url) {
    if (!isFetchable(url)) co_return std::nullopt;
    if (auto hit = cached(url)) co_return hit;
    auto& state = networkImageState();
    if (!state.http) state.http = std::make_unique<HttpClient>();
    ++state.fetches;
    auto request = state.http->get(url, HttpClient::Limits{kTimeoutMs, kMaxDownloadBytes});
    const HttpResult result = co_await std::move(request);
    if (!result.ok()) co_return std::nullopt;
    auto image = decode(result.body);
    if (!image) co_return std::nullopt;
    // The state is looked up again, as another one may have become current during the wait.
    auto& images = networkImageState().images;
    // QCache bounds only the total cost, so the count is held here: at 50 pictures one goes before
    // the next is added.
    if (images.size() >= kMaxImages) images.remove(images.keys().constFirst());
    // The cache owns the new image. A 10x10 picture of 400 bytes divides to 0 and is counted as 1,
    // so that no entry is free. One costing more than the whole limit is not kept, but is still
    // returned.
    images.insert(url.toString(), new QImage(*image), int(std::max<qint64>(1, image->sizeInBytes() / 1024)));
    co_return image;
}

// A fetch already under way is not stopped.
void NetworkImageCache::evict(const QUrl& url) {
    auto& state = networkImageState();
    const QString key = url.toString();
    state.images.remove(key);
    state.failed.remove(key);
}

qint64 NetworkImageCache::fetchCount() { return networkImageState().fetches; }

namespace {
QCoro::Task<void> networkImageFetchForWaiters(QUrl url) {
    auto loading = NetworkImageCache::load(url);
    const std::optional<QImage> image = co_await std::move(loading);
    auto& state = networkImageState();
    const QString key = url.toString();
    if (!image) {
        // Bounded like the pictures: the oldest failures are the first to be forgotten.
        if (state.failed.size() >= 256)
            state.failed.removeIf([](const auto& entry) { return entry.value().hasExpired(); });
        // Reached when dropping the expired entries did not make room; the map never holds more
        // than 256.
        if (state.failed.size() >= 256) state.failed.clear();
        state.failed.insert(key, QDeadlineTimer(NetworkImageCache::kFailureMemoryMs));
    }
    // The waiters are taken out before any is called, so a callback may ask for the same address
    // again. After a failure it is answered from `failed`, which is already filled.
    const std::vector<NetworkImageState::Waiter> waiters = state.inFlight.take(key);
    for (const auto& waiter : waiters)
        if (waiter.context) waiter.done(image);
}
}  // namespace

void NetworkImageCache::request(const QUrl& url, const QObject* context,
                                std::function<void(std::optional<QImage>)> done) {
    if (!isFetchable(url)) {
        done(std::nullopt);
        return;
    }
    if (auto hit = cached(url)) {
        done(hit);
        return;
    }
    auto& state = networkImageState();
    const QString key = url.toString();
    if (auto failure = state.failed.find(key); failure != state.failed.end()) {
        if (!failure->hasExpired()) {
            done(std::nullopt);
            return;
        }
        state.failed.erase(failure);
    }
    auto& waiters = state.inFlight[key];
    // The waiter is stored before the fetch starts, because the task runs as soon as it is called
    // and takes the list when it ends. A null context counts as one that is gone.
    waiters.push_back({QPointer<const QObject>(context), std::move(done)});
    if (waiters.size() > 1) return;
    // Dropping the task handle does not cancel the fetch.
    auto fetching = networkImageFetchForWaiters(url);
    (void)fetching;
}
