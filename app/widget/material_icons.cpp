/*
 * Loads the installed icon font and renders its glyphs as fonts or ready-made icons. The family
 * name is looked up on first use and shared by every later call; an empty name means the default
 * font is used.
 */
#include "app/widget/material_icons.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace {
// Read once per process: the font file never changes while the program runs.
QString materialIconsFamily() {
    // A failed load is remembered as an empty name too, so it is not tried again in this process.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(
            u"/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"_s);
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}
}  // namespace

QFont MaterialIcons::font(int pixelSize) {
    QFont font;
    if (const QString family = materialIconsFamily(); !family.isEmpty()) font = QFont(family);
    font.setPixelSize(pixelSize);
    return font;
}

QIcon MaterialIcons::icon(char16_t codePoint, int size, const QColor& color) {
    QPixmap pixmap(size * 2, size * 2);
    // For size 24 the pixmap has 48 by 48 real pixels, yet the painter works in 24 by 24 units, so
    // font and rectangle use the plain size.
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(font(size));
    painter.setPen(color);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph(codePoint));
    return QIcon(pixmap);
}
