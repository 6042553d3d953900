/*
 * Draws a pill-shaped button by hand: fill and border, a hover tint, the count badge, the label
 * and the focus ring, in that order. sizeHint() and paintEvent() share the chip constants and must
 * add up the same parts, since the widget is fixed to the hint at construction. Selection is a
 * flag in the options that changes colours only; a click just calls onTap and leaves the flag to
 * the caller.
 */
#include "app/widget/buttons/numbered_outlined_button_new.h"

#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/theme/kit_style.h"

#include <QPainter>

namespace {
constexpr int kChipPaddingX = 8;
constexpr int kChipPaddingY = 6;
constexpr int kChipBadge = 20;
constexpr int kChipGap = 4;
}  // namespace

NumberedOutlinedButtonNew::NumberedOutlinedButtonNew(Options options, QWidget* parent)
    : QAbstractButton(parent), options_(std::move(options)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint when the pointer enters or leaves, which the underMouse() tint relies on.
    setAttribute(Qt::WA_Hover);
    setCheckable(false);
    setText(options_.label);
    setAccessibleName(options_.count ? options_.label + u' ' + QString::number(*options_.count) : options_.label);
    // The font must be set before sizeHint() measures the label with it.
    setFont(KitFonts::bold(16));
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (options_.onTap) options_.onTap();
    });
}

QSize NumberedOutlinedButtonNew::sizeHint() const {
    const QFontMetrics metrics(font());
    int width = 2 * kChipPaddingX + metrics.horizontalAdvance(options_.label);
    // A 50 wide label gives 16 + 50 + 24 = 90 with a badge and 16 + 50 + 8 = 74 without, where the
    // gap pads both ends of the label.
    if (options_.count)
        width += kChipBadge + kChipGap;
    else
        width += 2 * kChipGap;
    return {width, std::max(kChipBadge, metrics.height()) + 2 * kChipPaddingY};
}

void NumberedOutlinedButtonNew::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    QColor fill = options_.selected ? KitColors::withAlpha(options_.accent, 0.1) : KitColors::kSurface;
    painter.setPen(QPen(options_.selected ? options_.accent : KitColors::kBorder, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
    const QColor text = options_.textColor.value_or(KitColors::kText);
    if (underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(options_.hoverColor.value_or(KitColors::withAlpha(text, 0.1)));
        painter.drawRoundedRect(box, radius, radius);
    }
    int x = kChipPaddingX;
    if (options_.count) {
        const QRectF badge(x, (height() - kChipBadge) / 2.0, kChipBadge, kChipBadge);
        painter.setPen(Qt::NoPen);
        painter.setBrush(options_.accent);
        painter.drawRoundedRect(badge, 6, 6);
        painter.setFont(KitFonts::bold(12));
        painter.setPen(KitColors::kOnColour);
        painter.drawText(badge, Qt::AlignCenter, QString::number(*options_.count));
        // The label starts at 32 after a badge, at 12 without.
        x += kChipBadge + kChipGap;
    } else {
        x += kChipGap;
    }
    painter.setFont(font());
    painter.setPen(text);
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, options_.label);
    if (hasFocus()) KitStyle::drawFocusRing(painter, QRectF(rect()), radius);
}
