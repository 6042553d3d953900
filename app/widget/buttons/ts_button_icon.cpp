/*
 * Draws a small square icon button by hand on top of QAbstractButton, which supplies the press,
 * key and focus handling. The options are kept for the widget's life: the click handler and each
 * paint read from them.
 */
#include "app/widget/buttons/ts_button_icon.h"

#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_style.h"

#include <QPainter>

TsButtonIcon::TsButtonIcon(Options options, QWidget* parent) : QAbstractButton(parent), options_(std::move(options)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(options_.size, options_.size);
    setToolTip(options_.tooltip);
    setAccessibleName(options_.tooltip);
    // Without a callback the button is disabled.
    setEnabled(bool(options_.onTap));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (options_.onTap) options_.onTap();
    });
}

void TsButtonIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the 1-pixel border centred on this edge is not cut off:
    // side 24 gives 0.5 to 23.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(options_.color, 1));
    painter.setBrush(KitColors::kSurface);
    painter.drawRoundedRect(box, 3, 3);
    painter.setFont(MaterialIcons::font(qRound(options_.size * 0.7)));
    painter.setPen(options_.color);
    painter.drawText(rect(), Qt::AlignCenter, MaterialIcons::glyph(options_.glyph));
    if (hasFocus()) KitStyle::drawFocusRing(painter, QRectF(rect()), 3);
}
