/*
 * Builds the palette once, on the first call, and returns the same vector by reference from then
 * on.
 */
#include "app/constants/avatar_palette.h"

namespace {

// QColor(QRgb) ignores the alpha byte and starts opaque, so the transparency has to be set
// afterwards.
QColor translucent(QRgb rgb) {
    QColor color(rgb);
    color.setAlphaF(0.24f);
    return color;
}

}  // namespace

const std::vector<QColor>& AvatarPalette::colors() {
    static const std::vector<QColor> palette{
        translucent(0xF58F00), translucent(0xE0B400), translucent(0xC7AD6B), translucent(0x19B24A),
        translucent(0x769700), translucent(0x3DACF2), translucent(0x008CEA), translucent(0x1E4395),
        translucent(0xE91C63), translucent(0xFE64A3), translucent(0xB76FF7), translucent(0x212537),
    };
    return palette;
}
