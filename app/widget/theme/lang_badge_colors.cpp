/*
 * Maps each language to a fixed badge fill and picks a dark or light text colour from that fill's
 * brightness.
 */
#include "app/widget/theme/lang_badge_colors.h"

#include "app/widget/theme/kit_colors.h"

QColor LangBadgeColors::of(LangEnum language) {
    switch (language) {
    case LangEnum::EN: return KitColors::argb(0xFF008CEA);
    case LangEnum::UK: return KitColors::argb(0xFFE91C63);
    case LangEnum::ES: return KitColors::argb(0xFFFE64A3);
    case LangEnum::PT: return KitColors::argb(0xFF19B24A);
    case LangEnum::DE: return KitColors::argb(0xFF212537);
    case LangEnum::FR: return KitColors::argb(0xFFF58F00);
    case LangEnum::FI: return KitColors::argb(0xFFB76FF7);
    case LangEnum::JA: return KitColors::argb(0xFFE0B400);
    }
    // Reached only by a value with no case above; keeping it outside the switch lets compilers
    // warn about an unhandled enumerator.
    return KitColors::kPrimary;
}

QColor LangBadgeColors::textOn(LangEnum language) {
    const QColor fill = of(language);
    // Relative luminance by the usual weights: above the middle, dark text reads better.
    const double luminance = 0.2126 * fill.redF() + 0.7152 * fill.greenF() + 0.0722 * fill.blueF();
    // 0xFFE0B400 comes to about 0.69 and takes kText; 0xFF212537 comes to about 0.15 and takes
    // kOnColour.
    return luminance > 0.45 ? KitColors::kText : KitColors::kOnColour;
}
