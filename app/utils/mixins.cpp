/*
 * Classifies a window by its size and picks the layout value for that class.
 */
#include "app/utils/mixins.h"

#include <QWidget>

#include <cmath>

namespace Mixins {

QSize windowSize(const QWidget* context) {
    if (!context) return {};
    const QWidget* window = context->window();
    return window ? window->size() : context->size();
}

// Either side is enough, so a phone held sideways counts. The size for a null context is -1 by -1
// and counts as well.
bool isMobileScreen(QSize window) { return window.width() <= 540 || window.height() <= 540; }

std::optional<double> adaptSize(QSize window, double defaultValue, AdaptSizes sizes) {
    if (isMobileScreen(window)) return sizes.mobile;
    // The ratio with two decimals, compared in hundredths so 0.75 is exact.
    const long hundredths = std::lround(double(window.height()) / double(window.width()) * 100.0);
    if (hundredths == 80 || hundredths == 75 || hundredths == 69) return sizes.iPadLand;
    if (hundredths == 125 || hundredths == 133 || hundredths == 144) return sizes.iPadPort;
    return defaultValue;
}

std::optional<double> adaptSizePct(QSize window, double defaultFraction, AdaptSizes fractions) {
    const auto fraction = adaptSize(window, defaultFraction, fractions);
    if (!fraction) return std::nullopt;
    return double(window.width()) * *fraction;
}

}  // namespace Mixins
