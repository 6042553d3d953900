/*
 * Shows a model's pictures in fixed-size cells and reports which one was chosen. The view has no
 * scroll bars, so its height has to match the rows the model fills. A change of cell side, column
 * count, model or row count therefore goes through updateHeight(), which fixes the height that
 * sizeHint() computes. Keys and left clicks both end in the chosen signal, and the point sent with
 * it tells them apart.
 */
#include "app/widget/user_card/picture_grid_view.h"

#include <QKeyEvent>
#include <QMouseEvent>

PictureGridView::PictureGridView(int columns, int cellSide, int spacing, QWidget* parent)
    : QListView(parent), columns_(columns), cellSide_(cellSide), spacing_(spacing) {
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    setWrapping(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setSpacing(spacing_ / 2);
    // No model is set yet, so this first height is that of a single row.
    setCellSide(cellSide);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PictureGridView::setCellSide(int side) {
    cellSide_ = side;
    setGridSize(QSize(side + spacing_, side + spacing_));
    setIconSize(QSize(side, side));
    updateHeight();
}

void PictureGridView::setColumns(int columns) {
    // At least 1, because sizeHint() divides by this count.
    columns_ = std::max(1, columns);
    updateHeight();
}

QModelIndex PictureGridView::indexNamed(const QString& name) const {
    if (!model()) return {};
    const QModelIndexList found =
        model()->match(model()->index(0, 0), kCellNameRole, name, 1, Qt::MatchExactly | Qt::MatchCaseSensitive);
    return found.isEmpty() ? QModelIndex() : found.first();
}

void PictureGridView::setModel(QAbstractItemModel* model) {
    QListView::setModel(model);
    if (!model) return;
    // The grid is as high as its rows, so it follows every change of their number.
    const auto follow = [this] { updateHeight(); };
    connect(model, &QAbstractItemModel::rowsInserted, this, follow);
    connect(model, &QAbstractItemModel::rowsRemoved, this, follow);
    connect(model, &QAbstractItemModel::modelReset, this, follow);
    updateHeight();
}

QSize PictureGridView::sizeHint() const {
    // Rounds up so that a partly filled last row counts: 7 cells in 3 columns give (7 + 2) / 3 = 3
    // rows. An empty grid still gets the height of one row below.
    const int rows = model() ? (model()->rowCount() + columns_ - 1) / columns_ : 0;
    const int step = cellSide_ + spacing_;
    return {columns_ * step + 2, std::max(rows, 1) * step + 2};
}

void PictureGridView::updateHeight() {
    setFixedHeight(sizeHint().height());
    updateGeometry();
}

void PictureGridView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        if (currentIndex().isValid()) {
            // (-1, -1) lies outside the cell, which marks a choice made by key.
            Q_EMIT chosen(currentIndex(), QPoint(-1, -1));
            event->accept();
            return;
        }
    }
    QListView::keyPressEvent(event);
}

void PictureGridView::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    QListView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && index.isValid()) {
        setCurrentIndex(index);
        // The point is relative to the cell: a release at (130, 20) on a cell starting at (120, 0)
        // sends (10, 20).
        Q_EMIT chosen(index, event->position().toPoint() - visualRect(index).topLeft());
    }
}
