/*
 * Draws a round picture with an optional ring and an optional edit badge, all from options handed
 * over once at construction. The constructor settles the widget's size and creates a network
 * loader only when the picture reference needs one. The loader's callback does nothing but request
 * a repaint. Each paint then asks content() afresh what belongs on the disc, so loading, loaded
 * and failed pictures replace one another without any state kept here.
 */
#include "app/widget/user_card/avatar_image_widget_new.h"

#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/picture_painter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// With size 48 the badge covers 24 to 56 on both axes, so it sticks out of the disc by half this
// radius, which is the room the constructor adds to the widget.
constexpr qreal kAvatarEditBadgeRadius = 16;
}  // namespace

AvatarImageWidgetNew::AvatarImageWidgetNew(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    // Rounded up so that a fractional size is not cut off: 48.5 gives a widget 49 wide.
    const int side = int(std::ceil(options_.size));
    setFixedSize(options_.onEdit ? QSize(side + int(kAvatarEditBadgeRadius / 2), side + int(kAvatarEditBadgeRadius / 2))
                                 : QSize(side, side));
    setAccessibleName(options_.avatar ? options_.avatar->name : QString());
    const std::optional<QString> ref = reference();
    // Empty and built-in references need no loader, so network_ stays null for them and must be
    // tested before use.
    if (ref && !ref->isEmpty() && !PicturePainter::isBuiltInAvatarPicture(*ref)) {
        network_ = new NetworkPicture([this] { update(); }, this);
        network_->follow(*ref);
    }
    if (options_.onEdit) {
        setCursor(Qt::PointingHandCursor);
    }
}

bool AvatarImageWidgetNew::isCustomCloudImage(const std::optional<QString>& reference) {
    return PicturePainter::isCustomCloudImage(reference);
}

std::optional<QString> AvatarImageWidgetNew::reference() const {
    // The avatar's picture wins as soon as it is set, even to an empty string; content() then
    // shows the initials and options_.image is not consulted.
    if (options_.avatar && options_.avatar->img) return options_.avatar->img;
    return options_.image;
}

QString AvatarImageWidgetNew::initials() const { return options_.avatar ? options_.avatar->getInitials() : QString(); }

AvatarImageWidgetNew::Content AvatarImageWidgetNew::content() const {
    const std::optional<QString> ref = reference();
    if (!ref || ref->isEmpty()) return options_.avatar ? Content::initials : Content::placeholder;
    if (PicturePainter::isBuiltInAvatarPicture(*ref)) return Content::builtIn;
    // A missing loader counts as failed, which leads to the same fallback as a failed download.
    switch (network_ ? network_->state() : NetworkPicture::State::failed) {
    case NetworkPicture::State::loaded: return Content::network;
    case NetworkPicture::State::none:
    case NetworkPicture::State::loading: return Content::loading;
    case NetworkPicture::State::failed: break;
    }
    return options_.avatar ? Content::initials : Content::placeholder;
}

std::optional<QColor> AvatarImageWidgetNew::fillColor() const {
    if (isCustomCloudImage(reference())) return std::nullopt;
    if (options_.avatar && options_.avatar->bgColor.isValid()) return options_.avatar->bgColor;
    return options_.bgColor;
}

QSize AvatarImageWidgetNew::sizeHint() const { return size(); }

QRectF AvatarImageWidgetNew::editBadge() const {
    const qreal side = options_.size;
    return QRectF(side - kAvatarEditBadgeRadius * 1.5, side - kAvatarEditBadgeRadius * 1.5, kAvatarEditBadgeRadius * 2,
                  kAvatarEditBadgeRadius * 2);
}

void AvatarImageWidgetNew::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = options_.size;
    const QRectF disc(0, 0, side, side);
    painter.setPen(Qt::NoPen);
    // The surface colour goes down first, so that a translucent fill or picture has a defined
    // ground.
    painter.setBrush(KitColors::kSurface);
    painter.drawEllipse(disc);
    if (const auto fill = fillColor()) {
        painter.setBrush(*fill);
        painter.drawEllipse(disc);
    }

    // The clip holds for the content alone. Ring and badge come after restore(), because the badge
    // reaches beyond the disc.
    painter.save();
    QPainterPath circle;
    circle.addEllipse(disc);
    painter.setClipPath(circle);
    switch (content()) {
    case Content::initials: {
        QFont font = painter.font();
        font.setBold(true);
        // A third of the side, so 48 gives 16 pixels, and at least 1 because Qt refuses a pixel
        // size of zero.
        font.setPixelSize(std::max(1, int(side / 3)));
        painter.setFont(font);
        painter.setPen(KitColors::kOnColour);
        painter.drawText(disc, Qt::AlignCenter, initials());
        break;
    }
    case Content::placeholder:
        PicturePainter::drawGlyph(painter, disc, PicturePainter::kImageGlyph, 28, KitColors::kOnColour);
        break;
    // The reference has a value here, since content() answers builtIn only after checking it.
    case Content::builtIn: PicturePainter::drawBuiltIn(painter, disc, *reference()); break;
    case Content::loading: PicturePainter::drawLoading(painter, disc, std::min<qreal>(80, side)); break;
    case Content::network: PicturePainter::drawCover(painter, disc, network_->image()); break;
    }
    painter.restore();

    const qreal ring = options_.isSelected ? 2 : options_.borderWidth;
    if (ring > 0) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(options_.isSelected ? kSelectedRing : KitColors::kOnColour, ring));
        // A pen is centred on its path, so moving in by half the ring keeps the whole stroke
        // within the disc: a ring of 2 moves in by 1.
        painter.drawEllipse(disc.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    }

    if (options_.onEdit) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kEditBadge);
        painter.drawEllipse(editBadge());
        PicturePainter::drawGlyph(painter, editBadge(), PicturePainter::kEditGlyph, 20, KitColors::kOnColour);
    }
}

void AvatarImageWidgetNew::mouseReleaseEvent(QMouseEvent* event) {
    // The hit area is the badge's bounding square; other releases go on to the base class.
    if (options_.onEdit && event->button() == Qt::LeftButton && editBadge().contains(event->position())) {
        options_.onEdit();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
