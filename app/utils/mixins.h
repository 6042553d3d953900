#pragma once

#include <QSize>

#include <optional>

class QWidget;

// Screen-size helpers for layouts. The size is the window's, in logical pixels.
namespace Mixins {

struct AdaptSizes {
    std::optional<double> iPadLand;
    std::optional<double> iPadPort;
    std::optional<double> mobile;
};

QSize windowSize(const QWidget* context);

bool isMobileScreen(QSize window);
inline bool isMobileScreen(const QWidget* context) { return isMobileScreen(windowSize(context)); }

// The size for the window's class: mobile-sized, tablet landscape or portrait (by
// the height/width ratio), else the default. A class whose size was not given
// yields absent; there is no fallback to the default.
std::optional<double> adaptSize(QSize window, double defaultValue, AdaptSizes sizes = {});
inline std::optional<double> adaptSize(const QWidget* context, double defaultValue, AdaptSizes sizes = {}) {
    return adaptSize(windowSize(context), defaultValue, sizes);
}

// `adaptSize` of fractions, times the window's width.
std::optional<double> adaptSizePct(QSize window, double defaultFraction, AdaptSizes fractions = {});
inline std::optional<double> adaptSizePct(const QWidget* context, double defaultFraction, AdaptSizes fractions = {}) {
    return adaptSizePct(windowSize(context), defaultFraction, fractions);
}

}  // namespace Mixins
