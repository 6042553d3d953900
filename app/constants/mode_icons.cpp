/*
 * Holds the table of selectable icons and their fill colours, and turns a code point from a record
 * into a glyph to draw. glyphFor() asks indexOf() for the icon's place in the table and falls back
 * to the code point itself when the icon is unknown. Table and palette are built once, on first
 * use.
 */
#include "app/constants/mode_icons.h"

using namespace Qt::StringLiterals;

// Each row gives the name, the stored code point and then the glyph. Some stored values, such as
// 0xf0603, do not fit in 16 bits, so the two numbers cannot share a type.
const std::vector<ModeIcons::Icon>& ModeIcons::icons() {
    static const std::vector<Icon> table{
        {u"card_giftcard"_s, 0xef2d, 0xe8f6},
        {u"cake"_s, 0xef0f, 0xe7e9},
        {u"school"_s, 0xf33c, 0xe80c},
        {u"menu_book"_s, 0xf1c2, 0xea19},
        {u"phone_android"_s, 0xf286, 0xe324},
        {u"airplay"_s, 0xee61, 0xe055},
        {u"home"_s, 0xf107, 0xe88a},
        {u"work_outline"_s, 0xf4d4, 0xe943},
        {u"gamepad"_s, 0xf0bd, 0xe30f},
        {u"sports_esports"_s, 0xf3ca, 0xea28},
        {u"luggage"_s, 0xf1a7, 0xf235},
        {u"mark_as_unread"_s, 0xf1b2, 0xe9bc},
        {u"family_restroom"_s, 0xf046, 0xf1a2},
        {u"child_care"_s, 0xef4f, 0xeb41},
        {u"cleaning_services"_s, 0xef56, 0xf0ff},
        {u"forest"_s, 0xf0603, 0xea99},
        {u"egg"_s, 0xf05f2, 0xeacc},
        {u"filter_drama"_s, 0xf06b, 0xe3dd},
        {u"sports_basketball"_s, 0xf3c8, 0xea26},
        {u"sports_mma"_s, 0xf3d0, 0xea2c},
        {u"attractions"_s, 0xeea4, 0xea52},
        {u"emoji_nature"_s, 0xf01d, 0xea1c},
        {u"volunteer_activism"_s, 0xf4a9, 0xea70},
        {u"theater_comedy"_s, 0xf437, 0xea66},
    };
    return table;
}

const std::vector<QColor>& ModeIcons::colors() {
    static const std::vector<QColor> palette = [] {
        std::vector<QColor> colours;
        // fromRgba takes the top byte as alpha, so the leading FF is what makes each colour
        // opaque.
        for (QRgb argb : {0xFFF58F00u, 0xFFE0B400u, 0xFFC7AD6Bu, 0xFF19B24Au, 0xFF769700u, 0xFF3DACF2u, 0xFF008CEAu,
                          0xFF1E4395u, 0xFFE91C63u, 0xFFFE64A3u, 0xFFB76FF7u, 0xFF212537u})
            colours.push_back(QColor::fromRgba(argb));
        return colours;
    }();
    return palette;
}

// Returns the first match or nothing. The stored 0xef2d is found in the first pass at place 0;
// 0xe8f6, the glyph of the same icon, misses there and is found at place 0 by the second.
std::optional<int> ModeIcons::indexOf(qint64 codePoint) {
    const auto& table = icons();
    // The stored numbering first: it is what the records hold.
    for (int i = 0; i < int(table.size()); ++i)
        if (table[size_t(i)].storedCodePoint == codePoint) return i;
    // Runs only after the whole first pass has failed, so a stored code point wins over an equal
    // glyph in any row.
    for (int i = 0; i < int(table.size()); ++i)
        if (table[size_t(i)].glyph == codePoint) return i;
    return std::nullopt;
}

std::optional<char16_t> ModeIcons::glyphFor(qint64 codePoint) {
    // A known icon is translated even when its code point is beyond 16 bits: 0xf0603 gives 0xea99.
    if (const auto index = indexOf(codePoint)) return icons()[size_t(*index)].glyph;
    // The range check keeps the cast from cutting off bits: an unknown 0xf0700 would turn into
    // 0x0700. Zero and negative values also give nothing.
    if (codePoint > 0 && codePoint <= 0xFFFF) return char16_t(codePoint);
    return std::nullopt;
}
