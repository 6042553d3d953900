#pragma once

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

// The icons and fill colours a mode or an application category is given, in the order
// the icon selector offers them. Each icon is stored by the code point the family's other
// clients write (the outlined icon's code point in their icon font) and drawn with the
// glyph of the Material Icons font this machine has installed, whose numbering differs.
namespace ModeIcons {

struct Icon {
    QString name;            // the Material icon's name, without the "_outlined" style
    qint64 storedCodePoint;  // what the record holds
    char16_t glyph;          // the installed font's glyph
};

const std::vector<Icon>& icons();
// Twelve opaque colours, the hues of the member colours.
const std::vector<QColor>& colors();

// The place in `icons()` of a stored code point; a record this program wrote before it
// knew the other clients' numbering holds the installed glyph, which is found too.
std::optional<int> indexOf(qint64 codePoint);
// The glyph that draws a stored code point: the table's glyph for a known icon, else the
// code point itself when the font can hold it (an older or foreign icon), else nothing.
std::optional<char16_t> glyphFor(qint64 codePoint);

}  // namespace ModeIcons
