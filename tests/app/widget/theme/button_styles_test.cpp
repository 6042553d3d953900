/*
 * Checks the colours, fonts and corner radii of the shared button styles, and that stock Qt
 * widgets take on the same look. The named styles run through one table: a row holds a pointer to
 * an accessor and the colours expected from it, and the parameterised test calls the accessor and
 * compares. Derived styles are compared with the style they come from, so the two have to change
 * together. The theme tests install the kit's style first, because they read application-wide
 * state; the last one renders real buttons and samples their pixels.
 */
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/base_theme.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/theme/kit_style.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct NamedButtonStyleCase {
    const char* name;
    // A pointer to the accessor, so building the table makes no style; the accessor is called when
    // the test runs.
    const ButtonStyle& (*style)();
    std::optional<QColor> background;
    // Without a value the style must leave its disabled fill unset; the check is not skipped.
    std::optional<QColor> disabledBackground;
    QColor label;
};

// Colours as 8-bit ARGB, as the designs give them; absent stays absent.
std::optional<QRgb> styleArgb(const std::optional<QColor>& color) {
    // QColor's own comparison also looks at the colour spec and at 16-bit channels, so rgba()
    // brings both sides to 8 bits. An unset colour stays unequal to any set one, even a fully
    // transparent one.
    return color ? std::optional<QRgb>(color->rgba()) : std::nullopt;
}

class NamedButtonStyleTest : public testing::TestWithParam<NamedButtonStyleCase> {};

TEST_P(NamedButtonStyleTest, ColoursFollowTheRole) {
    const auto& c = GetParam();
    const ButtonStyle& style = c.style();
    EXPECT_EQ(&style, &c.style()) << "a named style is made once and shared";
    EXPECT_EQ(styleArgb(style.first.background), styleArgb(c.background));
    EXPECT_EQ(styleArgb(style.first.disabledBackground), styleArgb(c.disabledBackground));
    EXPECT_EQ(style.last.color, c.label);
    EXPECT_EQ(style.last.fontFamily, KitFonts::kBold);
}

using KitColors::argb;
const QColor kStyleWhite = argb(0xFFFFFFFF);

