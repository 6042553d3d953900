/*
 * Builds the named button looks from a few helpers: raised() makes the button half, buttonLabel()
 * the text half, and filled() joins them. Each named look is a function-local static, made once at
 * the first call and returned by reference for the rest of the run. Some looks start from a copy
 * of another, so a change to PRIMARY or PRIMARY_WHITE_ERROR also reaches the looks derived from
 * it. Such references must never form a circle, as a static may not be read while it is still
 * being initialised.
 */
#include "app/widget/theme/button_styles.h"

#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

using namespace Qt::StringLiterals;

namespace {
using KitColors::argb;
using KitColors::withAlpha;

// Initialised at load, like the KitColors constants, while the looks are made on demand; so no
// look should be read from another file's static initialiser, where these colours may not be set
// yet.
const QColor kButtonWhite = argb(0xFFFFFFFF);

TextStyle buttonLabel(const QColor& color, qreal size = 14) {
    TextStyle label;
    label.color = color;
    label.fontSize = size;
    label.fontFamily = KitFonts::kBold;
    return label;
}

// The common raised look: flat, pill-shaped, no padding, shrink-wrapped, no border.
ElevatedButtonStyle raised(std::optional<QColor> background, std::optional<QColor> disabled,
                           std::optional<QColor> foreground = std::nullopt) {
    ElevatedButtonStyle style;
    style.background = background;
    style.disabledBackground = disabled;
    style.foreground = foreground;
    // Zero margins, which is not the same as leaving padding absent: absent means the stock
    // padding.
    style.padding = QMargins();
    return style;
}

// With `disabled` absent, the disabled ground is left to the stock look. The foreground stays
// absent as well, so `label` colours the text only.
ButtonStyle filled(const QColor& background, std::optional<QColor> disabled, const QColor& label = kButtonWhite) {
    return ButtonStyle(raised(background, disabled), buttonLabel(label));
}
}  // namespace

// Shows only the ground and the radius, for example "ElevatedButtonStyle{background: #ff0a78c5,
// cornerRadius: 100}" for PRIMARY. Styles that differ elsewhere print alike, so compare them with
// == and not by this text.
QString ElevatedButtonStyle::toString() const {
    return u"ElevatedButtonStyle{background: "_s + (background ? background->name(QColor::HexArgb) : u"null"_s) +
           u", cornerRadius: "_s + QString::number(cornerRadius) + u'}';
}

bool operator==(const ButtonStyle& a, const ButtonStyle& b) { return a.first == b.first && a.last == b.last; }

const ButtonStyle& ButtonStyles::PRIMARY() {
    // The disabled colour is opaque, so unlike the withAlpha() shades it looks the same on any
    // ground.
    static const ButtonStyle style = filled(KitColors::kPrimaryLight, argb(0xFF99D1F7));
    return style;
}

const ButtonStyle& ButtonStyles::PRIMARY_DEFAULT() {
    // An opacity of 0.4 is an alpha of 102 of 255, so the disabled ground is #660070ba and lets
    // what lies behind show through.
    static const ButtonStyle style = filled(KitColors::kPrimary, withAlpha(KitColors::kPrimary, 0.4));
    return style;
}

// One colour serves the border, the label and the foreground, on white. Only the ground has a
// disabled variant, so the style keeps its coloured border when disabled.
ButtonStyle ButtonStyles::CUSTOM_OUTLINED(const QColor& color) {
    ElevatedButtonStyle button = raised(kButtonWhite, KitColors::kDisabledGrey, color);
    button.border = color;
    button.borderWidth = 1;
    return ButtonStyle(button, buttonLabel(color));
}

const ButtonStyle& ButtonStyles::PRIMARY_OUTLINED() {
    static const ButtonStyle style = CUSTOM_OUTLINED(KitColors::kPrimaryLight);
    return style;
}

const ButtonStyle& ButtonStyles::PRIMARY_WHITE() {
    static const ButtonStyle style = filled(kButtonWhite, KitColors::kDisabledGrey, KitColors::kPrimary);
    return style;
}

const ButtonStyle& ButtonStyles::PRIMARY_WHITE_OUTLINED() {
    static const ButtonStyle style = [] {
        // Transparent is given as a colour on purpose: an absent background would bring the stock
        // one from the palette.
        ElevatedButtonStyle button = raised(QColor(Qt::transparent), KitColors::kDisabledGrey, QColor(Qt::transparent));
        button.border = KitColors::kSurfaceGrey;
        button.borderWidth = 1;
        return ButtonStyle(button, buttonLabel(kButtonWhite));
    }();
    return style;
}

const ButtonStyle& ButtonStyles::PRIMARY_WHITE_ERROR() {
    static const ButtonStyle style = [] {
        ElevatedButtonStyle button;  // keeps the stock padding and tap target
        button.background = kButtonWhite;
        // Same as the enabled ground, so the fill does not show that the button is disabled.
        button.disabledBackground = kButtonWhite;
        button.foreground = kButtonWhite;
        button.border = KitColors::kSurfaceGrey;
        button.borderWidth = 1;
        button.shrinkWrap = false;
        return ButtonStyle(button, buttonLabel(KitColors::kSystemError, 16));
    }();
    return style;
}

