/*
 * Presents the table engine's shown rows to Qt views as a table model, and keeps the views'
 * indexes on their rows when that set changes. rows_ holds, for each view row, an index into
 * list_, so the two are replaced together. When the engine publishes, old and new rows are matched
 * by key, at once or on a worker, and the result becomes a repaint, a reset, a reorder or a sliced
 * fill. fillGeneration_ ties queued work to the latest change, so late results are dropped. Cell
 * text, colours and painting come from callbacks in the columns and options, which are given the
 * list and the list index.
 */
#include "app/widget/table/advanced_table_model.h"

#include <QHash>
#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

AdvancedTableModel::AdvancedTableModel(TableEngine& engine, Options options, QObject* parent)
    : QAbstractTableModel(parent), engine_(engine), options_(std::move(options)) {
    // Published rows go through follow(), which may change the row count; a state change leaves
    // the rows alone and just has cells and headers read again.
    connect(&engine_, &TableEngine::published, this, &AdvancedTableModel::follow);
    connect(&engine_, &TableEngine::stateChanged, this, [this] {
        if (!rows_.empty()) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    });
    // Takes up what the engine already shows, since the signal tells of later changes only.
    follow();
}

// During a sliced fill this counts the rows inserted so far, not what the engine shows. A valid
// parent has no children, as the model is flat.
int AdvancedTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int AdvancedTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(engine_.columns().size()) + (options_.bulkSelection ? 1 : 0);
}

// Maps a view section to the engine's column. With bulk selection on, section 0 gives -1 and so
// nullptr, and section 1 gives column 0. The other methods read nullptr as the tick column, though
// a section out of range gives it too.
const CellWidget* AdvancedTableModel::columnAt(int section) const {
    const int c = section - (options_.bulkSelection ? 1 : 0);
    return c >= 0 && c < int(engine_.columns().size()) ? &engine_.columns()[std::size_t(c)] : nullptr;
}

QString AdvancedTableModel::keyOf(const TableRows& list, int rowIndex) const {
    // The selection id when rows have one, else the automation id, else the row's place.
    if (engine_.hasSelection()) return engine_.selectionIdIn(list, rowIndex);
    if (options_.rowTestId) return options_.rowTestId(list, rowIndex);
    return QString::number(rowIndex);
}

// Without ids the row's place is its own key, which spares building a string per row. The seed is
// fixed so that equal ids hash alike in the old and the new list.
quint64 AdvancedTableModel::keyHashOf(const TableRows& list, int rowIndex) const {
    if (!engine_.hasSelection() && !options_.rowTestId) return quint64(rowIndex);
    return quint64(qHash(keyOf(list, rowIndex), 0x6b657374));
}

// Takes over the engine's current rows. Raising the generation first turns queued fill steps and
// unfinished matches stale, so they can't touch rows_ after this point.
void AdvancedTableModel::follow() {
    // The rows the view was given so far are the model's rows from here on.
    ++fillGeneration_;
    filling_ = false;
    const std::vector<int>* shown = engine_.shownItems() ? &*engine_.shownItems() : nullptr;
    std::shared_ptr<const TableRows> list = engine_.shownList();
    // Filling an empty model or emptying a full one needs no keys.
    if (rows_.empty() || !shown || shown->empty() || !list || !list_) {
        if (!rows_.empty()) {
            beginRemoveRows({}, 0, rowCount() - 1);
            rows_ = {};
            // list_ has already let go of the old list when it is handed on for release, and rows_
            // is empty by then, so no index is left pointing into it.
            releaseTableRows(std::exchange(list_, nullptr));
            endRemoveRows();
        }
        if (shown && !shown->empty() && list) {
            releaseTableRows(std::exchange(list_, std::move(list)));
            // The model is empty here, so no place is marked present and the fill inserts each
            // row.
            startFill(*shown, std::vector<char>(shown->size(), 0));
        }
        return;
    }
    // The job holds its own copies of both row vectors and shares both lists, so a worker can
    // match while rows_ and list_ serve the view or the engine moves on.
    auto job = std::make_shared<FollowJob>();
    job->generation = fillGeneration_;
    job->list = std::move(list);
    job->rows = *shown;
    job->oldList = list_;
    job->oldRows = rows_;
    if (!options_.fillInSlices || std::max(rows_.size(), job->rows.size()) <= std::size_t(kFollowAtOnceRows)) {
        matchRows(*job);
        apply(*job);
        return;
    }
    // The view shows the rows it has until the match lands. The model waits for its
    // running matches when it goes, so `this` outlives them.
    filling_ = true;
    // Finished matches are dropped here, or the vector would gain an entry with each followed
    // change.
    std::erase_if(running_, [](const QFuture<void>& f) { return f.isFinished(); });
    running_.push_back(QtConcurrent::run(&engine_.workers(), [this, job] {
        matchRows(*job);
        // The result is queued back to the model's thread, because apply() changes rows_ and emits
        // model signals.
        QMetaObject::invokeMethod(
            this,
            [this, job] {
                // A follow() that ran in the meantime has raised the generation, and its own job
                // or fill replaces this one.
                if (job->generation == fillGeneration_) apply(*job);
            },
            Qt::QueuedConnection);
    }));
}

