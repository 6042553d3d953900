/*
 * Reads and writes picture records in a shared gallery or an account's private one, and finds the
 * shared picture that best fits a list of stems. Live listeners and the one-off load both end in
 * updateCache, which builds a stem index per gallery; findBestMatch searches the shared one.
 * Writes go through finishWrite, which logs a failure or invalidates the caches; the waiting
 * variants also return the outcome. A coroutine here can outlive the service, so it takes a weak
 * pointer to alive_ and tests it after waiting.
 */
#include "app/services/image_gallery_service.h"

#include "app/services/firestore_provider.h"
#include "app/services/log_service.h"
#include "app/services/service_reads.h"
#include "app/utils/firestore_listener_tracker.h"
#include "platform/firestore/firestore.h"

#include <QSet>

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::ValueMap;
using platform::firestore::CollectionReference;
using service_reads::origin;

namespace {

const QString kImageGalleryServiceClass = u"ImageGalleryService"_s;

// Drops the new document's reference and keeps only success or error, so an add fits finishWrite
// like the other writes.
QCoro::Task<Expected<void>> addedImageGalleryPicture(
    QCoro::Task<Expected<platform::firestore::DocumentReference>> add) {
    auto added = co_await std::move(add);
    if (!added) co_return added.error();
    co_return Expected<void>();
}

}  // namespace

ImageGalleryService::ImageGalleryService(FirestoreProvider& firestore, LogService& log)
    : firestore_(firestore), log_(log) {}

ImageGalleryService::~ImageGalleryService() { *alive_ = false; }

CollectionReference ImageGalleryService::collection() const {
    return firestore_.instance().collection(u"image_gallery"_s);
}

// The id becomes part of a collection path, so an unusable one is logged and gives none before any
// path is built.
std::optional<CollectionReference> ImageGalleryService::privateCollection(const QString& accountId) const {
    if (!service_reads::isDocumentId(accountId)) {
        log_.error(kImageGalleryServiceClass + u": no usable account id for the private gallery",
                   origin(kImageGalleryServiceClass, u"privateCollection"_s));
        return std::nullopt;
    }
    return firestore_.instance().collection(u"accounts/"_s + accountId + u"/image_gallery"_s);
}

platform::Subscription ImageGalleryService::stream(PicturesCallback onPictures) {
    // The shared gallery's key is nullopt, the one ensureLoaded looks for, so a list delivered
    // here spares findBestMatch its own read.
    return listen(collection(), std::nullopt, kImageGalleryServiceClass + u".stream", std::move(onPictures));
}

platform::Subscription ImageGalleryService::streamForAccount(const QString& accountId, PicturesCallback onPictures) {
    const auto pictures = privateCollection(accountId);
    // Without a usable account the handle is empty and onPictures is not called; privateCollection
    // has already logged why.
    if (!pictures) return {};
    return listen(*pictures, accountId, kImageGalleryServiceClass + u".streamForAccount", std::move(onPictures));
}

platform::Subscription ImageGalleryService::listen(const CollectionReference& pictures, Key key,
                                                   const QString& trackerName, PicturesCallback onPictures) {
    // The log origin takes the part after the first dot: "ImageGalleryService.stream" gives
    // "stream". The callback uses this, so the handle must be dropped before the service goes.
    return service_reads::listenList<ImageGalleryPicture>(
        pictures, trackerName, ImageGalleryPicture::read, log_,
        origin(kImageGalleryServiceClass, trackerName.section(u'.', 1)),
        [this, key = std::move(key), onPictures = std::move(onPictures)](const std::vector<ImageGalleryPicture>& list) {
            // The cache is replaced first, so a findBestMatch started from onPictures already sees
            // the new list.
            updateCache(key, list);
            onPictures(list);
        });
}

// Builds a new Cache instead of changing the old one, because a running search may still hold
// that. The index maps a stem to positions in the list: pictures with stems {cat, dog} and {dog}
// give cat → 0 and dog → 0, 1. Positions are valid only for the list in the same Cache.
void ImageGalleryService::updateCache(const Key& key, std::vector<ImageGalleryPicture> pictures) {
    auto cache = std::make_shared<Cache>();
    cache->pictures = std::move(pictures);
    for (int position = 0; position < int(cache->pictures.size()); ++position)
        for (const QString& stem : cache->pictures[std::size_t(position)].stems)
            cache->stemIndex[stem].push_back(position);
    caches_[key] = std::move(cache);
}

