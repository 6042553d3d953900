/*
 * Lays a transparent child over a widget and paints a single slanted line on it, using an event
 * filter to keep the two the same size.
 */
#include "app/widget/diagonal_cross_painter.h"

#include <QEvent>
#include <QPainter>

DiagonalCrossPainter::DiagonalCrossPainter(const QColor& color, qreal strokeWidth, QWidget* over)
    : QWidget(over), color_(color), strokeWidth_(strokeWidth) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(over->rect());
    over->installEventFilter(this);
    raise();
}

QLineF DiagonalCrossPainter::stroke() const {
    const qreal w = width();
    const qreal h = height();
    // The ends are `h` apart both ways, which makes the 45 degrees: 200 × 100 gives (150, 0) to
    // (50, 100).
    return {QPointF(w / 2 + h / 2, 0), QPointF(w / 2 - h / 2, h)};
}

bool DiagonalCrossPainter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
}

void DiagonalCrossPainter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color_, strokeWidth_));
    painter.drawLine(stroke());
}
