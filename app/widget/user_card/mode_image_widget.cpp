#include "app/widget/user_card/mode_image_widget.h"

#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/picture_painter.h"

#include <QPainter>

#include <cmath>

ModeImageWidget::ModeImageWidget(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    const int side = int(std::ceil(options_.size));
    setFixedSize(side, side);
    setAccessibleName(options_.mode ? options_.mode->displayName() : QString());
}

QColor ModeImageWidget::fillColor() const {
    if (options_.color) return *options_.color;
    return options_.mode ? options_.mode->bgColor : QColor(Qt::transparent);
}

void ModeImageWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(0, 0, options_.size, options_.size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawEllipse(disc);
    if (!options_.mode) return;
    const qreal inset = options_.size / 4;
    PicturePainter::drawGlyph(painter, disc.adjusted(inset, inset, -inset, -inset), char16_t(options_.mode->icon),
                              iconPixelSize(), KitColors::kOnColour);
}
