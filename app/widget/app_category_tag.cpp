/*
 * Draws a pill holding a platform's logo, if it has one, and a count. `sizeHint` and `paintEvent`
 * lay out the same row from the same constants and the same bold font, so a change to one needs
 * the same change in the other. Both ask `osGlyph` whether the logo takes up room.
 */
#include "app/widget/app_category_tag.h"

#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/picture_painter.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kAppCategoryTagSideInset = 9.87;
constexpr int kAppCategoryTagVerticalInset = 4;
constexpr int kAppCategoryTagLogo = 16;
constexpr int kAppCategoryTagGap = 8;
constexpr int kAppCategoryTagFont = 16;

}  // namespace

AppCategoryTag::AppCategoryTag(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setObjectName(u"tid_app_category_tag_"_s + toString(options_.platform));
    setAccessibleName(PlatformEnumExt::title(options_.platform) + u": "_s + QString::number(options_.count));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A platform that falls to the default gets no glyph, and the number then starts right at the side
// inset.
std::optional<char16_t> AppCategoryTag::osGlyph(PlatformEnum platform) {
    switch (platform) {
    case PlatformEnum::ANDROID: return char16_t(0xe859);  // android
    case PlatformEnum::IOS: return char16_t(0xe325);      // phone_iphone
    case PlatformEnum::MACOS: return char16_t(0xe320);    // laptop_mac
    case PlatformEnum::WINDOWS: return char16_t(0xe30c);  // desktop_windows
    default: return std::nullopt;
    }
}

QColor AppCategoryTag::contentColor() const { return options_.color.value_or(KitColors::kOnColour); }

// An explicit background wins; otherwise the content colour is thinned to a tenth. With neither
// there is no value, and `paintEvent` skips the pill.
std::optional<QColor> AppCategoryTag::fillColor() const {
    if (options_.bgColor) return options_.bgColor;
    if (options_.color) return KitColors::withAlpha(*options_.color, 0.1);
    return std::nullopt;
}

QSize AppCategoryTag::sizeHint() const {
    const QFontMetrics metrics(KitFonts::bold(kAppCategoryTagFont));
    const int number = metrics.horizontalAdvance(QString::number(options_.count));
    const int logo = osGlyph(options_.platform) ? kAppCategoryTagLogo + kAppCategoryTagGap : 0;
    const int height = std::max(metrics.height(), kAppCategoryTagLogo) + 2 * kAppCategoryTagVerticalInset;
    // The insets add up to 19.74 and are rounded up to 20 so the number is not clipped. With a
    // logo (16 + 8) and a number 18 wide, the hint is 62 wide; a font height of 20 gives 28 high.
    return {int(std::ceil(2 * kAppCategoryTagSideInset)) + logo + number, height};
}

void AppCategoryTag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect());
    if (const auto fill = fillColor()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*fill);
        // Half the height gives fully round ends, 14 for a pill 28 high; the cap of 100 matters
        // only above a height of 200.
        const qreal radius = std::min<qreal>(100, pill.height() / 2);
        painter.drawRoundedRect(pill, radius, radius);
    }
    qreal x = kAppCategoryTagSideInset;
    if (const auto glyph = osGlyph(options_.platform)) {
        const QRectF logo(x, (height() - kAppCategoryTagLogo) / 2.0, kAppCategoryTagLogo, kAppCategoryTagLogo);
        PicturePainter::drawGlyph(painter, logo, *glyph, kAppCategoryTagLogo, contentColor());
        // Moves the number past the logo and its gap, from 9.87 to 33.87.
        x += kAppCategoryTagLogo + kAppCategoryTagGap;
    }
    painter.setFont(KitFonts::bold(kAppCategoryTagFont));
    painter.setPen(contentColor());
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::number(options_.count));
}
