#pragma once

#include <QColor>
#include <QWidget>

// One straight stroke at 45 degrees through the middle of the widget it lies over,
// rising to the right and as tall as the widget; it follows that widget's size and
// lets every click through.
class DiagonalCrossPainter : public QWidget {
    Q_OBJECT
public:
    DiagonalCrossPainter(const QColor& color, qreal strokeWidth, QWidget* over);

    QColor color() const { return color_; }
    // The stroke's ends in the widget's coordinates.
    QLineF stroke() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    qreal strokeWidth_;
};
