#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>

#include <optional>

class RecordLog;

// A picture of the gallery, public ("image_gallery") or a family's own
// ("accounts/{id}/image_gallery"), tagged with the English word stems of the texts it
// fits. The document id is the picture's id; two pictures are equal by their file's address.
class ImageGalleryPicture {
public:
    struct Changes {
        std::optional<QString> id;
        std::optional<QString> url;
        std::optional<QStringList> stems;
        std::optional<platform::Timestamp> lastUsedAt;
    };

    QString id;
    QString url;
    QStringList stems;
    std::optional<platform::Timestamp> lastUsedAt;

    // The Error for a malformed document, for a reader that reports it itself.
    static platform::Expected<ImageGalleryPicture> read(const QString& id, const platform::ValueMap& data);
    // None for a malformed document, which is logged.
    static std::optional<ImageGalleryPicture> fromDocumentSnapshot(const QString& id, const platform::ValueMap& data,
                                                                   RecordLog& log);
    // url, stems, lastUsedAt; the id is the document's.
    platform::ValueMap forRequest() const;
    ImageGalleryPicture copyWith(const Changes& changes) const;

    // The natural order: most recently used first, never used last (two never used
    // pictures compare equal). Negative when this one comes first.
    int compareTo(const ImageGalleryPicture& other) const;

    // The same picture file is the same picture, whatever its id, stems or use.
    friend bool operator==(const ImageGalleryPicture& a, const ImageGalleryPicture& b) { return a.url == b.url; }
};

size_t qHash(const ImageGalleryPicture& picture, size_t seed = 0) noexcept;
