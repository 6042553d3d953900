/*
 * Draws a round map marker from a list of numbers. The list is fixed at construction and its size
 * alone picks the content: one number is drawn as text, two or more give the three-dot glyph, and
 * an empty list leaves the disc blank.
 */
#include "app/ui/mobile_main/dashboard_screen/map_stay_marker_widget.h"

#include "app/ui/mobile_main/dashboard_screen/location_card_parts.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/theme/location_colors.h"

#include <QPainter>

using namespace Qt::StringLiterals;

MapStayMarkerWidget::MapStayMarkerWidget(QList<int> numbers, QWidget* parent)
    : QWidget(parent), numbers_(std::move(numbers)) {
    setObjectName(u"tid_map_stay_marker"_s);
    setFixedSize(kSize, kSize);
}

QString MapStayMarkerWidget::label() const {
    if (numbers_.size() < 2) return numbers_.isEmpty() ? QString() : QString::number(numbers_.first());
    return u"⋮"_s;
}

void MapStayMarkerWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(KitColors::kMapStayRing, 4));
    painter.setBrush(KitColors::kSurface);
    // Half of the 4 px pen falls outside the outline, so the 2 px inset keeps the ring whole: an
    // 18 px ellipse paints out to exactly 22 px.
    painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    painter.setPen(KitColors::kMapStayRing);
    if (numbers_.size() < 2) {
        painter.setFont(KitFonts::bold(10));
        painter.drawText(rect(), Qt::AlignCenter, label());
        return;
    }
    painter.setFont(MaterialIcons::font(14));
    painter.drawText(rect(), Qt::AlignCenter, MaterialIcons::glyph(LocationCardParts::kMoreVertGlyph));
}