// Blocks until the running matches end, as they use the model and the engine's worker pool. The
// engine must therefore outlive the model.
AdvancedTableModel::~AdvancedTableModel() {
    ++fillGeneration_;
    for (QFuture<void>& match : running_) match.waitForFinished();
}

// Writes its result into the job alone: oldToNew[i] is the new place of old row i, or -1 when it
// is gone. It may run on a worker, and so may the selection id and rowTestId calls behind
// keyHashOf().
void AdvancedTableModel::matchRows(FollowJob& job) const {
    const std::size_t count = job.rows.size();
    const std::size_t oldCount = job.oldRows.size();
    job.oldToNew.assign(oldCount, -1);
    if (job.list == job.oldList) {
        // One list: a row is its index into it.
        job.same = job.rows == job.oldRows;
        // oldToNew is left at -1 here; apply() tests `same` first and doesn't read it.
        if (job.same) return;
        // `at` turns the new rows round, from list index to place. With old rows {0, 1, 2} and new
        // rows {2, 0}, `at` is {1, -1, 0}, and so is oldToNew: row 0 moves to place 1, row 1 is
        // gone, row 2 comes first. Each index must lie inside the list.
        std::vector<int> at(std::size_t(job.list->size()), -1);
        for (std::size_t i = 0; i < count; ++i) at[std::size_t(job.rows[i])] = int(i);
        for (std::size_t i = 0; i < oldCount; ++i) job.oldToNew[i] = at[std::size_t(job.oldRows[i])];
        return;
    }
    // Keys are hashed ids: 8 bytes a row.
    std::vector<quint64> keys(count);
    for (std::size_t i = 0; i < count; ++i) keys[i] = keyHashOf(*job.list, job.rows[i]);
    std::vector<quint64> oldKeys(oldCount);
    for (std::size_t i = 0; i < oldCount; ++i) oldKeys[i] = keyHashOf(*job.oldList, job.oldRows[i]);
    // Equal keys in equal order mean that no row moved, even though the list and its cell values
    // may differ.
    job.same = keys == oldKeys;
    if (job.same) return;
    QHash<quint64, int> newAt;
    newAt.reserve(qsizetype(count));
    // Inserting a key again replaces its entry, so keys {5, 7, 5} leave 2 entries for 3 rows,
    // which the size check below notices.
    for (std::size_t i = 0; i < count; ++i) newAt.insert(keys[i], int(i));
    // Keys that are not unique cannot be followed.
    job.unique = newAt.size() == qsizetype(count);
    for (std::size_t i = 0; i < oldCount; ++i) job.oldToNew[i] = newAt.value(oldKeys[i], -1);
}

