/*
 * Converts gallery pictures to and from their stored maps and orders them by last use. One field
 * table drives reading, writing and copying. The read method carries a failure in its result, and
 * fromDocumentSnapshot builds on it by logging that failure and returning none.
 */
#include "app/model/image_gallery_picture.h"

#include "app/model/record_log.h"
#include "app/model/record_table.h"

#include <QHash>

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::ValueMap;

namespace {

// The id has no reader and is marked for copying only, because it comes from the caller and not
// from the data.
constexpr auto kImageGalleryPictureFields = std::to_array({
    RECORD_FIELD(ImageGalleryPicture, url, read::required<QString>),
    RECORD_FIELD(ImageGalleryPicture, stems, read::textListOrEmpty),
    RECORD_FIELD(ImageGalleryPicture, lastUsedAt, read::optional<platform::Timestamp>),
    field<ImageGalleryPicture, &ImageGalleryPicture::id, nullptr, &ImageGalleryPicture::Changes::id>(u"id",
                                                                                                     FieldUse::Copy),
});

}  // namespace

platform::Expected<ImageGalleryPicture> ImageGalleryPicture::read(const QString& id, const ValueMap& data) {
    return guarded([&] {
        ImageGalleryPicture picture;
        picture.id = id;
        readFields(picture, data, kImageGalleryPictureFields);
        return picture;
    });
}

std::optional<ImageGalleryPicture> ImageGalleryPicture::fromDocumentSnapshot(const QString& id, const ValueMap& data,
                                                                             RecordLog& log) {
    auto picture = read(id, data);
    if (picture) return std::move(*picture);
    log.readFailure(u"ImageGalleryPicture"_s, u"ImageGalleryPicture "_s + id + u": "_s + picture.error().message);
    return std::nullopt;
}

ValueMap ImageGalleryPicture::forRequest() const { return writeFields(*this, kImageGalleryPictureFields); }

ImageGalleryPicture ImageGalleryPicture::copyWith(const Changes& changes) const {
    return copyFields(*this, changes, kImageGalleryPictureFields);
}

// With A used at 10, B at 20 and C never, the order is B, A, C. A result of 0 means the same last
// use, not the same picture: operator== compares the url.
int ImageGalleryPicture::compareTo(const ImageGalleryPicture& other) const {
    if (!lastUsedAt) return other.lastUsedAt ? 1 : 0;
    if (!other.lastUsedAt) return -1;
    if (*lastUsedAt == *other.lastUsedAt) return 0;
    return *other.lastUsedAt < *lastUsedAt ? -1 : 1;
}

// Hashes the url alone because operator== compares it alone; pictures that are equal must have
// equal hashes to be found in a QSet or QHash.
size_t qHash(const ImageGalleryPicture& picture, size_t seed) noexcept { return qHash(picture.url, seed); }
