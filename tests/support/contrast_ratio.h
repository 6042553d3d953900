#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace testing_support {

// The relative luminance of an opaque colour (WCAG 2).
inline double relativeLuminance(const QColor& color) {
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// `top` painted over the opaque `below`.
inline QColor paintedOver(const QColor& top, const QColor& below) {
    const double a = top.alphaF();
    const auto mix = [a](double t, double b) { return t * a + b * (1 - a); };
    return QColor::fromRgbF(float(mix(top.redF(), below.redF())), float(mix(top.greenF(), below.greenF())),
                            float(mix(top.blueF(), below.blueF())));
}

// The contrast ratio of text drawn in `text` on `background`, each painted over the
// one below it: a translucent background over `page`, the text over both.
inline double contrastRatio(const QColor& text, const QColor& background, const QColor& page = Qt::white) {
    const QColor ground = paintedOver(background, page);
    const double a = relativeLuminance(paintedOver(text, ground));
    const double b = relativeLuminance(ground);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The colour most pixels of `area` have: what a text there is drawn on.
inline QColor commonestColour(const QImage& image, const QRect& area) {
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) ++counts[image.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor::fromRgba(best);
}

// The contrast of a label's text with what `window` shows behind it.
inline double shownContrast(QWidget& window, const QLabel& label) {
    const QImage picture = window.grab().toImage();
    const QRect text = label.fontMetrics()
                           .boundingRect(label.contentsRect(), int(label.alignment()) | Qt::TextWordWrap, label.text())
                           .translated(label.mapTo(&window, QPoint()));
    return contrastRatio(label.palette().color(QPalette::WindowText), commonestColour(picture, text));
}

}  // namespace testing_support
