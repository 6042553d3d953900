#pragma once

#include "app/widget/theme/kit_colors.h"

#include <QColor>
#include <QWidget>

#include <utility>
#include <vector>

// A thin vertical dashed rule (the connector of a timeline), 2 wide and as tall as
// its parent makes it.
class DashedLine : public QWidget {
    Q_OBJECT
public:
    struct Options {
        Qt::Orientation axis = Qt::Vertical;
        QColor colour = KitColors::kControlOff;
        double dashLength = 3;
        double gap = 8;
        double strokeWidth = 2;
    };

    explicit DashedLine(Options options, QWidget* parent = nullptr);

    // The dashes of a line `length` long, as (start, end) pairs.
    static std::vector<std::pair<double, double>> segments(double length, double dash, double gap);

    QSize sizeHint() const override { return {2, 0}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Options options_;
};
