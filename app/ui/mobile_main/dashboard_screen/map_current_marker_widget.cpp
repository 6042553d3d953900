/*
 * Draws the marker of a position: an avatar picture framed by a pin glyph and, when the position
 * is not recent, a label with a clock and the time above it. The recent flag sets the widget's
 * fixed size on construction, and the pin's box is measured from that size. The picture is placed
 * once from this box while the glyph is painted from it each time, which keeps the two aligned. As
 * a child widget, the picture appears on top of the glyph.
 */
#include "app/ui/mobile_main/dashboard_screen/map_current_marker_widget.h"

#include "app/extensions/date_time_extensions.h"
#include "app/ui/mobile_main/dashboard_screen/location_card_parts.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/theme/location_colors.h"
#include "app/widget/user_card/avatar_image_widget_new.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

MapCurrentMarkerWidget::MapCurrentMarkerWidget(std::optional<Avatar> avatar, bool recent, QDateTime lastRecorded,
                                               QWidget* parent)
    : QWidget(parent), recent_(recent), lastRecorded_(std::move(lastRecorded)) {
    setObjectName(u"tid_map_current_marker"_s);
    // Rounded up so that a fractional size is not cut off. This must precede pinBox(), which reads
    // the widget's width and height.
    setFixedSize(int(std::ceil(markerWidth(recent))), int(std::ceil(markerHeight(recent))));
    picture_ = new AvatarImageWidgetNew({.avatar = std::move(avatar), .size = kPictureSize, .borderWidth = 0}, this);
    picture_->setFixedSize(int(kPictureSize), int(kPictureSize));
    const QRectF pin = pinBox();
    picture_->move(int(std::lround(pin.left() + kPictureInset)), int(std::lround(pin.top() + kPictureInset)));
}

QString MapCurrentMarkerWidget::timeText() const {
    // Without a valid time the text is empty, and a marker that is not recent then shows the clock
    // alone.
    return recent_ || !lastRecorded_.isValid() ? QString() : TZDateTimeExtensions::toFriendlyTime(lastRecorded_);
}

QRectF MapCurrentMarkerWidget::pinBox() const {
    // The pin stands at the bottom centre; the label takes the room above it.
    return {(width() - kPinWidth) / 2, height() - kPinHeight, kPinWidth, kPinHeight};
}

void MapCurrentMarkerWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pin = pinBox();
    // The pin glyph is 75 high, 15.625 left of and 6.25 above the box's corner, so its
    // head frames the picture.
    painter.setPen(KitColors::kMapPin);
    painter.setFont(MaterialIcons::font(75));
    painter.drawText(QRectF(pin.left() - 15.625, pin.top() - 6.25, 75, 75), Qt::AlignCenter,
                     MaterialIcons::glyph(LocationCardParts::kPinGlyph));
    if (recent_) return;

    const QFont font = KitFonts::bold(11);
    const QFontMetrics metrics(font);
    // Leaves a gap above the pin. With the pin's top at 28 the height is 24, the label spans 0.5
    // to 23.5 and its shadow, one pixel lower, ends at 24.5.
    const double labelHeight = pin.top() - 4;
    const QRectF label(0.5, 0.5, width() - 1, labelHeight - 1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(KitColors::withAlpha(KitColors::kShadow, 0.12));
    painter.drawRoundedRect(label.translated(0, 1), 6, 6);
    painter.setBrush(KitColors::kSurface);
    painter.drawRoundedRect(label, 6, 6);
    const int iconSize = 13;
    const QString text =
        metrics.elidedText(timeText(), Qt::ElideRight, std::max(0, int(label.width()) - iconSize - 10));
    const double contentWidth = iconSize + 2 + metrics.horizontalAdvance(text);
    // Centres icon and text as one block: a text of 30 makes 45 in all, so in that label of 79 it
    // starts at 0.5 + 17 = 17.5.
    double x = label.left() + (label.width() - contentWidth) / 2;
    painter.setPen(KitColors::kStalePosition);
    painter.setFont(MaterialIcons::font(iconSize));
    painter.drawText(QRectF(x, label.top(), iconSize, label.height()), Qt::AlignCenter,
                     MaterialIcons::glyph(LocationCardParts::kClockGlyph));
    x += iconSize + 2;
    painter.setFont(font);
    painter.drawText(QRectF(x, label.top(), label.right() - x, label.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}
