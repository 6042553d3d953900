#include "app/widget/user_card/activity_image_widget_new.h"

#include "app/widget/theme/kit_colors.h"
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
    return PicturePainter::tileContent(activityTileHasNoPicture(options_.imageUrl),
                                       options_.imageUrl.value_or(QString()), network_);
}

void ActivityImageWidgetNew::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = options_.noBorder ? 0 : 1;
    const QRectF tile = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const QPainterPath rounded =
        PicturePainter::drawTile(painter, tile, options_.radius, options_.backgroundColor.value_or(kDefaultFill),
                                 content(), options_.imageUrl.value_or(QString()), network_,
                                 {.placeholderGlyph = std::min(kPlaceholderIconSize, options_.size / 2),
                                  .loadingSide = std::min<qreal>(80, tile.width()),
                                  .brokenGlyph = std::max(1, int(options_.size * 0.3)),
                                  .brokenColor = KitColors::withAlpha(KitColors::kOnColour, 179 / 255.0)});
    if (options_.noBorder) return;
    painter.setPen(QPen(options_.isSelected ? kSelectedBorder : KitColors::kOnColour, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rounded);
}
