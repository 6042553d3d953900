#pragma once

#include "app/model/image_gallery_picture.h"
#include "app/utils/async_lock.h"
#include "platform/core/subscription.h"
#include "platform/firestore/references.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class FirestoreProvider;
class LogService;

// The picture gallery: the public pictures the staff keep ("image_gallery") and each
// family's own ("accounts/{id}/image_gallery"), and the public picture that fits a
// name best by shared word stems. Loaded pictures are cached per collection with an
// index from stem to pictures; every successful write clears the caches. UI thread only.
class ImageGalleryService {
public:
    using PicturesCallback = std::function<void(const std::vector<ImageGalleryPicture>&)>;

    ImageGalleryService(FirestoreProvider& firestore, LogService& log);
    ~ImageGalleryService();

    platform::firestore::CollectionReference collection() const;
    // None (logged) for an id that does not name one account.
    std::optional<platform::firestore::CollectionReference> privateCollection(const QString& accountId) const;

    // Live lists; each list also replaces its collection's cache and stem index.
    [[nodiscard]] platform::Subscription stream(PicturesCallback onPictures);
    [[nodiscard]] platform::Subscription streamForAccount(const QString& accountId, PicturesCallback onPictures);

    // Writes started and not awaited; a failure is logged, a success clears the caches.
    void add(const ImageGalleryPicture& picture,
             std::optional<platform::firestore::CollectionReference> customCollection = std::nullopt);
    void update(const ImageGalleryPicture& picture);
    void remove(const QString& pictureId,
                std::optional<platform::firestore::CollectionReference> customCollection = std::nullopt);

    // The same on the public gallery, awaited: the write's own result (a failure is
    // also logged). A new picture gets a generated id.
    QCoro::Task<platform::Expected<void>> addAndWait(ImageGalleryPicture picture);
    QCoro::Task<platform::Expected<void>> updateAndWait(ImageGalleryPicture picture);
    QCoro::Task<platform::Expected<void>> removeAndWait(QString pictureId);

    // The public picture sharing the most stems with `stems`; among equals the one used
    // last. None for no stems, no match or a gallery that cannot be read.
    QCoro::Task<std::optional<ImageGalleryPicture>> findBestMatch(QStringList stems);

    // One-off reads of the public gallery started so far.
    int galleryLoads() const { return galleryLoads_; }

private:
    // A collection's pictures and, per stem, the positions of the pictures tagged with it.
    struct Cache {
        std::vector<ImageGalleryPicture> pictures;
        QHash<QString, std::vector<int>> stemIndex;
    };
    using Key = std::optional<QString>;  // none: the public gallery

    void updateCache(const Key& key, std::vector<ImageGalleryPicture> pictures);
    void invalidateAllCaches() { caches_.clear(); }
    void startWrite(QCoro::Task<platform::Expected<void>> write, const QString& methodName);
    QCoro::Task<platform::Expected<void>> finishWrite(QCoro::Task<platform::Expected<void>> write, QString methodName);
    QCoro::Task<void> ensureLoaded();
    [[nodiscard]] platform::Subscription listen(const platform::firestore::CollectionReference& pictures, Key key,
                                                const QString& trackerName, PicturesCallback onPictures);

    FirestoreProvider& firestore_;
    LogService& log_;
    std::map<Key, std::shared_ptr<const Cache>> caches_;
    bool loading_ = false;
    AsyncLock loadLock_;
    int galleryLoads_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
