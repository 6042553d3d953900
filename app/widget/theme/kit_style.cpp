#include "app/widget/theme/kit_style.h"

#include "app/widget/theme/base_theme.h"
#include "app/widget/theme/kit_colors.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

using namespace Qt::StringLiterals;

KitStyle::KitStyle() : QProxyStyle(QStyleFactory::create(u"Fusion"_s)) {}

void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    if (element == PE_FrameFocusRect && option) {
        drawFocusRing(*painter, QRectF(option->rect), 4);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void KitStyle::polish(QPalette& palette) { palette = baseTheme().palette(); }

void KitStyle::drawFocusRing(QPainter& painter, const QRectF& rect, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(KitColors::kPrimary, kFocusRingWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal inset = kFocusRingWidth / 2.0;
    const QRectF ring = rect.adjusted(inset, inset, -inset, -inset);
    const qreal r = std::min({radius, ring.height() / 2, ring.width() / 2});
    painter.drawRoundedRect(ring, r, r);
    painter.restore();
}

void KitStyle::install() {
    const BaseTheme theme = baseTheme();
    QApplication::setStyle(new KitStyle);
    QApplication::setPalette(theme.palette());
    QApplication::setFont(theme.defaultFont());
}
