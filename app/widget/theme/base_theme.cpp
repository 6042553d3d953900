/*
 * Builds the light theme as a plain value and turns it into what stock Qt widgets understand, a
 * palette and a default font. baseTheme() fills the colour scheme first, then the font family,
 * then the text styles that use it. palette() and defaultFont() read the theme they are called on,
 * so a changed copy yields changed results.
 */
#include "app/widget/theme/base_theme.h"

#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

namespace {
// Sets only size and family; whatever else a TextStyle holds keeps its default.
TextStyle themeText(qreal size, const QString& family) {
    TextStyle style;
    style.fontSize = size;
    style.fontFamily = family;
    return style;
}
}  // namespace

BaseTheme baseTheme() {
    BaseTheme theme;
    auto& scheme = theme.colorScheme;
    scheme.primary = KitColors::kPrimary;
    scheme.onPrimary = Qt::white;
    scheme.secondary = KitColors::kSecondaryGreen;
    scheme.onSecondary = KitColors::kText;
    scheme.error = KitColors::kError;
    scheme.onError = Qt::white;
    scheme.surface = Qt::white;
    scheme.onSurface = KitColors::kText;
    scheme.surfaceTint = Qt::transparent;
    scheme.background = Qt::white;
    scheme.onBackground = KitColors::kSurfaceGrey;
    theme.primaryColor = KitColors::kPrimary;
    theme.fontFamily = KitFonts::kLight;

    // A reference to the theme's own field, so fontFamily must be assigned before the styles below
    // are made.
    const QString& base = theme.fontFamily;
    const QString& bold = KitFonts::kBold;
    auto& text = theme.textTheme;
    text.displayLarge = themeText(76, base);
    text.displayMedium = themeText(60, base);
    text.displaySmall = themeText(48, base);
    text.headlineMedium = themeText(34, bold);
    text.headlineSmall = themeText(24, bold);
    text.titleLarge = themeText(20, bold);
    text.titleMedium = themeText(16, base);
    text.titleSmall = themeText(14, bold);
    text.bodyLarge = themeText(16, base);
    text.bodyMedium = themeText(14, base);
    text.bodySmall = themeText(12, base);
    text.labelLarge = themeText(14, bold);
    text.labelSmall = themeText(10, base);
    return theme;
}

// Only part of the palette follows the scheme: window, text and highlight do, while borders, links
// and the greyed colours come straight from KitColors. A copy of the theme with another
// colorScheme therefore changes just the first group.
QPalette BaseTheme::palette() const {
    QPalette palette;
    const QColor text = colorScheme.onSurface;
    // Without a colour group, setColor writes the active, inactive and disabled groups alike.
    // These calls must come before the disabled ones at the end, or they would overwrite the
    // greyed colours.
    palette.setColor(QPalette::Window, colorScheme.background);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, colorScheme.surface);
    palette.setColor(QPalette::AlternateBase, KitColors::kSurfaceGrey);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, KitColors::kTextSecondary);
    palette.setColor(QPalette::Button, KitColors::kBorder);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, colorScheme.onPrimary);
    palette.setColor(QPalette::Highlight, colorScheme.primary);
    palette.setColor(QPalette::HighlightedText, colorScheme.onPrimary);
    palette.setColor(QPalette::Link, KitColors::kLink);
    palette.setColor(QPalette::LinkVisited, KitColors::kLink);
    palette.setColor(QPalette::ToolTipBase, text);
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::Light, Qt::white);
    palette.setColor(QPalette::Mid, KitColors::kBorder);
    palette.setColor(QPalette::Dark, KitColors::kTextSecondary);
    // Black at 60 of 255, about 24 % opaque.
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0, 60));
    // Disabled: the stock look of a greyed control.
    palette.setColor(QPalette::Disabled, QPalette::Button, KitColors::kDisabledGrey);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, KitColors::kTextSecondary);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, KitColors::kTextSecondary);
    palette.setColor(QPalette::Disabled, QPalette::Text, KitColors::kTextSecondary);
    return palette;
}

// The 14 repeats the size of bodyMedium in baseTheme(); change the two together.
QFont BaseTheme::defaultFont() const { return textTheme.bodyMedium.font(KitFonts::font(fontFamily, 14)); }
