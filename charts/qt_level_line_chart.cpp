#include "charts/qt_level_line_chart.h"

#include <QChart>
#include <QCoreApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QValueAxis>

#include <cmath>

namespace {

QColor faded(QColor colour, qreal alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

QFont chartLabelFont() {
    QFont font;
    font.setPixelSize(10);
    font.setBold(true);
    return font;
}

// Draws a free-standing item and its children where the scene would, over what is there.
void paintLevelChartItem(QPainter& painter, QGraphicsItem& item, QWidget* widget) {
    if (!item.isVisible()) return;
    const QStyleOptionGraphicsItem option;
    painter.save();
    painter.translate(item.pos());
    item.paint(&painter, &option, widget);
    for (QGraphicsItem* child : item.childItems()) paintLevelChartItem(painter, *child, widget);
    painter.restore();
}

}  // namespace

QtLevelLineChart::QtLevelLineChart(QWidget* parent) : LevelLineChart(parent), scene_(new QGraphicsScene) {
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    chart_ = new QChart;
    // Few items, moved with every new list: a spatial index would cost more than it saves.
    scene_->setItemIndexMethod(QGraphicsScene::NoIndex);
    scene_->addItem(chart_);
    chart_->legend()->hide();
    chart_->setBackgroundRoundness(0);
    chart_->setMargins(QMargins(4, 8, 8, 4));
    chart_->setAnimationOptions(QChart::NoAnimation);

    xAxis_ = new QValueAxis(chart_);
    xAxis_->setLabelsVisible(false);
    xAxis_->setLineVisible(false);
    yAxis_ = new QValueAxis(chart_);
    yAxis_->setLabelFormat(QStringLiteral("%d"));
    yAxis_->setLineVisible(false);
    chart_->addAxis(xAxis_, Qt::AlignBottom);
    chart_->addAxis(yAxis_, Qt::AlignLeft);

    // The series draws the line; the dots are drawn over it into the layer.
    line_ = new QLineSeries(chart_);
    line_->setPointsVisible(false);
    chart_->addSeries(line_);
    line_->attachAxis(xAxis_);
    line_->attachAxis(yAxis_);

    tooltip_ = std::make_unique<QGraphicsRectItem>();
    tooltip_->setPen(Qt::NoPen);
    tooltip_->setBrush(QColor(0x45, 0x45, 0x45, 230));
    tooltipText_ = new QGraphicsSimpleTextItem(tooltip_.get());
    tooltipText_->setBrush(Qt::white);
    tooltipText_->setFont(chartLabelFont());
    tooltip_->hide();

    connect(chart_, &QChart::plotAreaChanged, this, [this] {
        placeReferenceLines();
        placeTooltip();
        invalidateLayer();
    });
    chart_->resize(size());
    setYRange(0, 5);
}

QtLevelLineChart::~QtLevelLineChart() {
    // The scene deletes the chart, which owns the series and axes.
    disconnect(chart_, nullptr, this, nullptr);
    scene_.reset();
}

QSize QtLevelLineChart::minimumSizeHint() const { return chart_->minimumSize().toSize(); }

void QtLevelLineChart::invalidateLayer() {
    layerValid_ = false;
    update();
}

void QtLevelLineChart::setYRange(qreal min, qreal max) {
    yAxis_->setRange(min, max);
    yAxis_->setTickCount(int(max - min) + 1);
    placeTooltip();
    invalidateLayer();
}

void QtLevelLineChart::setLineColor(const QColor& color) {
    QPen pen(color);
    pen.setWidthF(1);
    line_->setPen(pen);
    invalidateLayer();
}

void QtLevelLineChart::setReferenceLines(const std::vector<ReferenceLine>& lines) {
    for (QLineSeries* series : lineSeries_) {
        chart_->removeSeries(series);
        delete series;
    }
    lineSeries_.clear();
    lineLabels_.clear();
    lines_ = lines;
    for (const ReferenceLine& line : lines_) {
        auto* series = new QLineSeries(chart_);
        QPen pen(faded(line.color, 0.3));
        pen.setWidthF(1);
        // Dash 5, gap 5 (a dash pattern counts in pen widths).
        pen.setDashPattern({5, 5});
        series->setPen(pen);
        chart_->addSeries(series);
        series->attachAxis(xAxis_);
        series->attachAxis(yAxis_);
        lineSeries_.push_back(series);
        auto label = std::make_unique<QGraphicsSimpleTextItem>(line.label);
        label->setFont(chartLabelFont());
        label->setBrush(line.color);
        lineLabels_.push_back(std::move(label));
    }
    // The line lies over the reference lines: series are drawn in the order they were added.
    chart_->removeSeries(line_);
    chart_->addSeries(line_);
    line_->attachAxis(xAxis_);
    line_->attachAxis(yAxis_);
    showPoints();
    showSelection();
}

void QtLevelLineChart::showPoints() {
    const std::vector<Point>& all = points();
    const int count = int(all.size());
    // The range first, so the line's shape is worked out once, for the new points.
    xAxis_->setRange(0, std::max(1, count - 1));
    QList<QPointF> xy;
    xy.reserve(count);
    for (int i = 0; i < count; ++i) xy.append(QPointF(i, all[std::size_t(i)].y));
    line_->replace(xy);
    drawnSelection_.reset();
    placeReferenceLines();
    invalidateLayer();
}

void QtLevelLineChart::showSelection() {
    // Where the old selection was drawn, tooltip included, is drawn again without it.
    if (drawnSelection_) update(selectionArea(*drawnSelection_));
    drawnSelection_ = selectedIndex();
    if (!drawnSelection_) {
        tooltip_->hide();
        return;
    }
    const int index = *drawnSelection_;
    indicatorColor_ = points()[std::size_t(index)].color;
    tooltipText_->setText(tooltipOf(index));
    tooltip_->setVisible(!tooltipText_->text().isEmpty());
    placeTooltip();
    update(selectionArea(index));
}

QPointF QtLevelLineChart::chartPosition(int index) const {
    return chart_->mapToPosition(QPointF(index, points()[std::size_t(index)].y), line_);
}

std::optional<QPointF> QtLevelLineChart::pointPosition(int index) const {
    if (index < 0 || index >= int(points().size()) || chart_->plotArea().isEmpty()) return std::nullopt;
    // The chart fills the widget from its corner.
    return chartPosition(index);
}

void QtLevelLineChart::placeReferenceLines() {
    const qreal right = std::max<qreal>(1, qreal(points().size()) - 1);
    const QRectF area = chart_->plotArea();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        lineSeries_[i]->replace({QPointF(0, lines_[i].level), QPointF(right, lines_[i].level)});
        const QPointF at = chart_->mapToPosition(QPointF(0, lines_[i].level), lineSeries_[i]);
        const QRectF box = lineLabels_[i]->boundingRect();
        lineLabels_[i]->setPos(area.left() + 4, at.y() - box.height() - 1);
    }
}