const ButtonStyle& ButtonStyles::PRIMARY_WHITE_BLACK_TEXT() {
    // The button half is that of PRIMARY_WHITE_ERROR, with its border and stock padding, but the
    // label comes from PRIMARY, so its size is 14 and not 16.
    static const ButtonStyle style(PRIMARY_WHITE_ERROR().first, PRIMARY().last.copyWith({.color = KitColors::kText}));
    return style;
}

const ButtonStyle& ButtonStyles::PRIMARY_GREEN() {
    // Dark text: white does not read on lime.
    static const ButtonStyle style(raised(KitColors::kLime, withAlpha(KitColors::kLime, 0.4)),
                                   PRIMARY().last.copyWith({.color = KitColors::kText}));
    return style;
}

const ButtonStyle& ButtonStyles::PRIMARY_ICON_BUTTON() {
    static const ButtonStyle style = [] {
        // A copy, so the changes below leave the shared PRIMARY untouched.
        ElevatedButtonStyle button = PRIMARY().first;
        button.cornerRadius = 5;
        // PRIMARY already has zero padding and shrink-wrapping; repeating both keeps the icon look
        // as it is should PRIMARY change.
        button.padding = QMargins();
        button.shrinkWrap = true;
        return ButtonStyle(button, PRIMARY().last);
    }();
    return style;
}

const ButtonStyle& ButtonStyles::PRIMARY_ICON_CIRCLE_BUTTON() {
    static const ButtonStyle style = [] {
        ElevatedButtonStyle button = PRIMARY_ICON_BUTTON().first;
        // Back from 5 to the pill radius, which on a square button gives a circle.
        button.cornerRadius = 100;
        return ButtonStyle(button, PRIMARY().last);
    }();
    return style;
}

const ButtonStyle& ButtonStyles::SECONDARY() {
    static const ButtonStyle style(raised(KitColors::kBorder, withAlpha(KitColors::kBorder, 0.7), KitColors::kText),
                                   buttonLabel(KitColors::kText));
    return style;
}

const ButtonStyle& ButtonStyles::TERTIARY() {
    static const ButtonStyle style = [] {
        // Not from the common look: the stock elevation, padding and tap target.
        ElevatedButtonStyle button;
        button.background = KitColors::kGold;
        button.disabledBackground = KitColors::kGold;
        // The only look here with its own press colour; the others leave it absent.
        button.pressedOverlay = withAlpha(KitColors::kLink, 0.1);
        button.shrinkWrap = false;
        // Dark text: white does not read on gold.
        TextStyle label = buttonLabel(KitColors::kText, 16);
        label.letterSpacing = 0.23;
        return ButtonStyle(button, label);
    }();
    return style;
}

const ButtonStyle& ButtonStyles::PINK() {
    // No disabled colour is given, so the stock one applies, as in WARNING and SUPER_ADMIN.
    static const ButtonStyle style = filled(KitColors::kPink, std::nullopt);
    return style;
}

const ButtonStyle& ButtonStyles::WARNING() {
    static const ButtonStyle style = filled(KitColors::kOrange, std::nullopt);
    return style;
}

const ButtonStyle& ButtonStyles::WARNING_OUTLINED() {
    static const ButtonStyle style = CUSTOM_OUTLINED(KitColors::kOrange);
    return style;
}

const ButtonStyle& ButtonStyles::WARNING_WHITE() {
    static const ButtonStyle style = filled(kButtonWhite, KitColors::kDisabledGrey, KitColors::kOrange);
    return style;
}

const ButtonStyle& ButtonStyles::DANGER() {
    static const ButtonStyle style = filled(KitColors::kRed, withAlpha(KitColors::kRed, 0.4));
    return style;
}

const ButtonStyle& ButtonStyles::DANGER_OUTLINED() {
    static const ButtonStyle style = CUSTOM_OUTLINED(KitColors::kRed);
    return style;
}

const ButtonStyle& ButtonStyles::GREEN() {
    static const ButtonStyle style = filled(KitColors::kGreen, withAlpha(KitColors::kGreen, 0.4));
    return style;
}

const ButtonStyle& ButtonStyles::GREEN_OUTLINED() {
    static const ButtonStyle style = CUSTOM_OUTLINED(KitColors::kGreen);
    return style;
}

const ButtonStyle& ButtonStyles::SYSTEM_ERROR() {
    static const ButtonStyle style = filled(KitColors::kSystemError, withAlpha(KitColors::kSystemError, 0.4));
    return style;
}

const ButtonStyle& ButtonStyles::SUPER_ADMIN() {
    // The label colour is passed to replace the default white, which is why the absent disabled
    // colour has to be written out before it.
    static const ButtonStyle style = filled(KitColors::kGold, std::nullopt, KitColors::kText);
    return style;
}
