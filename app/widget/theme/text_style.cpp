/*
 * Resolves a partly filled text style into a concrete QFont, and makes altered copies of a style
 * without touching the original.
 */
#include "app/widget/theme/text_style.h"

#include "app/widget/theme/kit_fonts.h"

#include <cmath>

using namespace Qt::StringLiterals;

// An absent change keeps the old value, so a field can be replaced but not cleared; letterSpacing
// is always carried over.
TextStyle TextStyle::copyWith(const Changes& changes) const {
    TextStyle copy = *this;
    if (changes.color) copy.color = changes.color;
    if (changes.fontSize) copy.fontSize = changes.fontSize;
    if (changes.fontFamily) copy.fontFamily = changes.fontFamily;
    if (changes.fontWeight) copy.fontWeight = changes.fontWeight;
    if (changes.italic) copy.italic = *changes.italic;
    if (changes.underline) copy.underline = *changes.underline;
    return copy;
}

QFont TextStyle::font(const QFont& base) const {
    // The 14 is provisional, as the size is set again below; with a family given, the base
    // contributes only its pixel size.
    QFont result = fontFamily ? KitFonts::font(*fontFamily, 14) : base;
    // Fonts take whole pixels; the style keeps the exact size for whoever measures.
    const qreal size = fontSize ? *fontSize : (base.pixelSize() > 0 ? base.pixelSize() : 14);
    result.setPixelSize(std::max(1, int(std::lround(size))));
    if (fontWeight) result.setWeight(QFont::Weight(*fontWeight));
    // False does not switch italic off: an italic base stays italic, and underline works likewise.
    if (italic) result.setItalic(true);
    if (underline) result.setUnderline(true);
    if (letterSpacing) result.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    return result;
}

QString TextStyle::toString() const {
    return u"TextStyle{color: "_s + (color ? color->name(QColor::HexArgb) : u"null"_s) + u", fontSize: "_s +
           (fontSize ? QString::number(*fontSize) : u"null"_s) + u", fontFamily: "_s + fontFamily.value_or(u"null"_s) +
           u'}';
}
