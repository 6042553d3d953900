/*
 * Puts the picture built into the program at a fixed path in a storage bucket, unless something is
 * stored there already.
 */
#include "server/seed/demo_media.h"

#include "platform/storage/storage.h"

#include <QFile>

using namespace Qt::StringLiterals;

platform::Expected<bool> server::publishDemoMedia(platform::Storage& storage, const QString& bucket) {
    const QString path = QString::fromUtf16(kDemoAnimationPath);
    // Presence alone counts: a changed picture under the same path is not uploaded again.
    if (storage.metadataNow(bucket, path)) return false;
    QFile shipped(u":/seed/demo_animation.gif"_s);
    if (!shipped.open(QIODevice::ReadOnly))
        return platform::Error{u"not-found"_s, u"The demo picture is not built into the program"_s};
    const auto stored =
        storage.putNow(bucket, path, shipped.readAll(), platform::UploadMetadata{u"image/gif"_s, {}}, {});
    if (!stored) return stored.error();
    return true;
}
