#pragma once

#include <QColor>

// The colours the kit is drawn with, as named by the product's designs. Every text the
// kit draws stands out from its background by at least 4.5:1 (the contrast test holds
// the pairs), which is why the blues, reds, orange and green are darker than the
// designs' first drafts.
namespace KitColors {

inline QColor argb(unsigned value) { return QColor::fromRgba(value); }
// `color` with its opacity set to `alpha` (0…1).
inline QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

inline const QColor kPrimary = argb(0xFF0070BA);
inline const QColor kPrimaryLight = argb(0xFF0A78C5);
inline const QColor kLink = argb(0xFF0268AD);
inline const QColor kText = argb(0xFF1F2A37);
inline const QColor kTextSecondary = argb(0xFF6B7280);
inline const QColor kBorder = argb(0xFFE5E7EB);
inline const QColor kSurfaceGrey = argb(0xFFF3F4F6);
inline const QColor kDisabledGrey = argb(0xFFD1D1D1);
inline const QColor kOrange = argb(0xFFB45309);
inline const QColor kPink = argb(0xFFD81B5A);
inline const QColor kRed = argb(0xFFD42208);
inline const QColor kSystemError = argb(0xFFE1012E);
inline const QColor kGreen = argb(0xFF15803D);
inline const QColor kLime = argb(0xFF91C000);
inline const QColor kGold = argb(0xFFF0B314);
inline const QColor kSecondaryGreen = argb(0xFF8BC34A);
inline const QColor kError = argb(0xFFD32F2F);
// The start screens: their gradient from top to bottom, dark enough for white text at
// both ends; their quieter white text; and the plate an error hint sits on there, since
// no red reads on blue.
inline const QColor kStartGradientTop = argb(0xFF0E4ED2);
inline const QColor kStartGradientBottom = argb(0xFF105CB8);
inline const QColor kOnStartGradientQuiet = argb(0xCCFFFFFF);
inline const QColor kStartErrorPlate = argb(0xFFFFFFFF);

}  // namespace KitColors
