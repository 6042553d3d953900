#pragma once

#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/text_style.h"

#include <QColor>
#include <QTimer>
#include <QVariant>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

// A wheel picker: a column of seven rows 50 high whose middle row, under a band, holds
// the current value; three empty rows lie before the first value and after the last.
// Dragging reports each value as it reaches the band and then settles it there; a wheel
// notch, Up or Down move one row, PageUp and PageDown a page; a click on another row
// picks it.
class ValuePicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 50;
    static constexpr int kVisibleRows = 7;
    static constexpr int kEmptyRows = 3;
    static constexpr int kWheelNotch = 120;

    struct Options {
        QVariantList values;  // at least one
        QVariant value;
        std::function<void(const QVariant&)> onChanged;
        std::function<QString(const QVariant&)> label;  // the value's text form when not given
        std::optional<TextStyle> selectedStyle;
        QColor bandColor = KitColors::kPrimary;
        qreal bandRadius = 16;
    };

    explicit ValuePicker(Options options, QWidget* parent = nullptr);

    const QVariant& value() const { return options_.value; }
    // Rebuilt with another current value: it settles in the band.
    void setValue(const QVariant& value);

    // The list's scroll offset; the value at position k lies in the band at k × 50.
    qreal offset() const { return offset_; }
    // Scrolls to `offset` and reports the value that reaches the band.
    void scrollTo(qreal offset);
    // The position under the band now.
    int indexInBand() const;
    // The row (0 … values + 5) at `y` in the widget, or -1.
    int rowAt(int y) const;
    QString rowText(int row) const;
    // Settles the current value in the band (animated unless motion is reduced); nothing
    // while the list is being dragged. The timer after a scroll calls it; tests directly.
    void snap();
    bool isSnapping() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int indexOf(const QVariant& value) const;
    void step(int rows);
    QString labelOf(const QVariant& value) const;

    Options options_;
    qreal offset_ = 0;
    int wheelRemainder_ = 0;
    std::optional<QPointF> pressAt_;
    qreal pressOffset_ = 0;
    bool dragging_ = false;
    QTimer snapTimer_;
    QVariantAnimation* animation_ = nullptr;
};
