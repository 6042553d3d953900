#pragma once

#include <QColor>

// The colours the kit is drawn with, as named by the product's designs.
namespace KitColors {

inline QColor argb(unsigned value) { return QColor::fromRgba(value); }
// `color` with its opacity set to `alpha` (0…1).
inline QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

inline const QColor kPrimary = argb(0xFF008CEA);
inline const QColor kPrimaryLight = argb(0xFF3DACF2);
inline const QColor kLink = argb(0xFF027CC8);
inline const QColor kText = argb(0xFF1F2A37);
inline const QColor kTextSecondary = argb(0xFF6B7280);
inline const QColor kBorder = argb(0xFFE5E7EB);
inline const QColor kSurfaceGrey = argb(0xFFF3F4F6);
inline const QColor kDisabledGrey = argb(0xFFD1D1D1);
inline const QColor kOrange = argb(0xFFF58F00);
inline const QColor kPink = argb(0xFFE91C63);
inline const QColor kRed = argb(0xFFF8290D);
inline const QColor kSystemError = argb(0xFFE1012E);
inline const QColor kGreen = argb(0xFF19B24A);
inline const QColor kLime = argb(0xFF91C000);
inline const QColor kGold = argb(0xFFF0B314);
inline const QColor kSecondaryGreen = argb(0xFF8BC34A);
inline const QColor kError = argb(0xFFF44336);

}  // namespace KitColors