// Puts a finished match into effect with the mildest signal that fits, and consumes the job. The
// order of the tests matters, since oldToNew means something only once `same` and the lack of
// unique keys are ruled out.
void AdvancedTableModel::apply(FollowJob& job) {
    filling_ = false;
    if (job.same) {
        // The indexes are taken over even when the keys match, because the same row can sit
        // elsewhere in the new list.
        rows_ = std::move(job.rows);
        releaseTableRows(std::exchange(list_, std::move(job.list)));
        if (!rows_.empty()) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        return;
    }
    if (!job.unique) {
        // Without unique keys no index can be moved to its row, so the views start afresh.
        beginResetModel();
        rows_ = std::move(job.rows);
        releaseTableRows(std::exchange(list_, std::move(job.list)));
        endResetModel();
        return;
    }
    // (A view that reads every row of each list itself takes it as one change.)
    const bool grows = options_.fillInSlices && job.rows.size() > job.oldRows.size() &&
                       std::all_of(job.oldToNew.begin(), job.oldToNew.end(), [](int to) { return to >= 0; });
    if (grows) {
        // Every row stayed: they take their new order among themselves, and the rows
        // that came follow a slice a turn, each inserted where it belongs.
        std::vector<char> present(job.rows.size(), 0);
        // Marks the new places that old rows already hold, so the fill skips them.
        for (const int to : job.oldToNew) present[std::size_t(to)] = 1;
        // Sorted places mean the old rows keep their order among themselves, so persistent indexes
        // stay right and just the list indexes change. With oldToNew {0, 2} and three new rows,
        // the model keeps two rows and the fill inserts place 1.
        if (std::is_sorted(job.oldToNew.begin(), job.oldToNew.end())) {
            for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i] = job.rows[std::size_t(job.oldToNew[i])];
            releaseTableRows(std::exchange(list_, std::move(job.list)));
            if (!rows_.empty()) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        } else {
            std::vector<int> order(rows_.size());  // the model's rows by their new place
            for (std::size_t i = 0; i < order.size(); ++i) order[i] = int(i);
            // With oldToNew {3, 0, 2}, order becomes {1, 2, 0} and rankOf {2, 0, 1}: old row 0
            // goes to model row 2 for now, and reaches place 3 once the fill inserts place 1.
            std::sort(order.begin(), order.end(),
                      [&](int a, int b) { return job.oldToNew[std::size_t(a)] < job.oldToNew[std::size_t(b)]; });
            std::vector<int> rankOf(order.size());
            std::vector<int> moved(order.size());
            for (std::size_t rank = 0; rank < order.size(); ++rank) {
                rankOf[std::size_t(order[rank])] = int(rank);
                moved[rank] = job.rows[std::size_t(job.oldToNew[std::size_t(order[rank])])];
            }
            Q_EMIT layoutAboutToBeChanged();
            // Read after the signal above, since views may create persistent indexes in answer to
            // it.
            const QModelIndexList before = persistentIndexList();
            QModelIndexList after;
            after.reserve(before.size());
            // An index without a row gets an invalid partner instead of being left out, as both
            // lists must pair up entry by entry.
            for (const QModelIndex& old : before)
                after.append(old.row() < int(rankOf.size()) ? createIndex(rankOf[std::size_t(old.row())], old.column())
                                                            : QModelIndex());
            rows_ = std::move(moved);
            releaseTableRows(std::exchange(list_, std::move(job.list)));
            changePersistentIndexList(before, after);
            Q_EMIT layoutChanged();
        }
        // job.rows was copied from, not moved, above because the fill still needs the full target
        // order.
        startFill(std::move(job.rows), std::move(present));
        return;
    }
    // One layout change, the views' indexes following their row (or going with it).
    Q_EMIT layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        // -1 makes the index invalid, so a selection or current cell on a removed row goes with
        // it.
        const int to = old.row() < int(job.oldToNew.size()) ? job.oldToNew[std::size_t(old.row())] : -1;
        after.append(to < 0 ? QModelIndex() : createIndex(to, old.column()));
    }
    rows_ = std::move(job.rows);
    releaseTableRows(std::exchange(list_, std::move(job.list)));
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged();
}

// Expects rows_ to hold exactly the rows marked present, in their new order. The first slice runs
// at once, so the view has something to show before the event loop turns.
void AdvancedTableModel::startFill(std::vector<int> rows, std::vector<char> present) {
    fillRows_ = std::move(rows);
    fillPresent_ = std::move(present);
    fillNext_ = 0;
    rows_.reserve(fillRows_.size());
    filling_ = true;
    fillStep(fillGeneration_);
}

// Queues the next slice so that input and painting get their turn in between. The generation is
// captured now, which lets fillStep() tell whether a newer change has come.
void AdvancedTableModel::scheduleFill() {
    QMetaObject::invokeMethod(
        this, [this, generation = fillGeneration_] { fillStep(generation); }, Qt::QueuedConnection);
}

