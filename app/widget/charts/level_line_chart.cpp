/*
 * Keeps the points and selected index of a level chart, moves the selection by key and works out
 * which point a pointer position means, leaving the drawing to a subclass through showPoints and
 * showSelection. Key presses end in select, which stores the index, has it drawn and then emits
 * the signal. makeLevelLineChart supplies the subclass, from a library resolved at run time or,
 * failing that, a local one that draws a note.
 */
#include "app/widget/charts/level_line_chart.h"

#include "app/utils/loc_key.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QKeyEvent>
#include <QLibrary>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

LevelLineChart::LevelLineChart(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

void LevelLineChart::setPoints(std::vector<Point> points) {
    points_ = std::move(points);
    // An index past the new end is dropped before anything is drawn, so showSelection never sees
    // one without a point: with 3 new points, selection 2 stays and 4 is cleared. Clearing emits
    // no signal.
    if (selected_ && *selected_ >= int(points_.size())) selected_.reset();
    showPoints();
    showSelection();
}

void LevelLineChart::select(int index) {
    if (index < 0 || index >= int(points_.size())) return;
    selected_ = index;
    // Runs after the index is stored, since the drawing reads it from the object; the signal comes
    // last and is emitted even when the same index is selected again.
    showSelection();
    Q_EMIT selected(index);
}

std::optional<int> LevelLineChart::nearestWithinReach(qreal cursorX, int count, const std::function<qreal(int)>& xOf) {
    if (count <= 0) return std::nullopt;
    // The steps are evenly spaced, so the nearest lies next to where the pointer falls
    // between the first and the last.
    const qreal first = xOf(0);
    const qreal last = xOf(count - 1);
    int index = 0;
    // With 5 points from x = 50 to 250, a cursor at 157 gives 107 / 200 * 4 = 2.14, so index 2 at
    // x = 150, 7 pixels away and within reach; a cursor at 162 also gives 2, but 12 pixels away,
    // so none. The test on first and last avoids dividing by zero.
    if (count > 1 && last != first)
        index = std::clamp(int(std::lround((cursorX - first) / (last - first) * (count - 1))), 0, count - 1);
    for (const int neighbour : {index - 1, index + 1})
        if (neighbour >= 0 && neighbour < count && std::abs(xOf(neighbour) - cursorX) < std::abs(xOf(index) - cursorX))
            index = neighbour;
    if (std::abs(xOf(index) - cursorX) > kHoverReach) return std::nullopt;
    return index;
}

void LevelLineChart::keyPressEvent(QKeyEvent* event) {
    const int count = int(points_.size());
    if (count == 0) return QWidget::keyPressEvent(event);
    switch (event->key()) {
    // With nothing selected, Left and Right both start at the last point.
    case Qt::Key_Left: select(selected_ ? std::max(0, *selected_ - 1) : count - 1); break;
    case Qt::Key_Right: select(selected_ ? std::min(count - 1, *selected_ + 1) : count - 1); break;
    case Qt::Key_Home: select(0); break;
    case Qt::Key_End: select(count - 1); break;
    default: return QWidget::keyPressEvent(event);
    }
    event->accept();
}

namespace {

// Stands in when the charts library is missing: the selection still works from the
// keys, so its text below the chart stays readable.
class UnavailableLevelLineChart final : public LevelLineChart {
public:
    using LevelLineChart::LevelLineChart;
    void setYRange(qreal, qreal) override {}
    void setLineColor(const QColor&) override {}
    void setReferenceLines(const std::vector<ReferenceLine>&) override {}
    std::optional<QPointF> pointPosition(int) const override { return std::nullopt; }

protected:
    void showPoints() override {}
    void showSelection() override {}
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(KitColors::kTextGrey);
        painter.setFont(KitFonts::regular(13));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap,
                         locText(u"device_heartbeat_dialog"_s, u"chart_unavailable"_s));
    }
};

using MakeLevelLineChart = LevelLineChart* (*)(QWidget*);

// Returns null both when the library cannot be loaded and when it lacks the symbol. The cast
// checks nothing, so the exported function must match MakeLevelLineChart exactly.
MakeLevelLineChart resolveLevelLineChartFactory() {
    // The library stays loaded for the life of the process, like the program's others.
    QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath(u"kestrova_charts"_s));
    auto entry = reinterpret_cast<MakeLevelLineChart>(library.resolve("kestrovaMakeLevelLineChart"));
    if (!entry) qWarning().noquote() << u"Charts unavailable: %1"_s.arg(library.errorString());
    return entry;
}

}  // namespace

LevelLineChart* makeLevelLineChart(QWidget* parent) {
    // Resolved once, failure included: later charts reuse the result without another attempt or
    // warning.
    static const MakeLevelLineChart factory = resolveLevelLineChartFactory();
    if (factory) return factory(parent);
    return new UnavailableLevelLineChart(parent);
}
