#pragma once

#include <QStyledItemDelegate>

// Paints one cell of a grid row: the orange highlight, the selection fill and the
// light stripe of even rows (back to front), then the text or the tick box.
class TableRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A column's real control, made only for the hovered or current row.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The controls read and write their record themselves.
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
};

// Paints one phone card: its lines of captioned cells (the model's CardLinesRole).
class TableCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The card drawn inside an item's rectangle.
    static QRect cardRect(const QRect& item);
};
