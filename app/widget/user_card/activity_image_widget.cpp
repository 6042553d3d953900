/*
 * Shows one picture as a fixed square tile with rounded corners and an outline. The constructor
 * decides once whether a network loader is needed; absent, empty and in-app references leave
 * network_ null. The loader's callback only asks for a repaint, and paintEvent() works out afresh
 * through content() what to show.
 */
#include "app/widget/user_card/activity_image_widget.h"

#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/picture_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr qreal kActivityTileRadius = 16;
}  // namespace

ActivityImageWidget::ActivityImageWidget(std::optional<QString> image, qreal size, QWidget* parent)
    : QWidget(parent), image_(std::move(image)), size_(size) {
    // Rounded up so that a fractional size still fits: 47.2 gives a 48-pixel widget.
    const int side = int(std::ceil(size_));
    setFixedSize(side, side);
    if (image_ && !image_->isEmpty() && !PicturePainter::isInAppImage(*image_)) {
        network_ = new NetworkPicture([this] { update(); }, this);
        network_->follow(*image_);
    }
}

ActivityImageWidget::Content ActivityImageWidget::content() const {
    return PicturePainter::tileContent(!image_ || image_->isEmpty(), image_.value_or(QString()), network_);
}

void ActivityImageWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath rounded =
        PicturePainter::drawTile(painter, QRectF(1, 1, size_ - 2, size_ - 2), kActivityTileRadius, kTileFill, content(),
                                 image_.value_or(QString()), network_,
                                 {.placeholderGlyph = 28,
                                  .loadingSide = std::min<qreal>(80, size_),
                                  .brokenGlyph = std::max(1, int(size_ * 0.3)),
                                  .brokenColor = kBrokenIcon});
    // The pen is centred on a path one pixel inside the tile, so its outer edge meets the tile's
    // edge.
    painter.setPen(QPen(KitColors::kOnColour, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rounded);
}
