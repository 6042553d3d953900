/*
 * Paints a vertical dashed line down the middle of a two-pixel-wide widget; each paint cuts the
 * current height into dashes and draws them one by one.
 */
#include "app/widget/fab/dashed_line.h"

#include <QPainter>

#include <algorithm>

DashedLine::DashedLine(Options options, QWidget* parent) : QWidget(parent), options_(options) {
    setFixedWidth(2);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

std::vector<std::pair<double, double>> DashedLine::segments(double length, double dash, double gap) {
    std::vector<std::pair<double, double>> out;
    // A zero step would never end.
    if (dash + gap <= 0) return out;
    // Length 12, dash 3 and gap 8 give (0, 3) and (11, 12): the min cuts the last dash at the end.
    for (double at = 0; at < length; at += dash + gap) out.emplace_back(at, std::min(at + dash, length));
    return out;
}

void DashedLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(options_.colour, options_.strokeWidth, Qt::SolidLine, Qt::FlatCap));
    const double x = width() / 2.0;
    for (const auto& [from, to] : segments(height(), options_.dashLength, options_.gap))
        painter.drawLine(QPointF(x, from), QPointF(x, to));
}
