#pragma once

#include <QFont>
#include <QString>

// The kit's fonts: the desktop's sans-serif at three weights, under the names the
// styles use ("NunitoLight", "Nunito", "NunitoBold"). Sizes are logical pixels.
namespace KitFonts {

inline const QString kLight = QStringLiteral("NunitoLight");
inline const QString kRegular = QStringLiteral("Nunito");
inline const QString kBold = QStringLiteral("NunitoBold");

// The font of that name (an unknown name is the regular weight) at `pixelSize`.
QFont font(const QString& family, int pixelSize);
QFont light(int pixelSize);
QFont regular(int pixelSize);
QFont bold(int pixelSize);
// `font` at `factor` times its size, whether that size was given in pixels (the kit's
// fonts) or in points (the platform's).
QFont scaled(QFont font, qreal factor);

}  // namespace KitFonts
