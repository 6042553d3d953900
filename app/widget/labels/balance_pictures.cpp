/*
 * Gives each balance currency its picture, colour and name. Tokens and gems reuse the symbols of
 * the reward strip and money is drawn from an icon font glyph, all at the same pixel ratio; a tint
 * then recolours whichever picture was chosen.
 */
#include "app/widget/labels/balance_pictures.h"

#include "app/widget/labels/activity_rewards.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"

#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kBalancePiggyGlyph = 0xe2eb;  // savings
constexpr qreal kBalancePictureRatio = 2;

// The glyph is text, so the font size sets its height and the pen its colour.
QPixmap balancePiggy(int side) {
    QPixmap pixmap(QSize(side, side) * kBalancePictureRatio);
    pixmap.setDevicePixelRatio(kBalancePictureRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(MaterialIcons::font(side));
    painter.setPen(KitColors::kBalanceMoney);
    painter.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, MaterialIcons::glyph(kBalancePiggyGlyph));
    return pixmap;
}

}  // namespace

QPixmap BalancePictures::picture(BalanceCurrency currency, int side, std::optional<QColor> tint) {
    QPixmap pixmap;
    switch (currency) {
    case BalanceCurrency::tokens: pixmap = ActivityRewards::tokenIcon(side, kBalancePictureRatio); break;
    case BalanceCurrency::gems: pixmap = ActivityRewards::gemIcon(side, kBalancePictureRatio); break;
    case BalanceCurrency::money: pixmap = balancePiggy(side); break;
    }
    if (tint) {
        // The picture's shape in one colour.
        QPainter painter(&pixmap);
        // SourceIn keeps the picture's own transparency and replaces its colour, so the fill
        // covers only the drawn shape. Details inside it, such as the coin's star, merge into the
        // one colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(0, 0, side, side), *tint);
    }
    return pixmap;
}

QLabel* BalancePictures::pictureLabel(BalanceCurrency currency, int side, QWidget* parent, std::optional<QColor> tint) {
    auto* label = ActivityRewards::symbolLabel(picture(currency, side, tint));
    // symbolLabel makes the label without a parent; with a parent given here, that widget owns it,
    // otherwise the caller does.
    label->setParent(parent);
    return label;
}

QColor BalancePictures::colour(BalanceCurrency currency) {
    switch (currency) {
    case BalanceCurrency::tokens: return KitColors::kBalanceTokens;
    case BalanceCurrency::gems: return KitColors::kBalanceGems;
    case BalanceCurrency::money: return KitColors::kBalanceMoney;
    }
    // Values outside the enum fall back to tokens, as in name().
    return KitColors::kBalanceTokens;
}

// Fixed words that do not change with the language.
QString BalancePictures::name(BalanceCurrency currency) {
    switch (currency) {
    case BalanceCurrency::tokens: return u"tokens"_s;
    case BalanceCurrency::gems: return u"gems"_s;
    case BalanceCurrency::money: return u"money"_s;
    }
    return u"tokens"_s;
}
