/*
 * Keeps widgets for the cells near the visible rows, plus a focused one, and makes or deletes them
 * as the view moves. Scrolling, resizing, new data and a jump to a cell all end in layoutCells,
 * which sizes the content, works out the index range to keep, drops the rest and asks the factory
 * for what is absent. The hash from index to widget records what exists, so code that deletes a
 * cell must also take it out of there.
 */
#include "app/widget/activity_cards/activity_card_grid.h"

#include <QApplication>
#include <QResizeEvent>
#include <QScrollBar>

ActivityCardGrid::ActivityCardGrid(Options options, QWidget* parent) : QScrollArea(parent), options_(options) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    setWidget(content_);
    viewport()->setAutoFillBackground(false);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutCells(); });
}

// Rounds up so that a part-filled row counts: 7 cells in 3 columns give (7 + 2) / 3 = 3 rows.
int ActivityCardGrid::rows() const { return (count_ + options_.columns - 1) / options_.columns; }

int ActivityCardGrid::cellWidth() const {
    const int available = viewport()->width() - options_.margins.left() - options_.margins.right();
    return std::max(1, (available - (options_.columns - 1) * options_.spacing) / options_.columns);
}

void ActivityCardGrid::setCells(int count, CellFactory factory) {
    for (QWidget* cell : std::as_const(cells_)) delete cell;
    cells_.clear();
    count_ = count;
    factory_ = std::move(factory);
    layoutCells();
}

void ActivityCardGrid::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    layoutCells();
}

void ActivityCardGrid::layoutCells() {
    const int width = cellWidth();
    const int rowStep = options_.cellHeight + options_.spacing;
    // No spacing follows the last row: 3 rows of 100 with spacing 12 give 336 - 12 = 324. Without
    // rows this would be -12, hence the floor of 0.
    const int totalHeight =
        options_.margins.top() + options_.margins.bottom() + std::max(0, rows() * rowStep - options_.spacing);
    content_->resize(viewport()->width(), totalHeight);
    if (width != builtWidth_) {
        // Cells are made for their width: a new width makes them anew.
        for (QWidget* cell : std::as_const(cells_)) delete cell;
        cells_.clear();
        builtWidth_ = width;
    }
    const int top = verticalScrollBar()->value() - options_.margins.top();
    // With a row step of 112, no top margin, scroll 500 and a view 300 high, the rows run from 500
    // / 112 - 1 = 3 to 800 / 112 + 1 = 8. An empty grid ends with last = -1, so nothing is built.
    const int firstRow = std::max(0, top / rowStep - 1);
    const int lastRow = std::min(rows() - 1, (top + viewport()->height()) / rowStep + 1);
    const int first = firstRow * options_.columns;
    const int last = std::min(count_ - 1, (lastRow + 1) * options_.columns - 1);
    for (auto it = cells_.begin(); it != cells_.end();) {
        if (it.key() < first || it.key() > last) {
            // A card that has the focus stays until the focus leaves it.
            if (it.value()->isAncestorOf(QApplication::focusWidget()) || it.value()->hasFocus()) {
                ++it;
                continue;
            }
            delete it.value();
            it = cells_.erase(it);
        } else {
            ++it;
        }
    }
    if (!factory_) return;
    // Cells are created as they come into view, not by index, so the tab chain is joined again on
    // each layout.
    QWidget* previous = nullptr;
    for (int index = first; index <= last; ++index) {
        QWidget* cell = cells_.value(index, nullptr);
        if (!cell) {
            cell = factory_(index, width, content_);
            if (!cell) continue;
            cells_.insert(index, cell);
        }
        const int row = index / options_.columns;
        const int column = index % options_.columns;
        cell->setGeometry(options_.margins.left() + column * (width + options_.spacing),
                          options_.margins.top() + row * rowStep, width, options_.cellHeight);
        cell->show();
        // Tab goes through the cards in reading order.
        if (previous) QWidget::setTabOrder(previous, cell);
        previous = cell;
    }
}

void ActivityCardGrid::ensureCellVisible(int index) {
    if (index < 0 || index >= count_) return;
    const int rowStep = options_.cellHeight + options_.spacing;
    const int y = options_.margins.top() + (index / options_.columns) * rowStep;
    // Aims at the middle of the cell with half its height plus the spacing as margin, which brings
    // in the whole cell.
    ensureVisible(0, y + options_.cellHeight / 2, 0, options_.cellHeight / 2 + options_.spacing);
    layoutCells();
}

// Scrolling the newly focused card into view also builds the row beyond it, which the next Tab may
// need.
bool ActivityCardGrid::focusNextPrevChild(bool next) {
    const bool moved = QScrollArea::focusNextPrevChild(next);
    if (QWidget* focused = QApplication::focusWidget(); focused && content_->isAncestorOf(focused)) {
        for (auto it = cells_.cbegin(); it != cells_.cend(); ++it)
            if (it.value() == focused || it.value()->isAncestorOf(focused)) {
                ensureCellVisible(it.key());
                break;
            }
    }
    return moved;
}
