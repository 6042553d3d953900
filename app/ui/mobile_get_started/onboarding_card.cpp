/*
 * Both classes paint their own background as an antialiased rounded rectangle and leave the
 * corners outside it unpainted.
 */
#include "app/ui/mobile_get_started/onboarding_card.h"

#include "app/widget/theme/kit_colors.h"

#include <QPainter>

void OnboardingCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(KitColors::kBorder, 1));
    painter.setBrush(KitColors::kSurface);
    // A line one pixel wide is centred on its path, so the half-pixel inset keeps the outline
    // sharp and inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

OnboardingRoundedPanel::OnboardingRoundedPanel(QColor color, qreal radius, QWidget* parent)
    : QWidget(parent), color_(color), radius_(radius) {}

void OnboardingRoundedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawRoundedRect(rect(), radius_, radius_);
}
