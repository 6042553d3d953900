#pragma once

#include "app/widget/table/table_engine.h"

#include <QAbstractTableModel>
#include <QFuture>

class QPainter;
class QStyleOptionViewItem;

#include <functional>
#include <memory>
#include <vector>

// The rows a table shows, as a Qt model over the engine's shown indexes. A published
// list that follows another is matched to it by row id on a worker thread, the view
// keeping the rows it has meanwhile, and lands as a change of data when no row moved;
// as a list that grows when every row stayed (the rows that stayed take their new order
// in one layout change, the rows that came are inserted a slice a turn); else as one
// layout change that carries the views' indexes to their rows. So views keep their
// scroll position, current row and focus. Column 0 is the tick box of bulk selection
// when that is on.
class AdvancedTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        RowTestIdRole = Qt::UserRole + 1,  // the automation id of a row, or empty
        RowIdRole,                         // the key rows are followed by
        RowIndexRole,                      // the index into the engine's received list
        HighlightRole,                     // bool: the orange fill
        StripeRole,                        // bool: the light stripe of even rows
        SelectedRole,                      // bool: ticked for bulk actions
        SortRole,                          // header: the column's SortTypeEnum as int
        CardLinesRole,                     // phone card: lists of {label, text, flex}
        FilterRole,                        // header: 0 no filter, 1 filterable, 2 filtered
        FilterGlyphRole,                   // header: the filter icon's code point by filter kind
        LabelRole,                         // header: the column's label
        SortableRole,                      // header: whether the column sorts
    };

    // Paints over a finished row or card, outermost: the row's own rectangle and its row.
    using RowWrapper = std::function<void(QPainter&, const QRect&, const TableRows&, int)>;

    struct Options {
        std::function<QString(const TableRows&, int)> rowTestId;
        std::function<bool(const TableRows&, int)> isRowHighlighted;
        bool bulkSelection = false;
        std::function<QVariant(const TableRows&, int)> cardLines;
        RowWrapper rowWrapper;
        // Paints a phone card's inside itself, over the card's rectangle (instead of its lines).
        RowWrapper cardPainter;
        // A first fill reaches the view in slices (a grid or a plain list); off for a
        // view that reads every row of each published list itself.
        bool fillInSlices = true;
    };

    // A first fill of more rows than this gives the view one slice of them per event-loop
    // turn: a view pays for a jump of the row count row by row (a header's sections). A
    // list that grows inserts its new rows likewise, in at most kFillSliceRuns places a
    // turn (each place costs the view a pass over its rows).
    static constexpr int kFillSliceRows = 32'768;
    static constexpr int kFillSliceRuns = 64;
    // A list that follows another is matched to it by row id at once up to this many rows,
    // else on a worker thread.
    static constexpr int kFollowAtOnceRows = 4096;

    AdvancedTableModel(TableEngine& engine, Options options, QObject* parent = nullptr);
    ~AdvancedTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool hasSelectionColumn() const { return options_.bulkSelection; }
    // The engine column shown in `section`, or null for the tick box.
    const CellWidget* columnAt(int section) const;
    bool hasRowWrapper() const { return bool(options_.rowWrapper); }
    // Runs the row wrapper for a model row over `rect`, the whole row.
    void wrapRow(QPainter& painter, const QRect& rect, int row) const;
    // Paints a phone card through the card painter; false when there is none.
    bool paintCard(QPainter& painter, const QRect& card, int row) const;
    // Paints a cell through its column's painter; false when the column has none.
    bool paintCell(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // A cell's real control, when its column has one.
    QWidget* createCellEditor(QWidget* parent, const QModelIndex& index) const;
    // The received-list index of a model row.
    int rowIndex(int row) const { return rows_[std::size_t(row)]; }
    // Whether the published rows are still reaching the view slice by slice.
    bool isFilling() const { return filling_; }
    // The received list the model's rows index into; it lags the engine's while the view
    // catches up.
    const std::shared_ptr<const TableRows>& list() const { return list_; }

private:
    void follow();
    // The match of a list that follows the model's: where each of the model's rows goes.
    struct FollowJob {
        int generation = 0;
        std::shared_ptr<const TableRows> list;
        std::vector<int> rows;
        std::shared_ptr<const TableRows> oldList;
        std::vector<int> oldRows;
        bool same = true;           // no row moved, left or came
        bool unique = true;         // the keys can be followed
        std::vector<int> oldToNew;  // by the model's row: its new row, or -1
    };
    // Starts filling the model towards `rows` of `list_`, `present` marking those it has
    // (in the same order); the first slice at once.
    void startFill(std::vector<int> rows, std::vector<char> present);
    void scheduleFill();
    void fillStep(int generation);
    // Matches the job's lists: pure, so it runs on any thread.
    void matchRows(FollowJob& job) const;
    // The model's rows become the job's in one change.
    void apply(FollowJob& job);
    QString keyOf(const TableRows& list, int rowIndex) const;
    // The key rows are followed by, hashed: the id's hash, or the row's own index.
    quint64 keyHashOf(const TableRows& list, int rowIndex) const;

    TableEngine& engine_;
    Options options_;
    std::shared_ptr<const TableRows> list_;  // the received list rows_ index into
    std::vector<int> rows_;
    bool filling_ = false;
    int fillGeneration_ = 0;  // a newer list ends an older one's fill or follow
    // The fill under way: the rows the model grows to, which of them it has, and the
    // first it may lack (it has every row before).
    std::vector<int> fillRows_;
    std::vector<char> fillPresent_;
    std::size_t fillNext_ = 0;
    std::vector<QFuture<void>> running_;
};