// An empty id lets the store name the document; a usable id writes under that id; any other id is
// logged and nothing is written. The caller learns of no failure, which goes to the log alone.
void ImageGalleryService::add(const ImageGalleryPicture& picture, std::optional<CollectionReference> customCollection) {
    const CollectionReference target = customCollection ? *customCollection : collection();
    if (picture.id.isEmpty()) {
        startWrite(addedImageGalleryPicture(target.add(picture.forRequest())), u"add"_s);
    } else if (service_reads::isDocumentId(picture.id)) {
        startWrite(target.doc(picture.id).set(picture.forRequest()), u"add"_s);
    } else {
        log_.error(kImageGalleryServiceClass + u".add: no usable picture id",
                   origin(kImageGalleryServiceClass, u"add"_s));
    }
}

// Writes to the shared gallery only; unlike add and remove it takes no other collection.
void ImageGalleryService::update(const ImageGalleryPicture& picture) {
    if (!service_reads::isDocumentId(picture.id)) {
        log_.error(kImageGalleryServiceClass + u".update: no usable picture id",
                   origin(kImageGalleryServiceClass, u"update"_s));
        return;
    }
    startWrite(collection().doc(picture.id).update(picture.forRequest()), u"update"_s);
}

void ImageGalleryService::remove(const QString& pictureId, std::optional<CollectionReference> customCollection) {
    if (!service_reads::isDocumentId(pictureId)) {
        log_.error(kImageGalleryServiceClass + u".delete: no usable picture id",
                   origin(kImageGalleryServiceClass, u"delete"_s));
        return;
    }
    const CollectionReference target = customCollection ? *customCollection : collection();
    startWrite(target.doc(pictureId).remove(), u"delete"_s);
}

QCoro::Task<Expected<void>> ImageGalleryService::addAndWait(ImageGalleryPicture picture) {
    // Stricter than add, which would store a picture that has an id under it: here that is an
    // error and nothing is written.
    if (!picture.id.isEmpty()) co_return platform::Error{u"invalid-argument"_s, u"a new picture has no id"_s};
    auto writing = finishWrite(addedImageGalleryPicture(collection().add(picture.forRequest())), u"add"_s);
    co_return co_await std::move(writing);
}

QCoro::Task<Expected<void>> ImageGalleryService::updateAndWait(ImageGalleryPicture picture) {
    if (!service_reads::isDocumentId(picture.id)) {
        log_.error(kImageGalleryServiceClass + u".update: no usable picture id",
                   origin(kImageGalleryServiceClass, u"update"_s));
        co_return platform::Error{u"invalid-argument"_s, u"no usable picture id"_s};
    }
    // finishWrite has dealt with the caches and the log by the time the caller gets the result.
    auto writing = finishWrite(collection().doc(picture.id).update(picture.forRequest()), u"update"_s);
    co_return co_await std::move(writing);
}

QCoro::Task<Expected<void>> ImageGalleryService::removeAndWait(QString pictureId) {
    if (!service_reads::isDocumentId(pictureId)) {
        log_.error(kImageGalleryServiceClass + u".delete: no usable picture id",
                   origin(kImageGalleryServiceClass, u"delete"_s));
        co_return platform::Error{u"invalid-argument"_s, u"no usable picture id"_s};
    }
    auto writing = finishWrite(collection().doc(pictureId).remove(), u"delete"_s);
    co_return co_await std::move(writing);
}

void ImageGalleryService::startWrite(QCoro::Task<Expected<void>> write, const QString& methodName) {
    // Runs on after its handle is dropped and frees itself when done.
    auto running = finishWrite(std::move(write), methodName);
    (void)running;
}

// Takes methodName by value because the coroutine may still need it after startWrite and its
// caller have returned.
QCoro::Task<Expected<void>> ImageGalleryService::finishWrite(QCoro::Task<Expected<void>> write, QString methodName) {
    const std::weak_ptr<bool> alive = alive_;
    Expected<void> written = Expected<void>(platform::Error{u"unknown"_s, u"the write did not finish"_s});
    try {
        written = co_await std::move(write);
    } catch (const std::exception& error) {
        // A thrown exception becomes an ordinary error, so it is logged and returned like a
        // refused write.
        written = platform::Error{u"unknown"_s, QString::fromUtf8(error.what())};
    }
    // With the service gone its caches and log must not be touched, but a waiting caller still
    // gets the outcome.
    if (alive.expired()) co_return written;
    if (written) {
        // The written collection is not known here, so the call covers all caches, not one key.
        invalidateAllCaches();
    } else {
        log_.error(written.error().message, origin(kImageGalleryServiceClass, methodName));
    }
    co_return written;
}

