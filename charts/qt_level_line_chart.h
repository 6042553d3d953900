#pragma once

#include "app/widget/charts/level_line_chart.h"

#include <QList>

class QChart;
class QChartView;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QValueAxis;

// The level chart drawn by Qt Charts: one line series whose points carry their own
// colours, a dashed series per reference level with its label, and for the selection a
// larger dot, an indicator line down to the axis and a tooltip above the point.
class QtLevelLineChart final : public LevelLineChart {
    Q_OBJECT
public:
    static constexpr qreal kDotSize = 6;
    static constexpr qreal kSelectedDotSize = 10;

    explicit QtLevelLineChart(QWidget* parent = nullptr);

    void setYRange(qreal min, qreal max) override;
    void setLineColor(const QColor& color) override;
    void setReferenceLines(const std::vector<ReferenceLine>& lines) override;
    std::optional<QPointF> pointPosition(int index) const override;

protected:
    void showPoints() override;
    void showSelection() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeReferenceLines();
    void placeTooltip();
    QPointF chartPosition(int index) const;

    QChartView* view_ = nullptr;
    QChart* chart_ = nullptr;
    QLineSeries* line_ = nullptr;
    QLineSeries* indicator_ = nullptr;
    QValueAxis* xAxis_ = nullptr;
    QValueAxis* yAxis_ = nullptr;
    std::vector<ReferenceLine> lines_;
    std::vector<QLineSeries*> lineSeries_;
    std::vector<QGraphicsSimpleTextItem*> lineLabels_;
    QGraphicsRectItem* tooltip_ = nullptr;
    QGraphicsSimpleTextItem* tooltipText_ = nullptr;
    std::optional<int> drawnSelection_;
};
