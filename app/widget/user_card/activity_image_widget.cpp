#include "app/widget/user_card/activity_image_widget.h"

#include "app/widget/user_card/picture_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr qreal kActivityTileRadius = 16;
}  // namespace

ActivityImageWidget::ActivityImageWidget(std::optional<QString> image, qreal size, QWidget* parent)
    : QWidget(parent), image_(std::move(image)), size_(size) {
    const int side = int(std::ceil(size_));
    setFixedSize(side, side);
    if (image_ && !image_->isEmpty() && !PicturePainter::isInAppImage(*image_)) {
        network_ = new NetworkPicture([this] { update(); }, this);
        network_->follow(*image_);
    }
}

ActivityImageWidget::Content ActivityImageWidget::content() const {
    if (!image_ || image_->isEmpty()) return Content::placeholder;
    if (PicturePainter::isInAppImage(*image_)) return Content::builtIn;
    switch (network_ ? network_->state() : NetworkPicture::State::failed) {
    case NetworkPicture::State::loaded: return Content::network;
    case NetworkPicture::State::none:
    case NetworkPicture::State::loading: return Content::loading;
    case NetworkPicture::State::failed: break;
    }
    return Content::broken;
}

void ActivityImageWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(1, 1, size_ - 2, size_ - 2);
    QPainterPath rounded;
    rounded.addRoundedRect(tile, kActivityTileRadius, kActivityTileRadius);
    painter.fillPath(rounded, kTileFill);
    painter.save();
    painter.setClipPath(rounded);
    switch (content()) {
    case Content::placeholder:
        PicturePainter::drawGlyph(painter, tile, PicturePainter::kImageGlyph, 28, Qt::white);
        break;
    case Content::builtIn: PicturePainter::drawBuiltIn(painter, tile, image_->mid(8)); break;
    case Content::loading: PicturePainter::drawLoading(painter, tile, std::min<qreal>(80, size_)); break;
    case Content::network: PicturePainter::drawCover(painter, tile, network_->image()); break;
    case Content::broken:
        PicturePainter::drawGlyph(painter, tile, PicturePainter::kBrokenImageGlyph, std::max(1, int(size_ * 0.3)),
                                  kBrokenIcon);
        break;
    }
    painter.restore();
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rounded);
}
