#pragma once

#include "app/widget/theme/kit_colors.h"

#include <QColor>
#include <QFrame>

// A box that paints its own rounded ground and, when the colour is valid and not
// transparent, a 1-point border: the kit's white bordered cards and tinted notice boxes.
class RoundedBox : public QFrame {
public:
    explicit RoundedBox(QWidget* parent = nullptr, QColor fill = KitColors::kSurface,
                        QColor border = KitColors::kBorder, qreal radius = 12);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor border_;
    qreal radius_;
};
