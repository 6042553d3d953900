#pragma once

#include "app/widget/charts/level_line_chart.h"

#include <QPixmap>

#include <memory>

class QChart;
class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QValueAxis;

// The level chart drawn by Qt Charts: one line whose points carry their own colours, a
// dashed line per reference level with its label, and for the selection a larger dot,
// an indicator line down to the axis and a tooltip above the point.
//
// Thousands of points make the chart slow to draw, so what does not change with the
// selection is drawn once per size, range and list into a picture: the chart (axes,
// grid, reference lines, the line) and the dots over it. A paint copies that picture
// and draws the selection over it in the order Qt Charts would (its dot among the
// others, the indicator, the labels, the tooltip), so a hover repaints only the small
// area around the old and the new selection.
class QtLevelLineChart final : public LevelLineChart {
    Q_OBJECT
public:
    static constexpr qreal kDotSize = 6;
    static constexpr qreal kSelectedDotSize = 10;

    explicit QtLevelLineChart(QWidget* parent = nullptr);
    ~QtLevelLineChart() override;

    void setYRange(qreal min, qreal max) override;
    void setLineColor(const QColor& color) override;
    void setReferenceLines(const std::vector<ReferenceLine>& lines) override;
    std::optional<QPointF> pointPosition(int index) const override;
    QSize minimumSizeHint() const override;

protected:
    void showPoints() override;
    void showSelection() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Where the series' points lie: the plot area's corner (the series' origin) and a
    // point's place from it, computed as Qt Charts computes it, so a dot drawn here
    // covers the same pixels as one drawn by the series.
    struct PlotGeometry {
        QPointF origin;
        QRectF clip;  // the series' clip, from the origin
        qreal deltaX = 0;
        qreal deltaY = 0;
        qreal minY = 0;
        qreal height = 0;
        bool valid = false;
        QPointF at(qreal x, qreal y) const { return {x * deltaX, height - (y - minY) * deltaY}; }
    };
    PlotGeometry plotGeometry() const;
    void invalidateLayer();
    void ensureLayer(qreal ratio);
    // The dots of the points `from` to `to` (inclusive), `larger`'s as the selection's.
    void drawDots(QPainter& painter, const PlotGeometry& plot, int from, int to, std::optional<int> larger) const;
    void paintSelection(QPainter& painter, const PlotGeometry& plot);
    // The widget area the selection of `index` draws over.
    QRect selectionArea(int index) const;
    QRect selectedDotArea(const PlotGeometry& plot, int index) const;
    void placeReferenceLines();
    void placeTooltip();
    QPointF chartPosition(int index) const;

    // The chart lives in a scene no view shows: it is drawn into the layer.
    std::unique_ptr<QGraphicsScene> scene_;
    QChart* chart_ = nullptr;
    QLineSeries* line_ = nullptr;
    QValueAxis* xAxis_ = nullptr;
    QValueAxis* yAxis_ = nullptr;
    std::vector<ReferenceLine> lines_;
    std::vector<QLineSeries*> lineSeries_;
    // Drawn over the series, so kept out of the scene and drawn after the dots.
    std::vector<std::unique_ptr<QGraphicsSimpleTextItem>> lineLabels_;
    std::unique_ptr<QGraphicsRectItem> tooltip_;
    QGraphicsSimpleTextItem* tooltipText_ = nullptr;  // the tooltip's child
    QColor indicatorColor_;
    std::optional<int> drawnSelection_;

    // The chart without the dots, and with them; for the size and ratio they were drawn at.
    QPixmap bare_;
    QPixmap layer_;
    bool layerValid_ = false;
};