void QtLevelLineChart::placeTooltip() {
    if (!drawnSelection_ || !tooltip_->isVisible()) return;
    const QPointF at = chartPosition(*drawnSelection_);
    const QRectF text = tooltipText_->boundingRect();
    const QRectF box(0, 0, text.width() + 12, text.height() + 8);
    tooltip_->setRect(box);
    tooltipText_->setPos(6, 4);
    // Above the point, kept inside the plot so the ends of the line show theirs too.
    const QRectF area = chart_->plotArea();
    qreal x = std::clamp(at.x() - box.width() / 2, area.left(), std::max(area.left(), area.right() - box.width()));
    qreal y = at.y() - box.height() - 8;
    if (y < area.top()) y = at.y() + 8;
    tooltip_->setPos(x, y);
}

QtLevelLineChart::PlotGeometry QtLevelLineChart::plotGeometry() const {
    PlotGeometry plot;
    const QRectF area = chart_->plotArea();
    const qreal xSpan = xAxis_->max() - xAxis_->min();
    const qreal ySpan = yAxis_->max() - yAxis_->min();
    if (area.isEmpty() || xSpan == 0 || ySpan == 0) return plot;
    plot.origin = area.topLeft();
    plot.deltaX = area.width() / xSpan;
    plot.deltaY = area.height() / ySpan;
    plot.minY = yAxis_->min();
    plot.height = area.height();
    // The series' own clip: its area, widened by the fractions that keep a line along
    // its edges.
    QRectF clip(QPointF(0, 0), area.size());
    const qreal x1 = plot.origin.x() - int(plot.origin.x());
    const qreal y1 = plot.origin.y() - int(plot.origin.y());
    const qreal x2 = (clip.width() + 0.5) - int(clip.width() + 0.5);
    const qreal y2 = (clip.height() + 0.5) - int(clip.height() + 0.5);
    clip.adjust(-x1, -y1, std::max(x1, x2), std::max(y1, y2));
    plot.clip = clip;
    plot.valid = true;
    return plot;
}

void QtLevelLineChart::drawDots(QPainter& painter, const PlotGeometry& plot, int from, int to,
                                std::optional<int> larger) const {
    // As the series draws its points: each inside its clip, in order, without an outline.
    const std::vector<Point>& all = points();
    painter.save();
    painter.translate(plot.origin);
    painter.setClipRect(plot.clip, Qt::IntersectClip);
    painter.setPen(Qt::NoPen);
    for (int i = std::max(0, from); i <= to && i < int(all.size()); ++i) {
        const QPointF at = plot.at(i, all[std::size_t(i)].y);
        if (!plot.clip.contains(at)) continue;
        painter.setBrush(all[std::size_t(i)].color);
        const qreal size = larger == i ? kSelectedDotSize : kDotSize;
        painter.drawEllipse(at, size, size);
    }
    painter.restore();
}

