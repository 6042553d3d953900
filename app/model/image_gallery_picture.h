#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>

#include <optional>

class RecordLog;

// A picture of the gallery, public ("image_gallery") or a family's own
// ("accounts/{id}/image_gallery"), tagged with the English word stems of the texts it
// fits. The document id is the picture's id.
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

    friend bool operator==(const ImageGalleryPicture&, const ImageGalleryPicture&) = default;
};
