#pragma once

#include <QHeaderView>

// The grid's header: each filterable column's section ends in its filter icon (by filter
// kind, filled while the column is filtered); a click on the icon asks for the column's
// filter, a click elsewhere sorts. Icons and labels have their own tooltips.
class TableHeaderView : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int kIconSize = 16;
    static constexpr int kIconPadding = 8;

    explicit TableHeaderView(QWidget* parent = nullptr);

    // The filter icon's place in the viewport; empty when the section has none.
    QRect filterIconRect(int section) const;
    // The least width that shows the section's label (with its sort mark) and its filter
    // icon whole.
    int minimumSectionWidth(int section) const;

Q_SIGNALS:
    void filterClicked(int section);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    int filterSectionAt(QPoint at) const;
};
