#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The application's tables of picture and video extensions and of content types by
// extension (the upload operations come with the picture editor).
class ImageUploadUtils {
public:
    static const QStringList& extImages();
    static const QStringList& extVideos();
    // Extension → content type, in a fixed order; there is no entry for "jpg".
    static const QList<QPair<QString, QString>>& extContentTypes();
};
