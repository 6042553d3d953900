#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

// A line chart of levels at evenly spaced steps (point i at x = i), each point a dot in
// its own colour, with dashed labelled reference levels. Hovering selects the point
// nearest the pointer in x when it is within kHoverReach pixels; the chart takes the
// focus and Left/Right move the selection one step, Home/End to the ends. A selection
// stays until another replaces it. The program's chart is drawn by the charts library,
// loaded when the first chart is made (`makeLevelLineChart`).
class LevelLineChart : public QWidget {
    Q_OBJECT
public:
    struct Point {
        qreal y = 0;
        QColor color;
        friend bool operator==(const Point&, const Point&) = default;
    };
    struct ReferenceLine {
        qreal level = 0;
        QColor color;  // the label's; the line is drawn fainter
        QString label;
    };

    static constexpr qreal kHoverReach = 10;

    explicit LevelLineChart(QWidget* parent = nullptr);

    virtual void setYRange(qreal min, qreal max) = 0;
    virtual void setLineColor(const QColor& color) = 0;
    virtual void setReferenceLines(const std::vector<ReferenceLine>& lines) = 0;
    // New points; a selection that still has its point stays (redrawn in its new colour).
    void setPoints(std::vector<Point> points);
    const std::vector<Point>& points() const { return points_; }
    // The tooltip over a selected point.
    void setTooltipText(std::function<QString(int index)> text) { tooltipText_ = std::move(text); }

    std::optional<int> selectedIndex() const { return selected_; }
    // Selects as a hover or a key does (and tells `selected`); out of range: nothing.
    void select(int index);
    // Where point `index` is drawn, in this widget's coordinates; none while not laid out.
    virtual std::optional<QPointF> pointPosition(int index) const = 0;

    // The point a pointer at `cursorX` selects: the nearest in x of `count` points whose
    // x positions `xOf` gives, when it lies within kHoverReach; else none.
    static std::optional<int> nearestWithinReach(qreal cursorX, int count, const std::function<qreal(int)>& xOf);

Q_SIGNALS:
    void selected(int index);

protected:
    // Draws the points (and the selection, which may be none).
    virtual void showPoints() = 0;
    virtual void showSelection() = 0;
    QString tooltipOf(int index) const { return tooltipText_ ? tooltipText_(index) : QString(); }
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<Point> points_;
    std::optional<int> selected_;
    std::function<QString(int)> tooltipText_;
};

// The program's chart, from the charts library beside the program, loaded on the first
// call; when that library is missing, a chart that keeps the points and selection (keys
// still move it) but draws only a note that the chart cannot be shown.
LevelLineChart* makeLevelLineChart(QWidget* parent);
