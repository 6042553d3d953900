#pragma once

#include <QListView>
#include <QModelIndex>

// A grid of picture cells drawn by a delegate over one model: cells of a fixed side in
// rows of a fixed count, as high as its rows (it never scrolls by itself; the page
// around it does). Arrows move, a click, Enter or Space chooses. Each cell is named by
// its model's kCellNameRole (tests find cells by it) and read by its AccessibleTextRole.
class PictureGridView : public QListView {
    Q_OBJECT
public:
    static constexpr int kCellNameRole = Qt::UserRole + 100;

    PictureGridView(int columns, int cellSide, int spacing, QWidget* parent = nullptr);

    void setCellSide(int side);
    void setColumns(int columns);
    int cellSide() const { return cellSide_; }
    int columns() const { return columns_; }

    // The row whose cell is named `name`, or an invalid index.
    QModelIndex indexNamed(const QString& name) const;
    // The cell's rectangle in the viewport's coordinates.
    QRect cellRect(const QModelIndex& index) const { return visualRect(index); }

    void setModel(QAbstractItemModel* model) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // A cell was chosen; `at` is where a click landed in the cell (none from a key).
    void chosen(const QModelIndex& index, QPoint at);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateHeight();

    int columns_;
    int cellSide_;
    int spacing_;
};
