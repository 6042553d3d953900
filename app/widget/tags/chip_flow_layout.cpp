/*
 * Wraps items into rows with one routine, arrange, that both measures and places: heightForWidth
 * runs it without moving anything and setGeometry runs it for real, so the height promised matches
 * the rows drawn. The layout owns its items until takeAt hands one over.
 */
#include "app/widget/tags/chip_flow_layout.h"

#include <QWidget>

ChipFlowLayout::ChipFlowLayout(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) {
    setContentsMargins(0, 0, 0, 0);
    setAlignment(Qt::AlignHCenter);
}

ChipFlowLayout::~ChipFlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void ChipFlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

// The null past the end is what stops loops that call takeAt(0) until nothing is left.
QLayoutItem* ChipFlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

// The largest single item sets the minimum, since rows can wrap down to one item each.
QSize ChipFlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize ChipFlowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        width += item->sizeHint().width() + (width > 0 ? gap_ : 0);
        height = qMax(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void ChipFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int ChipFlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    int top = area.top();
    int used = 0;
    QList<QLayoutItem*> row;
    int rowWidth = 0;
    int rowHeight = 0;
    const auto placeRow = [&] {
        if (row.isEmpty()) return;
        int x = area.left();
        if (horizontal & Qt::AlignHCenter)
            x += (area.width() - rowWidth) / 2;
        else if (horizontal & Qt::AlignRight)
            x += area.width() - rowWidth;
        if (apply)
            for (QLayoutItem* item : row) {
                const QSize hint = item->sizeHint();
                item->setGeometry(QRect(QPoint(x, top + (rowHeight - hint.height()) / 2), hint));
                x += hint.width() + gap_;
            }
        // Leaves out the gap after the last row: two rows of 20 with a gap of 8 use 48, not 56.
        used = top + rowHeight - area.top();
        top += rowHeight + gap_;
        row.clear();
        rowWidth = 0;
        rowHeight = 0;
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // In an area 100 wide, items of 40 with a gap of 8 need 88 for two and 136 for three, so
        // the third wraps. An item wider than the area gets a row to itself at its full width.
        const int needed = rowWidth + (row.isEmpty() ? 0 : gap_) + hint.width();
        if (!row.isEmpty() && needed > area.width()) placeRow();
        rowWidth += (row.isEmpty() ? 0 : gap_) + hint.width();
        rowHeight = qMax(rowHeight, hint.height());
        row.append(item);
    }
    placeRow();
    const QMargins m = contentsMargins();
    return used + m.top() + m.bottom();
}