void QtLevelLineChart::ensureLayer(qreal ratio) {
    // A layout the chart still has to do (after a resize) comes first: the layer shows
    // the chart as laid out for this size.
    QCoreApplication::sendPostedEvents(chart_, QEvent::LayoutRequest);
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (layerValid_ && layer_.size() == pixels && layer_.devicePixelRatio() == ratio) return;
    bare_ = QPixmap(pixels);
    bare_.setDevicePixelRatio(ratio);
    // What the chart leaves uncovered shows the background a view would have.
    bare_.fill(palette().color(QPalette::Base));
    {
        QPainter painter(&bare_);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        const QRectF area(QPointF(0, 0), QSizeF(size()));
        scene_->render(&painter, area, area);
    }
    layer_ = bare_.copy();
    layer_.setDevicePixelRatio(ratio);
    const PlotGeometry plot = plotGeometry();
    if (plot.valid) {
        QPainter painter(&layer_);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        // Without the selection: its dot is drawn over the layer with its neighbours.
        drawDots(painter, plot, 0, int(points().size()) - 1, std::nullopt);
    }
    layerValid_ = true;
}

QRect QtLevelLineChart::selectedDotArea(const PlotGeometry& plot, int index) const {
    const QPointF at = plot.origin + plot.at(index, points()[std::size_t(index)].y);
    const qreal reach = kSelectedDotSize + 2;
    return QRectF(at.x() - reach, at.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
}

QRect QtLevelLineChart::selectionArea(int index) const {
    const PlotGeometry plot = plotGeometry();
    if (!plot.valid || index < 0 || index >= int(points().size())) return {};
    const QPointF at = plot.origin + plot.at(index, points()[std::size_t(index)].y);
    const QPointF bottom = plot.origin + plot.at(index, yAxis_->min());
    QRect area = selectedDotArea(plot, index);
    area |= QRectF(QPointF(at.x() - 3, std::min(at.y(), bottom.y()) - 3),
                   QPointF(at.x() + 3, std::max(at.y(), bottom.y()) + 3))
                .toAlignedRect();
    if (drawnSelection_ == index && tooltip_->isVisible())
        area |= tooltip_->mapRectToScene(tooltip_->rect()).toAlignedRect().adjusted(-1, -1, 1, 1);
    return area;
}

void QtLevelLineChart::paintSelection(QPainter& painter, const PlotGeometry& plot) {
    const int index = *drawnSelection_;
    const std::vector<Point>& all = points();
    // The selected dot lies among the others: those after it cover part of it, as when the
    // series draws them all. Around it, the chart without dots is drawn again and every
    // dot that reaches there on top, in order.
    const QRect dotArea = selectedDotArea(plot, index);
    painter.save();
    painter.setClipRect(dotArea, Qt::IntersectClip);
    painter.drawPixmap(0, 0, bare_);
    const qreal reach = (dotArea.width() / 2.0 + kDotSize) / std::max(plot.deltaX, 1e-9);
    drawDots(painter, plot, int(std::floor(index - reach)), int(std::ceil(index + reach)), index);
    painter.restore();

    // The indicator, from the axis up to the point, as a series over the line draws it.
    QPen pen(indicatorColor_);
    pen.setWidthF(2);
    painter.save();
    painter.translate(plot.origin);
    painter.setClipRect(plot.clip, Qt::IntersectClip);
    painter.setPen(pen);
    painter.drawLine(plot.at(index, yAxis_->min()), plot.at(index, all[std::size_t(index)].y));
    painter.restore();
}

void QtLevelLineChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ensureLayer(painter.device()->devicePixelRatioF());
    painter.drawPixmap(0, 0, layer_);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const PlotGeometry plot = plotGeometry();
    if (plot.valid && drawnSelection_ && *drawnSelection_ < int(points().size())) paintSelection(painter, plot);
    for (const auto& label : lineLabels_) paintLevelChartItem(painter, *label, this);
    if (drawnSelection_) paintLevelChartItem(painter, *tooltip_, this);
}

void QtLevelLineChart::resizeEvent(QResizeEvent* event) {
    LevelLineChart::resizeEvent(event);
    // Drawing a hidden widget sends it its size again: only a new size lays the chart out
    // anew (and a new plot area draws the layer again; so does a layer of another size).
    if (chart_->size() != QSizeF(size())) chart_->resize(size());
}

void QtLevelLineChart::changeEvent(QEvent* event) {
    LevelLineChart::changeEvent(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::StyleChange: invalidateLayer(); break;
    default: break;
    }
}

void QtLevelLineChart::mouseMoveEvent(QMouseEvent* event) {
    const int count = int(points().size());
    const auto nearest =
        nearestWithinReach(event->position().x(), count, [this](int i) { return chartPosition(i).x(); });
    if (nearest && nearest != selectedIndex()) select(*nearest);
    LevelLineChart::mouseMoveEvent(event);
}

extern "C" Q_DECL_EXPORT LevelLineChart* kestrovaMakeLevelLineChart(QWidget* parent) {
    return new QtLevelLineChart(parent);
}
