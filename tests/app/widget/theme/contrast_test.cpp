#include "app/widget/fields/input_field.h"
#include "app/widget/theme/base_theme.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/support/contrast_ratio.h"

#include <QPalette>

#include <vector>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using testing_support::contrastRatio;

TEST(ContrastRatio, MatchesTheKnownValues) {
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    // The order does not matter; a translucent text is mixed with what lies below.
    EXPECT_NEAR(contrastRatio(Qt::white, QColor(0x76, 0x76, 0x76)), 4.54, 0.01);
    EXPECT_NEAR(contrastRatio(QColor(0, 0, 0, 0), Qt::white), 1.0, 1e-9);
}

// A text colour and the background it is drawn on, over an opaque page (for a
// translucent background).
struct ContrastPair {
    const char* name;
    QColor text;
    QColor background;
    QColor page = Qt::white;
};

ContrastPair paletteContrast(const char* name, QPalette::ColorRole text, QPalette::ColorRole background) {
    const QPalette palette = baseTheme().palette();
    return {name, palette.color(QPalette::Active, text), palette.color(QPalette::Active, background)};
}

// A button's label on its fill (an outlined one's on white).
ContrastPair buttonContrast(const char* name, const ButtonStyle& style) {
    return {name, *style.last.color, style.first.background.value_or(Qt::white)};
}

// The text and background colours the kit draws together.
std::vector<ContrastPair> kitTextPairs() {
    const BaseTheme::ColorScheme scheme = baseTheme().colorScheme;
    // What an onboarding pill lays over the gradient: white at 40 of 255.
    const QColor pillFill(255, 255, 255, 40);
    return {
        // The stock widgets' palette.
        paletteContrast("Text", QPalette::Text, QPalette::Base),
        paletteContrast("WindowText", QPalette::WindowText, QPalette::Window),
        paletteContrast("Placeholder", QPalette::PlaceholderText, QPalette::Base),
        paletteContrast("Link", QPalette::Link, QPalette::Base),
        paletteContrast("ButtonText", QPalette::ButtonText, QPalette::Button),
        paletteContrast("Selection", QPalette::HighlightedText, QPalette::Highlight),
        paletteContrast("ToolTip", QPalette::ToolTipText, QPalette::ToolTipBase),
        // The colour scheme's pairs.
        {"OnPrimary", scheme.onPrimary, scheme.primary},
        {"OnSecondary", scheme.onSecondary, scheme.secondary},
        {"OnError", scheme.onError, scheme.error},
        {"OnSurface", scheme.onSurface, scheme.surface},
        {"ErrorOnSurface", scheme.error, scheme.surface},
        // Text colours on white.
        {"SecondaryText", KitColors::kTextSecondary, Qt::white},
        {"PrimaryText", KitColors::kPrimary, Qt::white},
        {"SystemErrorText", KitColors::kSystemError, Qt::white},
        // The buttons.
        buttonContrast("PrimaryButton", ButtonStyles::PRIMARY()),
        buttonContrast("PrimaryDefaultButton", ButtonStyles::PRIMARY_DEFAULT()),
        buttonContrast("PrimaryOutlinedButton", ButtonStyles::PRIMARY_OUTLINED()),
        buttonContrast("PrimaryWhiteButton", ButtonStyles::PRIMARY_WHITE()),
        buttonContrast("PrimaryWhiteErrorButton", ButtonStyles::PRIMARY_WHITE_ERROR()),
        buttonContrast("PrimaryWhiteBlackTextButton", ButtonStyles::PRIMARY_WHITE_BLACK_TEXT()),
        buttonContrast("PrimaryGreenButton", ButtonStyles::PRIMARY_GREEN()),
        buttonContrast("SecondaryButton", ButtonStyles::SECONDARY()),
        buttonContrast("TertiaryButton", ButtonStyles::TERTIARY()),
        buttonContrast("PinkButton", ButtonStyles::PINK()),
        buttonContrast("WarningButton", ButtonStyles::WARNING()),
        buttonContrast("WarningOutlinedButton", ButtonStyles::WARNING_OUTLINED()),
        buttonContrast("WarningWhiteButton", ButtonStyles::WARNING_WHITE()),
        buttonContrast("DangerButton", ButtonStyles::DANGER()),
        buttonContrast("DangerOutlinedButton", ButtonStyles::DANGER_OUTLINED()),
        buttonContrast("GreenButton", ButtonStyles::GREEN()),
        buttonContrast("GreenOutlinedButton", ButtonStyles::GREEN_OUTLINED()),
        buttonContrast("SystemErrorButton", ButtonStyles::SYSTEM_ERROR()),
        buttonContrast("SuperAdminButton", ButtonStyles::SUPER_ADMIN()),
        // The input field: its text, label, hint and error on its white fill and page.
        {"FieldText", InputField::kTextColor, Qt::white},
        {"FieldLabel", InputField::kLabelColor, Qt::white},
        {"FieldHint", InputField::kPlaceholderColor, Qt::white},
        {"FieldError", InputField::kErrorRed, Qt::white},
        // The start screens: white text, its quieter form and a pill's text at both ends
        // of the gradient; an error hint on its plate; the sign-up failure's box.
        {"WhiteOnGradientTop", Qt::white, KitColors::kStartGradientTop},
        {"WhiteOnGradientBottom", Qt::white, KitColors::kStartGradientBottom},
        {"QuietTextOnGradientTop", KitColors::kOnStartGradientQuiet, KitColors::kStartGradientTop},
        {"QuietTextOnGradientBottom", KitColors::kOnStartGradientQuiet, KitColors::kStartGradientBottom},
        {"PillOnGradientTop", Qt::white, pillFill, KitColors::kStartGradientTop},
        {"PillOnGradientBottom", Qt::white, pillFill, KitColors::kStartGradientBottom},
        {"FieldErrorOnItsPlate", InputField::kErrorRed, KitColors::kStartErrorPlate},
        {"SignUpFailure", Qt::white, KitColors::kRed},
    };
}

// Every text the kit draws can be read: at least 4.5:1 against what lies behind it.
TEST(TextContrast, EveryPairReachesFourAndAHalfToOne) {
    for (const ContrastPair& pair : kitTextPairs())
        EXPECT_GE(contrastRatio(pair.text, pair.background, pair.page), 4.5)
            << pair.name << ": " << pair.text.name(QColor::HexArgb).toStdString() << " on "
            << pair.background.name(QColor::HexArgb).toStdString() << " over "
            << pair.page.name(QColor::HexArgb).toStdString();
}

}  // namespace
