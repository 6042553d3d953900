#include "app/widget/user_card/activity_image_widget_new.h"

#include "app/widget/user_card/picture_painter.h"

#include <QPainter>
#include <QPainterPath>

namespace {
// A reference with only blanks names no picture.
bool activityTileHasNoPicture(const std::optional<QString>& reference) {
    return !reference || reference->trimmed().isEmpty();
}
}  // namespace

ActivityImageWidgetNew::ActivityImageWidgetNew(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setFixedSize(options_.size, options_.size);
    if (!activityTileHasNoPicture(options_.imageUrl) && !PicturePainter::isInAppImage(*options_.imageUrl)) {
        network_ = new NetworkPicture([this] { update(); }, this);
        network_->follow(options_.imageUrl->trimmed());
    }
}

ActivityImageWidgetNew::Content ActivityImageWidgetNew::content() const {
    if (activityTileHasNoPicture(options_.imageUrl)) return Content::placeholder;
    if (PicturePainter::isInAppImage(*options_.imageUrl)) return Content::builtIn;
    switch (network_ ? network_->state() : NetworkPicture::State::failed) {
    case NetworkPicture::State::loaded: return Content::network;
    case NetworkPicture::State::none:
    case NetworkPicture::State::loading: return Content::loading;
    case NetworkPicture::State::failed: break;
    }
    return Content::broken;
}

void ActivityImageWidgetNew::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = options_.noBorder ? 0 : 1;
    const QRectF tile = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath rounded;
    rounded.addRoundedRect(tile, options_.radius, options_.radius);
    painter.fillPath(rounded, options_.backgroundColor.value_or(kDefaultFill));
    painter.save();
    painter.setClipPath(rounded);
    switch (content()) {
    case Content::placeholder:
        PicturePainter::drawGlyph(painter, tile, PicturePainter::kImageGlyph,
                                  std::min(kPlaceholderIconSize, options_.size / 2), Qt::white);
        break;
    case Content::builtIn: PicturePainter::drawBuiltIn(painter, tile, options_.imageUrl->mid(8)); break;
    case Content::loading: PicturePainter::drawLoading(painter, tile, std::min<qreal>(80, tile.width())); break;
    case Content::network: PicturePainter::drawCover(painter, tile, network_->image()); break;
    case Content::broken:
        PicturePainter::drawGlyph(painter, tile, PicturePainter::kBrokenImageGlyph,
                                  std::max(1, int(options_.size * 0.3)), QColor::fromRgba(0xB3FFFFFF));
        break;
    }
    painter.restore();
    if (options_.noBorder) return;
    painter.setPen(QPen(options_.isSelected ? kSelectedBorder : QColor(Qt::white), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rounded);
}
