/*
 * Paints a family member's map marker and packs the same marker into the description that the
 * desktop map takes. desktopMarker() stores a builder that makes the widget later, and both sides
 * take their size from the same helpers, so the description and the widget agree. The look is
 * fixed at construction: a child widget shows the picture, and paintEvent() adds the pill below it
 * only for a position that isn't recent.
 */
#include "app/ui/mobile_main/dashboard_screen/avatar_marker_widget.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/ui/mobile_main/dashboard_screen/location_card_parts.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/theme/location_colors.h"
#include "app/widget/user_card/avatar_image_widget_new.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

AvatarMarkerWidget::AvatarMarkerWidget(FamilyMapViewType type, bool recent, std::optional<Avatar> avatar,
                                       QDateTime time, QWidget* parent)
    : QWidget(parent), type_(type), recent_(recent), time_(std::move(time)) {
    setObjectName(u"tid_avatar_marker"_s);
    // An older FULL marker is 96 by 80, a recent one 44 by 44; rounding up keeps a fractional size
    // from being cut off.
    setFixedSize(int(std::ceil(markerWidth(type, recent))), int(std::ceil(markerHeight(type, recent))));
    const double size = avatarIconSize(type);
    picture_ = new AvatarImageWidgetNew(
        {.avatar = std::move(avatar), .size = size, .borderWidth = type == FamilyMapViewType::FULL ? 2.0 : 1.0}, this);
    picture_->setFixedSize(int(size), int(size));
    // Centred at the top edge: (96 - 44) / 2 = 26 for an older FULL marker, 0 for a recent one,
    // which is as wide as its picture.
    picture_->move(int((this->width() - size) / 2), 0);
    if (!recent) {
        // The effect sits on the picture alone, so the pill, painted by this widget, keeps its
        // full strength.
        auto* fade = new QGraphicsOpacityEffect(picture_);
        fade->setOpacity(kFadedOpacity);
        picture_->setGraphicsEffect(fade);
    }
}

DesktopMapMarker AvatarMarkerWidget::desktopMarker(FamilyMapViewType type, const Avatar& avatar,
                                                   const AvatarBreadcrumb& breadcrumb, bool recent,
                                                   std::function<void()> onTap) {
    const QDateTime time = TimestampExtensions::toDateTime(breadcrumb.lastRecordedAt);
    DesktopMapMarker marker;
    marker.id = avatar.id;
    marker.latitude = breadcrumb.lat;
    marker.longitude = breadcrumb.lon;
    marker.width = markerWidth(type, recent);
    marker.height = markerHeight(type, recent);
    marker.alignment = Qt::AlignCenter;
    marker.accessibleName = avatar.name;
    // Twelve digits matter: with the default six, 52.123456 would become 52.1235 and a move of a
    // few metres would leave this text unchanged.
    marker.look = QStringList{QString::number(breadcrumb.lat, 'g', 12), QString::number(breadcrumb.lon, 'g', 12),
                              recent ? u"1"_s : u"0"_s,
                              QString::number(breadcrumb.lastRecordedAt.millisecondsSinceEpoch()),
                              avatar.img.value_or(QString()), avatar.name}
                      .join(u'|');
    // Captures copies, because the builder can run after the references passed in here are gone.
    marker.child = [type, recent, avatar, time](QWidget* parent) {
        return new AvatarMarkerWidget(type, recent, avatar, time, parent);
    };
    marker.onTap = std::move(onTap);
    return marker;
}

QString AvatarMarkerWidget::timeText() const {
    return recent_ || !time_.isValid() ? QString() : TZDateTimeExtensions::toFriendlyTime(time_);
}

void AvatarMarkerWidget::paintEvent(QPaintEvent*) {
    if (recent_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool full = type_ == FamilyMapViewType::FULL;
    const int iconSize = full ? 16 : 14;
    const int textSize = full ? 12 : 10;
    const double top = avatarIconSize(type_) + 4;
    // For FULL the pill starts at 44 + 4 = 48 and is min(24, 80 - 48 - 1) = 24 high. The half
    // pixel at each side keeps the one-pixel outline inside the widget.
    const QRectF pill(0.5, top, width() - 1, std::min(24.0, height() - top - 1));
    painter.setPen(QPen(KitColors::withAlpha(KitColors::kShadow, 0.12), 1));
    painter.setBrush(KitColors::kSurface);
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);

    const QFont textFont = KitFonts::regular(textSize);
    const QFontMetrics metrics(textFont);
    const int room = int(pill.width()) - iconSize - 4;
    const QString text = metrics.elidedText(timeText(), Qt::ElideRight, std::max(0, room));
    // Icon, gap and text are centred as one block: with a 40-pixel text in FULL that is 16 + 2 +
    // 40 = 58, so x starts at 0.5 + (95 - 58) / 2 = 19.
    const double contentWidth = iconSize + 2 + metrics.horizontalAdvance(text);
    double x = pill.left() + (pill.width() - contentWidth) / 2;
    painter.setPen(KitColors::kStalePosition);
    painter.setFont(MaterialIcons::font(iconSize));
    painter.drawText(QRectF(x, pill.top(), iconSize, pill.height()), Qt::AlignCenter,
                     MaterialIcons::glyph(LocationCardParts::kClockGlyph));
    x += iconSize + 2;
    painter.setFont(textFont);
    painter.drawText(QRectF(x, pill.top(), pill.right() - x, pill.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}
