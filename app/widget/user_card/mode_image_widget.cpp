#include "app/widget/user_card/mode_image_widget.h"

#include "app/constants/mode_icons.h"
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

std::optional<char16_t> ModeImageWidget::glyph() const {
    if (!options_.mode) return std::nullopt;
    return ModeIcons::glyphFor(options_.mode->icon);
}

void ModeImageWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(0, 0, options_.size, options_.size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawEllipse(disc);
    if (!options_.mode) return;
    // The stored code point is the other clients' numbering; the installed font draws it
    // with its own glyph.
    const auto shown = glyph();
    if (!shown) return;
    const qreal inset = options_.size / 4;
    PicturePainter::drawGlyph(painter, disc.adjusted(inset, inset, -inset, -inset), *shown, iconPixelSize(),
                              KitColors::kOnColour);
}
