/*
 * Layers the kit's look over a Fusion base style: pill-shaped push buttons, one focus ring and the
 * theme's palette. Painting a whole button goes to the base style, which calls back through the
 * proxy for the bevel and then the label, and those two steps are where the pill is drawn. Buttons
 * that are not pills and all other elements fall through to Fusion, apart from the stock focus
 * rectangle, which drawPrimitive replaces.
 */
#include "app/widget/theme/kit_style.h"

#include "app/widget/theme/base_theme.h"
#include "app/widget/theme/button_styles.h"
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
    // Without an option there is no rectangle to draw in, so that case goes to the base style.
    if (element == PE_FrameFocusRect && option) {
        drawFocusRing(*painter, QRectF(option->rect), 4);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

namespace {
const ButtonStyle& pushButtonStyle(const QStyleOptionButton& button) {
    return button.features.testFlag(QStyleOptionButton::DefaultButton) ? ButtonStyles::PRIMARY()
                                                                       : ButtonStyles::SECONDARY();
}

// Flat and check buttons (tool-like) keep Fusion's look; only plain push buttons are pills.
bool isPill(const QStyleOptionButton& button) {
    // drawControl and sizeFromContents share this test, so a change here affects both painting and
    // size.
    return !button.features.testFlag(QStyleOptionButton::Flat) && !(button.state & QStyle::State_On) &&
           !button.features.testFlag(QStyleOptionButton::HasMenu);
}
}  // namespace

void KitStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (button && isPill(*button) && element == CE_PushButton) {
        // The stock ring is a rounded rectangle; a pill gets a pill-shaped one.
        QStyleOptionButton unfocused(*button);
        // With the flag left on, the base style would also request PE_FrameFocusRect, and
        // drawPrimitive would add a second ring with corners of 4.
        unfocused.state &= ~State_HasFocus;
        QProxyStyle::drawControl(element, &unfocused, painter, widget);
        if (button->state & State_HasFocus) drawFocusRing(*painter, QRectF(button->rect), button->rect.height() / 2.0);
        return;
    }
    // The base style's CE_PushButton sends these two parts back here one after the other, so each
    // must paint only its own share.
    if (button && isPill(*button) && (element == CE_PushButtonBevel || element == CE_PushButtonLabel)) {
        const ButtonStyle& style = pushButtonStyle(*button);
        const bool enabled = button->state & State_Enabled;
        if (element == CE_PushButtonBevel) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            QColor fill = enabled ? style.first.background.value_or(KitColors::kBorder)
                                  : style.first.disabledBackground.value_or(KitColors::kBorder);
            // Sunken is tested before hover because a button pressed with the mouse is usually
            // under the pointer too; a disabled one shows neither tint.
            if (enabled && (button->state & State_Sunken))
                fill = fill.darker(110);
            else if (enabled && (button->state & State_MouseOver))
                fill = fill.lighter(105);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            // A button 34 high leaves a fill 32 high with radius 16, so both ends are half
            // circles.
            const QRectF rect = QRectF(button->rect).adjusted(1, 1, -1, -1);
            const qreal radius = rect.height() / 2;
            painter->drawRoundedRect(rect, radius, radius);
            painter->restore();
            return;
        }
        // The option is const, so the text colour goes into a copy that the base style then draws
        // from.
        QStyleOptionButton label(*button);
        label.palette.setColor(QPalette::ButtonText, style.last.color.value_or(KitColors::kText));
        painter->save();
        // The style's font is laid over the painter's current one; save and restore keep it from
        // leaking into later drawing.
        painter->setFont(style.last.font(painter->font()));
        QProxyStyle::drawControl(element, &label, painter, widget);
        painter->restore();
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

QSize KitStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                 const QWidget* widget) const {
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    // The same limits apply to every pill: 60 by 24 becomes 76 by 34, while a height already above
    // 34 is kept.
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        type == CT_PushButton && button && isPill(*button))
        // Room for the rounded ends and the kit's bold label.
        result = QSize(result.width() + 16, std::max(result.height(), 34));
    return result;
}

void KitStyle::polish(QPalette& palette) { palette = baseTheme().palette(); }

void KitStyle::drawFocusRing(QPainter& painter, const QRectF& rect, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(KitColors::kPrimary, kFocusRingWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so moving the path in by half the width keeps the whole stroke
    // inside the rectangle.
    const qreal inset = kFocusRingWidth / 2.0;
    const QRectF ring = rect.adjusted(inset, inset, -inset, -inset);
    // Limits the corners to what the inset ring can hold: a 40 by 20 rectangle asked for radius 10
    // gets a 38 by 18 ring with radius 9.
    const qreal r = std::min({radius, ring.height() / 2, ring.width() / 2});
    painter.drawRoundedRect(ring, r, r);
    painter.restore();
}

void KitStyle::install() {
    const BaseTheme theme = baseTheme();
    // The application takes ownership of the style, so nothing here deletes it.
    QApplication::setStyle(new KitStyle);
    QApplication::setPalette(theme.palette());
    QApplication::setFont(theme.defaultFont());
}
