/*
 * Recognises pictures and videos by searching a text for the extensions that ImageUploadUtils
 * lists.
 */
#include "app/services/images_string.h"

#include "app/services/image_upload_utils.h"

namespace {
bool imagesStringHasExtension(const QString& text, const QStringList& extensions) {
    // Lower-casing once before the loop lets "A.PNG" match the listed "png".
    const QString lower = text.toLower();
    for (const QString& extension : extensions)
        if (lower.contains(u'.' + extension)) return true;
    return false;
}
}  // namespace

bool ImagesString::isImageExtension(const QString& text) {
    return imagesStringHasExtension(text, ImageUploadUtils::extImages());
}

bool ImagesString::isVideExtension(const QString& text) {
    return imagesStringHasExtension(text, ImageUploadUtils::extVideos());
}