QCoro::Task<void> ImageGalleryService::ensureLoaded() {
    const std::weak_ptr<bool> alive = alive_;
    // Tested before the cache: a caller that comes during a load waits for the lock, which the
    // loader holds until it returns, and starts no second read.
    if (loading_) {
        // Share the running load, whatever its outcome.
        auto waited = co_await loadLock_.acquire();
        co_return;
    }
    if (caches_.contains(std::nullopt)) co_return;
    auto guard = co_await loadLock_.acquire();
    loading_ = true;
    ++galleryLoads_;
    auto tracked = FirestoreListenerTracker::trackFuture<platform::firestore::QuerySnapshot>(
        kImageGalleryServiceClass + u"._loadImagesForCollection", collection().get());
    auto snapshot = co_await std::move(*tracked);
    if (alive.expired()) co_return;
    // Cleared before the result is examined, so a failed read does not leave later callers
    // treating the load as still running.
    loading_ = false;
    if (!snapshot) {
        ValueMap extra = origin(kImageGalleryServiceClass, u"_loadImagesForCollection"_s);
        extra.insert(u"accountId"_s, platform::Value());
        log_.error(snapshot.error().message, extra);
        // No cache entry is made on failure, so the next search tries the read again.
        co_return;
    }
    auto pictures = record_query::fromSnapshot<ImageGalleryPicture>(
        *snapshot, ImageGalleryPicture::read, log_, kImageGalleryServiceClass + u"._loadImagesForCollection",
        record_query::OnFailure::LogAndSkip);
    // An empty list is cached too and counts as loaded, so an empty gallery is not read again at
    // each search.
    updateCache(std::nullopt, pictures ? std::move(*pictures) : std::vector<ImageGalleryPicture>{});
}

QCoro::Task<std::optional<ImageGalleryPicture>> ImageGalleryService::findBestMatch(QStringList stems) {
    if (stems.isEmpty()) co_return std::nullopt;
    const std::weak_ptr<bool> alive = alive_;
    auto load = ensureLoaded();
    co_await std::move(load);
    if (alive.expired()) co_return std::nullopt;
    // Finds nothing when the load failed. Private galleries are cached under their account id and
    // are not searched.
    const auto found = caches_.find(std::nullopt);
    if (found == caches_.end()) co_return std::nullopt;
    // Held: a snapshot that arrives meanwhile replaces the cache, not this one.
    const std::shared_ptr<const Cache> cache = found->second;

    const QSet<QString> wanted(stems.cbegin(), stems.cend());
    // A picture is listed under each of its stems, so this keeps it from being scored again for a
    // later wanted stem.
    QSet<int> seen;
    const ImageGalleryPicture* best = nullptr;
    int bestCount = 0;
    for (const QString& stem : stems) {
        const auto listed = cache->stemIndex.constFind(stem);
        if (listed == cache->stemIndex.cend()) continue;
        for (int position : *listed) {
            if (seen.contains(position)) continue;
            seen.insert(position);
            const ImageGalleryPicture& candidate = cache->pictures[std::size_t(position)];
            int count = 0;
            for (const QString& own : candidate.stems)
                if (wanted.contains(own)) ++count;
            // The most shared stems win. For wanted {dog, cat}, a picture with both scores 2 and
            // beats one with cat alone, which scores 1.
            if (count > bestCount) {
                best = &candidate;
                bestCount = count;
            } else if (count == bestCount && count > 0 && candidate.lastUsedAt &&
                       *candidate.lastUsedAt > best->lastUsedAt.value_or(platform::Timestamp{})) {
                // On a tie the later lastUsedAt wins, a missing one on the current best counting
                // as the default timestamp; otherwise the picture found first stays. A positive
                // tie means best is already set, so reading it above is valid.
                best = &candidate;
            }
        }
    }
    if (!best) co_return std::nullopt;
    // Returns a copy, since best points into the cache that this coroutine holds only until it
    // ends.
    co_return *best;
}
