#pragma once

#include <QColor>
#include <QMargins>
#include <QString>
#include <QWidget>

class QPainter;

#include <optional>

// The small coloured pill that shows a status or a count; the whole text is its tool tip.
class StatusBadge : public QWidget {
    Q_OBJECT
public:
    enum class Shape { rectangle, circle };

    struct Options {
        QString text;
        QColor color;
        std::optional<QColor> backgroundColor;  // the colour at alpha 0.1 when absent
        std::optional<qreal> cornerRadius;      // 8 when absent; unused for a circle
        Shape shape = Shape::rectangle;
        std::optional<QMargins> padding;  // 8 left and right, 4 top and bottom when absent
        std::optional<int> width;
        int maxLines = 1;
        std::optional<QString> testId;
    };

    explicit StatusBadge(Options options, QWidget* parent = nullptr);

    // Paints a one-line rectangle badge as the widget draws it, sized to its text (at most
    // `area`'s width, then cut) and placed in `area` by `alignment`: for a table's cells,
    // which are painted without a widget per row. Answers the rectangle drawn.
    static QRect paint(QPainter& painter, const QRect& area, const Options& options,
                       Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

    QColor backgroundColor() const;
    // The corner radius painted: none for a circle.
    qreal cornerRadius() const;
    // The lines drawn, the last one cut with an ellipsis when the text is longer.
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList linesFor(int textWidth) const;
    int circleFreeHeight(int width) const;
    QMargins padding() const;

    Options options_;
};
