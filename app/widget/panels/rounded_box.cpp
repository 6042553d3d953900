#include "app/widget/panels/rounded_box.h"

#include <QPainter>

RoundedBox::RoundedBox(QWidget* parent, QColor fill, QColor border, qreal radius)
    : QFrame(parent), fill_(fill), border_(border), radius_(radius) {}

void RoundedBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool bordered = border_.isValid() && border_.alpha() > 0;
    painter.setPen(bordered ? QPen(border_, 1) : QPen(Qt::NoPen));
    painter.setBrush(fill_);
    // Half a pixel in, so that the 1-point line falls on whole pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}
