#pragma once

#include <QChar>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

// Glyphs of the Material Icons font that the desktop's package installs.
namespace MaterialIcons {

inline constexpr char16_t kWifiOff = 0xe648;
inline constexpr char16_t kArrowBack = 0xe5c4;

// The icon font at `pixelSize`; the desktop's default font when the package's file is
// missing (the glyph then shows as a box, and nothing else breaks).
QFont font(int pixelSize);
inline QString glyph(char16_t codePoint) { return QString(QChar(codePoint)); }
// The glyph as an icon `size` pixels square in `color`, drawn at twice the size for sharp
// high-density screens.
QIcon icon(char16_t codePoint, int size, const QColor& color);

}  // namespace MaterialIcons
