#include "charts/qt_level_line_chart.h"

#include <QChart>
#include <QChartView>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QValueAxis>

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

}  // namespace

QtLevelLineChart::QtLevelLineChart(QWidget* parent) : LevelLineChart(parent) {
    chart_ = new QChart;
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

    line_ = new QLineSeries(chart_);
    line_->setPointsVisible(true);
    line_->setMarkerSize(kDotSize);
    chart_->addSeries(line_);
    line_->attachAxis(xAxis_);
    line_->attachAxis(yAxis_);

    indicator_ = new QLineSeries(chart_);
    chart_->addSeries(indicator_);
    indicator_->attachAxis(xAxis_);
    indicator_->attachAxis(yAxis_);

    tooltip_ = new QGraphicsRectItem(chart_);
    tooltip_->setZValue(20);
    tooltip_->setPen(Qt::NoPen);
    tooltip_->setBrush(QColor(0x45, 0x45, 0x45, 230));
    tooltipText_ = new QGraphicsSimpleTextItem(tooltip_);
    tooltipText_->setBrush(Qt::white);
    tooltipText_->setFont(chartLabelFont());
    tooltip_->hide();

    view_ = new QChartView(chart_, this);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setFocusPolicy(Qt::NoFocus);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setMouseTracking(true);
    view_->viewport()->setMouseTracking(true);
    view_->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);

    connect(chart_, &QChart::plotAreaChanged, this, [this] {
        placeReferenceLines();
        placeTooltip();
    });
    setYRange(0, 5);
}

void QtLevelLineChart::setYRange(qreal min, qreal max) {
    yAxis_->setRange(min, max);
    yAxis_->setTickCount(int(max - min) + 1);
}

void QtLevelLineChart::setLineColor(const QColor& color) {
    QPen pen(color);
    pen.setWidthF(1);
    line_->setPen(pen);
}

void QtLevelLineChart::setReferenceLines(const std::vector<ReferenceLine>& lines) {
    for (QLineSeries* series : lineSeries_) {
        chart_->removeSeries(series);
        delete series;
    }
    for (QGraphicsSimpleTextItem* label : lineLabels_) delete label;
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
        auto* label = new QGraphicsSimpleTextItem(line.label, chart_);
        label->setFont(chartLabelFont());
        label->setBrush(line.color);
        label->setZValue(10);
        lineLabels_.push_back(label);
    }
    // The points and the selection lie over the reference lines: series are drawn in the
    // order they were added.
    for (QLineSeries* series : {line_, indicator_}) {
        chart_->removeSeries(series);
        chart_->addSeries(series);
        series->attachAxis(xAxis_);
        series->attachAxis(yAxis_);
    }
    showPoints();
    showSelection();
}

void QtLevelLineChart::showPoints() {
    const std::vector<Point>& all = points();
    const int count = int(all.size());
    QList<QPointF> xy;
    xy.reserve(count);
    QHash<int, QHash<QXYSeries::PointConfiguration, QVariant>> looks;
    looks.reserve(count);
    for (int i = 0; i < count; ++i) {
        xy.append(QPointF(i, all[std::size_t(i)].y));
        looks.insert(i, {{QXYSeries::PointConfiguration::Color, all[std::size_t(i)].color}});
    }
    line_->replace(xy);
    line_->setPointsConfiguration(looks);
    drawnSelection_.reset();
    xAxis_->setRange(0, std::max(1, count - 1));
    placeReferenceLines();
}

void QtLevelLineChart::showSelection() {
    if (drawnSelection_ && *drawnSelection_ < line_->count())
        line_->clearPointConfiguration(*drawnSelection_, QXYSeries::PointConfiguration::Size);
    drawnSelection_ = selectedIndex();
    if (!drawnSelection_) {
        indicator_->clear();
        tooltip_->hide();
        return;
    }
    const int index = *drawnSelection_;
    const Point& point = points()[std::size_t(index)];
    line_->setPointConfiguration(index, QXYSeries::PointConfiguration::Size, kSelectedDotSize);
    QPen pen(point.color);
    pen.setWidthF(2);
    indicator_->setPen(pen);
    indicator_->replace({QPointF(index, yAxis_->min()), QPointF(index, point.y)});
    tooltipText_->setText(tooltipOf(index));
    tooltip_->setVisible(!tooltipText_->text().isEmpty());
    placeTooltip();
}

QPointF QtLevelLineChart::chartPosition(int index) const {
    return chart_->mapToPosition(QPointF(index, points()[std::size_t(index)].y), line_);
}

std::optional<QPointF> QtLevelLineChart::pointPosition(int index) const {
    if (index < 0 || index >= int(points().size()) || chart_->plotArea().isEmpty()) return std::nullopt;
    const QPoint inView = view_->mapFromScene(chart_->mapToScene(chartPosition(index)));
    return QPointF(view_->viewport()->mapTo(this, inView));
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

bool QtLevelLineChart::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport() && event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        const QPointF inChart = chart_->mapFromScene(view_->mapToScene(move->position().toPoint()));
        const int count = int(points().size());
        const auto nearest = nearestWithinReach(inChart.x(), count, [this](int i) { return chartPosition(i).x(); });
        if (nearest && nearest != selectedIndex()) select(*nearest);
    }
    return LevelLineChart::eventFilter(watched, event);
}

extern "C" Q_DECL_EXPORT LevelLineChart* kestrovaMakeLevelLineChart(QWidget* parent) {
    return new QtLevelLineChart(parent);
}
