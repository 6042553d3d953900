/*
 * Lays out one member as a card with the picture at the left, name and role in the middle and an
 * arrow at the right. The constructor does all the work: it builds the children, makes them let
 * the mouse through, and then turns the whole card into one tappable surface that calls onTap.
 * That order matters, since the mouse setting reaches only children that exist by then. The card
 * paints its own background and border beneath them.
 */
#include "app/widget/user_card/avatar_selector_row_widget.h"

#include "app/enum/user_type.h"
#include "app/utils/enum_support.h"
#include "app/utils/loc_key.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/ui_extension.h"
#include "app/widget/user_card/avatar_image_widget_new.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Shared by the painted card and its hover effect, so that both have the same corners.
constexpr qreal kAvatarRowRadius = 24;

class AvatarRowArrowBox : public QWidget {
public:
    // A side of 36 with corners of 18 makes the outline a circle.
    explicit AvatarRowArrowBox(QWidget* parent) : QWidget(parent) { setFixedSize(36, 36); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AvatarSelectorRowWidget::kArrowBorder, 1));
        painter.setBrush(Qt::NoBrush);
        // Half a pixel inwards puts the one-pixel pen on pixel centres, which keeps the line crisp
        // and inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        painter.setFont(MaterialIcons::font(18));
        painter.setPen(KitColors::kIconDark);
        painter.drawText(rect(), Qt::AlignCenter, MaterialIcons::glyph(0xe5e1));  // arrow_forward_ios
    }
};

QLabel* avatarRowLabel(const QString& text, const QString& objectName, int pixelSize, bool bold, const QColor& color,
                       QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Names are free text: with the format fixed, one that contains markup is shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(objectName);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}
}  // namespace

AvatarSelectorRowWidget::AvatarSelectorRowWidget(const QString& id, const Avatar& avatar, std::function<void()> onTap,
                                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(id);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    layout->addWidget(new AvatarImageWidgetNew({.avatar = avatar, .size = 48}, this));

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(
        avatarRowLabel(avatar.name, u"user_selector_name_"_s + avatar.name, 18, true, KitColors::kText, this));
    // The "someone else" row is a member named like that text: it has no role.
    if (avatar.name != locText(u"page_splash"_s, u"other"_s)) {
        role_ = avatarRowLabel(UserTypeExt::title(avatar.userType),
                               u"user_selector_type_"_s + avatar.name + u'_' + enumToString(avatar.userType), 14, false,
                               KitColors::withAlpha(KitColors::kTextLabel, 179 / 255.0), this);
        column->addWidget(role_);
    }
    // Takes up the spare height below, so the texts stay together at the top of the column.
    column->addStretch();
    layout->addLayout(column, 1);
    layout->addWidget(new AvatarRowArrowBox(this));
    // The search goes through all levels, so the picture, the labels and the arrow pass their
    // clicks to the card. A child added after this line would keep the mouse for itself.
    for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    UIExtension::wrapInkWell(this, std::move(onTap),
                             {.borderRadius = kAvatarRowRadius,
                              .hoverColor = KitColors::withAlpha(KitColors::kPrimary, 0.1),
                              .accessibleName = avatar.name});
}

void AvatarSelectorRowWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kBorder, 1));
    painter.setBrush(KitColors::kSurface);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kAvatarRowRadius, kAvatarRowRadius);
}