// Inserts the next missing rows, up to a number of rows and a number of separate runs, then queues
// itself if places remain.
void AdvancedTableModel::fillStep(int generation) {
    // Every change of the engine's shown rows is published, and so follow() ends this fill.
    if (generation != fillGeneration_ || !filling_) return;
    // A view that reads every row itself takes them all at once.
    std::size_t budget = options_.fillInSlices ? std::size_t(kFillSliceRows) : fillRows_.size();
    // Runs are limited as well as rows, because each one costs the views an insert notice, however
    // short it is.
    int runs = options_.fillInSlices ? kFillSliceRuns : std::numeric_limits<int>::max();
    const std::size_t count = fillRows_.size();
    // The model has every row before fillNext_, so a run that comes there is inserted
    // at that very row.
    while (fillNext_ < count && budget > 0 && runs > 0) {
        // Skipping a present row costs no budget, as it is already in the model.
        if (fillPresent_[fillNext_]) {
            ++fillNext_;
            continue;
        }
        std::size_t end = fillNext_;
        while (end < count && !fillPresent_[end] && end - fillNext_ < budget) ++end;
        // `end` is one past the run, while Qt wants the last row itself. With places {missing,
        // present, missing, missing} the runs are 0 to 0 and then 2 to 3, each landing at its
        // final row.
        beginInsertRows({}, int(fillNext_), int(end) - 1);
        rows_.insert(rows_.begin() + std::ptrdiff_t(fillNext_), fillRows_.begin() + std::ptrdiff_t(fillNext_),
                     fillRows_.begin() + std::ptrdiff_t(end));
        endInsertRows();
        budget -= end - fillNext_;
        fillNext_ = end;
        --runs;
    }
    while (fillNext_ < count && fillPresent_[fillNext_]) ++fillNext_;
    // Present rows at the tail were skipped just above, so no further turn is queued for them
    // alone.
    if (fillNext_ < count) {
        scheduleFill();
        return;
    }
    filling_ = false;
    fillRows_ = {};
    fillPresent_ = {};
}

// Goes from the view's row through rows_ to the list index. With rows_ {4, 2}, view row 0 reads
// row 4 of the list.
QVariant AdvancedTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || !list_) return {};
    const TableRows& all = *list_;
    const int row = rows_[std::size_t(index.row())];
    if (row < 0 || row >= all.size()) return {};  // a row that is leaving the old list
    switch (role) {
    case Qt::DisplayRole: {
        const CellWidget* c = columnAt(index.column());
        if (!c) return {};
        // A column's own text comes before the text form of its value.
        if (c->cellText) return c->cellText(all, row);
        return c->getValue ? c->getValue(all, row).textForm() : QString();
    }
    case Qt::ForegroundRole: {
        const CellWidget* c = columnAt(index.column());
        if (!c || !c->cellColor) return {};
        const QColor color = c->cellColor(all, row);
        return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::ToolTipRole: {
        const CellWidget* c = columnAt(index.column());
        if (!c || !c->cellToolTip) return {};
        const QString tip = c->cellToolTip(all, row);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::CheckStateRole:
        // Columns with data give no check state, so a view draws no tick box in them.
        if (columnAt(index.column())) return {};
        return engine_.selectedIds().contains(engine_.selectionIdIn(list_, row)) ? Qt::Checked : Qt::Unchecked;
    case RowTestIdRole: return options_.rowTestId ? options_.rowTestId(all, row) : QString();
    case CardLinesRole: return options_.cardLines ? options_.cardLines(all, row) : QVariant();
    case RowIdRole: return keyOf(all, row);
    case RowIndexRole: return row;
    case HighlightRole: return options_.isRowHighlighted ? options_.isRowHighlighted(all, row) : false;
    // Striping goes by the view's row, so the bands still alternate after sorting or filtering.
    case StripeRole: return index.row() % 2 == 0;
    case SelectedRole:
        return options_.bulkSelection && engine_.selectedIds().contains(engine_.selectionIdIn(list_, row));
    default: return {};
    }
}

// `row` is the view's row; the callback gets the list index. Nothing is drawn for a row outside
// either range.
void AdvancedTableModel::wrapRow(QPainter& painter, const QRect& rect, int row) const {
    if (!options_.rowWrapper || !list_ || row < 0 || row >= rowCount()) return;
    const int at = rows_[std::size_t(row)];
    if (at >= 0 && at < list_->size()) options_.rowWrapper(painter, rect, *list_, at);
}

// False means that nothing was drawn, so the caller can tell whether a card painter took the row.
bool AdvancedTableModel::paintCard(QPainter& painter, const QRect& card, int row) const {
    if (!options_.cardPainter || !list_ || row < 0 || row >= rowCount()) return false;
    const int at = rows_[std::size_t(row)];
    if (at < 0 || at >= list_->size()) return false;
    options_.cardPainter(painter, card, *list_, at);
    return true;
}

bool AdvancedTableModel::paintCell(QPainter& painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rowCount() || !list_) return false;
    const CellWidget* c = columnAt(index.column());
    const int at = rows_[std::size_t(index.row())];
    if (!c || !c->cellPainter || at < 0 || at >= list_->size()) return false;
    c->cellPainter(painter, option, *list_, at);
    return true;
}

