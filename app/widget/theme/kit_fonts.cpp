/*
 * Derives each font from the system's general font; the family name only selects light, bold or
 * normal weight and never looks up a typeface.
 */
#include "app/widget/theme/kit_fonts.h"

#include <QFontDatabase>

QFont KitFonts::font(const QString& family, int pixelSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    if (family == kLight)
        font.setWeight(QFont::Light);
    else if (family == kBold)
        font.setWeight(QFont::Bold);
    else
        font.setWeight(QFont::Normal);
    return font;
}

QFont KitFonts::light(int pixelSize) { return font(kLight, pixelSize); }
QFont KitFonts::regular(int pixelSize) { return font(kRegular, pixelSize); }
QFont KitFonts::bold(int pixelSize) { return font(kBold, pixelSize); }

QFont KitFonts::scaled(QFont font, qreal factor) {
    // QFont reports -1 for the unit not in use, so one branch applies: 14 px at 1.5 gives 21.
    if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * factor)));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}