// The first byte is the alpha: 0x66 is 102 of 255, or 40 %, and 0xB3 is 179, about 70 %. The names
// become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    ButtonStyles, NamedButtonStyleTest,
    testing::Values(
        NamedButtonStyleCase{"primary", &ButtonStyles::PRIMARY, argb(0xFF0A78C5), argb(0xFF99D1F7), kStyleWhite},
        NamedButtonStyleCase{"primary_default", &ButtonStyles::PRIMARY_DEFAULT, argb(0xFF0070BA), argb(0x660070BA),
                             kStyleWhite},
        NamedButtonStyleCase{"primary_outlined", &ButtonStyles::PRIMARY_OUTLINED, kStyleWhite, argb(0xFFD1D1D1),
                             argb(0xFF0A78C5)},
        NamedButtonStyleCase{"secondary", &ButtonStyles::SECONDARY, argb(0xFFE5E7EB), argb(0xB3E5E7EB),
                             argb(0xFF1F2A37)},
        // A disabled pink, warning or staff button takes the stock disabled look.
        NamedButtonStyleCase{"pink", &ButtonStyles::PINK, argb(0xFFD81B5A), std::nullopt, kStyleWhite},
        NamedButtonStyleCase{"warning", &ButtonStyles::WARNING, argb(0xFFB45309), std::nullopt, kStyleWhite},
        NamedButtonStyleCase{"super_admin", &ButtonStyles::SUPER_ADMIN, argb(0xFFF0B314), std::nullopt,
                             argb(0xFF1F2A37)},
        // Retrying keeps its gold even when disabled.
        NamedButtonStyleCase{"tertiary", &ButtonStyles::TERTIARY, argb(0xFFF0B314), argb(0xFFF0B314), argb(0xFF1F2A37)},
        NamedButtonStyleCase{"danger", &ButtonStyles::DANGER, argb(0xFFD42208), argb(0x66D42208), kStyleWhite},
        NamedButtonStyleCase{"warning_white", &ButtonStyles::WARNING_WHITE, kStyleWhite, argb(0xFFD1D1D1),
                             argb(0xFFB45309)},
        NamedButtonStyleCase{"system_error", &ButtonStyles::SYSTEM_ERROR, argb(0xFFE1012E), argb(0x66E1012E),
                             kStyleWhite},
        NamedButtonStyleCase{"primary_green", &ButtonStyles::PRIMARY_GREEN, argb(0xFF91C000), argb(0x6691C000),
                             argb(0xFF1F2A37)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ButtonStyles, CustomOutlinedIsNewEachCallAndTakesItsColourEverywhere) {
    const QColor teal = argb(0xFF008080);
    const ButtonStyle a = ButtonStyles::CUSTOM_OUTLINED(teal);
    const ButtonStyle b = ButtonStyles::CUSTOM_OUTLINED(teal);
    EXPECT_EQ(a, b);
    EXPECT_NE(&a, &b);
    EXPECT_EQ(a.first.border, teal);
    EXPECT_EQ(a.first.borderWidth, 1);
    EXPECT_EQ(a.first.foreground, teal);
    EXPECT_EQ(a.last.color, teal);
    EXPECT_EQ(a.last.fontSize, 14);
}

// Equality with the source style is paired with fixed values, so a mistake made in both styles
// alike still fails.
TEST(ButtonStyles, DerivedStylesCopyOnlyWhatDiffers) {
    const ButtonStyle& blackText = ButtonStyles::PRIMARY_WHITE_BLACK_TEXT();
    EXPECT_EQ(blackText.first, ButtonStyles::PRIMARY_WHITE_ERROR().first);
    EXPECT_EQ(blackText.first.background, kStyleWhite);
    EXPECT_EQ(blackText.first.border, argb(0xFFF3F4F6));
    EXPECT_EQ(blackText.last.fontSize, 14);
    EXPECT_EQ(blackText.last.color, argb(0xFF1F2A37));
    EXPECT_EQ(ButtonStyles::PRIMARY_WHITE_ERROR().last.fontSize, 16);

    EXPECT_EQ(ButtonStyles::PRIMARY_ICON_BUTTON().first.cornerRadius, 5);
    EXPECT_EQ(ButtonStyles::PRIMARY_ICON_BUTTON().first.background, ButtonStyles::PRIMARY().first.background);
    EXPECT_EQ(ButtonStyles::PRIMARY_ICON_CIRCLE_BUTTON().first.cornerRadius, 100);
    EXPECT_EQ(ButtonStyles::PRIMARY().first.cornerRadius, 100);
    // Deriving a variant leaves the shared style as it was.
    const ButtonStyle variant = ButtonStyles::PRIMARY().copyWith({.first = ButtonStyles::DANGER().first});
    // PRIMARY() hands out one shared object. A copyWith that wrote into it would give later
    // primary buttons the danger fill, so the original is read again after the copy.
    EXPECT_EQ(variant.first.background, argb(0xFFD42208));
    EXPECT_EQ(ButtonStyles::PRIMARY().first.background, argb(0xFF0A78C5));
}

TEST(BaseTheme, StockWidgetsDrawWithTheThemePaletteAndFusion) {
    KitStyle::install();
    const BaseTheme theme = baseTheme();
    EXPECT_EQ(theme.colorScheme.primary, argb(0xFF0070BA));
    EXPECT_EQ(theme.textTheme.headlineMedium.fontSize, 34);
    EXPECT_EQ(theme.textTheme.headlineMedium.fontFamily, KitFonts::kBold);
    EXPECT_EQ(theme.textTheme.bodyMedium.fontFamily, KitFonts::kLight);
    // pixelSize() is -1 for a font sized in points, so 14 also shows that the size is set in
    // pixels.
    EXPECT_EQ(theme.textTheme.bodyMedium.font().pixelSize(), 14);
    EXPECT_EQ(theme.textTheme.bodyMedium.font().weight(), QFont::Light);
    EXPECT_TRUE(qobject_cast<KitStyle*>(QApplication::style()));
    QPushButton button;
    EXPECT_EQ(button.palette().color(QPalette::Highlight), argb(0xFF0070BA));
    EXPECT_EQ(button.palette().color(QPalette::Link), argb(0xFF0268AD));
}

// A stock push button beside the kit's own reads as one of them: the default button is
// the primary pill, any other the secondary one, with the corners left unpainted.
TEST(BaseTheme, StockPushButtonsDrawAsTheKitsPills) {
    KitStyle::install();
    struct Case {
        bool isDefault;
        const ButtonStyle& style;
    };
    for (const Case& c : {Case{true, ButtonStyles::PRIMARY()}, Case{false, ButtonStyles::SECONDARY()}}) {
        QPushButton button(u"Apply"_s);
        button.setDefault(c.isDefault);
        button.resize(120, 40);
        // The format keeps alpha, and the fill is needed because a new QImage holds undefined
        // pixels.
        QImage image(button.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Leaving out DrawWindowBackground keeps the window's own background from filling the
        // corners.
        button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Beside the label, inside the pill.
        EXPECT_EQ(image.pixelColor(8 + button.height() / 2, 6), *c.style.first.background) << c.isDefault;
        // With a radius of 20, half the height, the corner's circle is centred on (20, 20). This
        // point is about 27 pixels from there, so it lies outside the pill.
        EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0) << c.isDefault;
        EXPECT_GE(button.sizeHint().height(), 34);
    }
}

}  // namespace