// Returns null when the column has no editor or the row can't be resolved.
QWidget* AdvancedTableModel::createCellEditor(QWidget* parent, const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rowCount() || !list_) return nullptr;
    const CellWidget* c = columnAt(index.column());
    const int at = rows_[std::size_t(index.row())];
    if (!c || !c->cellEditor || at < 0 || at >= list_->size()) return nullptr;
    return c->cellEditor(parent, *list_, at);
}

// Accepts the tick column's check state and nothing else. It emits no change itself; the repaint
// follows from the engine's stateChanged.
bool AdvancedTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || columnAt(index.column())) return false;
    const int row = rows_[std::size_t(index.row())];
    // Values other than Checked, a partial one included, clear the row's selection.
    const bool on = value.value<Qt::CheckState>() == Qt::Checked;
    // A row of the engine's shown rows is counted at once; while the view catches up the
    // engine counts again.
    if (filling_)
        engine_.toggleRowSelection(engine_.selectionIdIn(list_, row), on);
    else
        engine_.toggleShownRowSelection(list_, row, on);
    return true;
}

// A null column stands for the select-all section. Text and state are read from the engine on each
// call, so the headerDataChanged sent on stateChanged is enough to refresh them.
QVariant AdvancedTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    const CellWidget* c = columnAt(section);
    switch (role) {
    case Qt::DisplayRole:
        if (!c) {
            // The header cannot paint a tick box: the tri-state select-all as a glyph.
            switch (engine_.selectAllVisibleValue()) {
            case Qt::Checked: return u"\u2611"_s;
            case Qt::PartiallyChecked: return u"\u229F"_s;
            default: return u"\u2610"_s;
            }
        }
        // `c` is set from here on, as each branch of the switch above returns.
        if (c->widget) return {};  // the column's own widget covers the section
        if (!c->sortable) return c->columnName;
        switch (engine_.sortOf(c->columnName)) {
        case SortTypeEnum::ASC: return QString(c->columnName + u" \u2193"_s);
        case SortTypeEnum::DESC: return QString(c->columnName + u" \u2191"_s);
        case SortTypeEnum::NONE: return QString(c->columnName + u" \u21C5"_s);
        }
        return c->columnName;
    case Qt::CheckStateRole: return c ? QVariant() : QVariant::fromValue(engine_.selectAllVisibleValue());
    case SortRole: return c ? int(engine_.sortOf(c->columnName)) : int(SortTypeEnum::NONE);
    case LabelRole: return c ? c->columnName : QString();
    case SortableRole: return c && c->sortable;
    case Qt::ToolTipRole: return c ? c->columnName : QString();
    case Qt::AccessibleTextRole:
        // What the filter icon and sort state read as, for the header's keyboard path.
        return c ? c->columnName : QString();
    // 0 means no filter to offer, 1 a filter that is not in use, 2 one in use. Active filters are
    // matched by column name, so columns sharing a name would show the same state.
    case FilterRole: {
        if (!c || c->widget || c->filterType == FilterTypeEnum::NONE || c->columnName.isEmpty()) return 0;
        const auto& active = engine_.activeFilters();
        const bool filtered = std::any_of(active.begin(), active.end(),
                                          [&](const TableFilterEntry& e) { return e.label == c->columnName; });
        return filtered ? 2 : 1;
    }
    case FilterGlyphRole:
        if (!c) return 0;
        switch (c->filterType) {
        case FilterTypeEnum::DATE:
        case FilterTypeEnum::DATE_DB: return 0xe916;   // date_range
        case FilterTypeEnum::DURATION: return 0xe425;  // timer
        // Also reached by columns without a filter, so FilterRole has to be asked whether an icon
        // belongs there at all.
        default: return 0xe152;                        // filter_list
        }
    default: return {};
    }
}

Qt::ItemFlags AdvancedTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // The tick column alone can be checked, in step with what setData() accepts.
    if (!columnAt(index.column())) f |= Qt::ItemIsUserCheckable;
    return f;
}

QHash<int, QByteArray> AdvancedTableModel::roleNames() const {
    // Starts from Qt's own names, so the standard roles stay reachable by name beside the added
    // ones.
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names.insert(RowTestIdRole, "rowTestId");
    names.insert(RowIdRole, "rowId");
    names.insert(RowIndexRole, "rowIndex");
    names.insert(HighlightRole, "highlight");
    names.insert(StripeRole, "stripe");
    names.insert(SelectedRole, "selected");
    return names;
}
