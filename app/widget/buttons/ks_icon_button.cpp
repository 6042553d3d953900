/*
 * Paints and runs a square button that shows one glyph font character, with a circle behind or
 * around it by variant. Clicks from mouse, Space or Enter arrive through the clicked signal at
 * press(), which shows the tool tip if asked and then runs the action. The options decide at
 * construction whether the button is enabled and how large it is.
 */
#include "app/widget/buttons/ks_icon_button.h"

#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_style.h"

#include <QKeyEvent>
#include <QPainter>
#include <QToolTip>

KsIconButton::KsIconButton(Options options, QWidget* parent) : QAbstractButton(parent), options_(std::move(options)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // With neither an action nor a tool tip to show, a press could do nothing, so the button is
    // disabled.
    setEnabled(options_.onPressed || showsTooltipOnTap());
    setToolTip(options_.tooltip);
    setAccessibleName(options_.tooltip);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, &KsIconButton::press);
}

QSize KsIconButton::sizeHint() const {
    // Padding counts on both sides: the default 24 icon with padding 8 gives 40 by 40.
    const int side = options_.iconSize + 2 * options_.padding;
    return {side, side};
}

void KsIconButton::press() {
    if (showsTooltipOnTap()) {
        QToolTip::showText(mapToGlobal(rect().bottomLeft()), options_.tooltip, this);
        Q_EMIT tooltipShown();
    }
    if (options_.onPressed) options_.onPressed();
}

void KsIconButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void KsIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = isEnabled() ? options_.color.value_or(palette().color(QPalette::ButtonText))
                                     : palette().color(QPalette::Disabled, QPalette::ButtonText);
    // Half a pixel inwards keeps the 1 wide outline whole inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor glyphColor = color;
    if (options_.variant == Variant::filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(box);
        // The disc already has the button's colour; a glyph in that colour would vanish.
        glyphColor = KitColors::kOnColour;
    } else if (options_.variant == Variant::outlined) {
        painter.setPen(QPen(KitColors::kBorder, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(box);
    }
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::withAlpha(color, 0.12));
        painter.drawEllipse(box);
    }
    painter.setFont(MaterialIcons::font(options_.iconSize));
    painter.setPen(glyphColor);
    painter.drawText(rect(), Qt::AlignCenter, MaterialIcons::glyph(options_.glyph));
    if (hasFocus()) KitStyle::drawFocusRing(painter, QRectF(rect()), width() / 2.0);
}
