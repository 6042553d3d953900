/*
 * Grabs the bound widget and encodes the picture as PNG in memory; a null picture or a failed
 * encoding also gives none.
 */
#include "app/automation/screenshot_controller.h"

#include <QBuffer>
#include <QPixmap>

std::optional<QByteArray> ScreenshotController::capturePng() const {
    if (!boundary_ || boundary_->size().isEmpty()) return std::nullopt;
    const QPixmap picture = boundary_->grab();
    if (picture.isNull()) return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) return std::nullopt;
    return png;
}
