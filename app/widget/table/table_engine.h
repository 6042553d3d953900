#pragma once

#include "app/widget/subscription_bag.h"
#include "app/widget/table/cell_widget.h"
#include "app/widget/table/table_filter.h"
#include "app/widget/table/table_rows.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The widget-free heart of a data table: it subscribes to the screen's rows, holds back
// rapid same-length updates, and filters, searches and sorts them on a worker thread over
// a snapshot (the received list never changes), publishing the shown rows as indexes into
// the received list in one piece. A result made for data, filters or sorts that changed
// since is dropped. Short lists are worked on the UI thread in a turn of their own. It
// also keeps what the views read on every repaint: the bulk selection's counts and each
// choice column's distinct values. Views and the model only read it and call its
// operations.
//
// Every timer's work is a public method that first checks, on the injected clock, that
// it is due; the timers only call it, so tests move the fake clock and call it.
class TableEngine : public QObject {
    Q_OBJECT
public:
    using DataHandler = std::function<void(std::shared_ptr<const TableRows>)>;
    // The screen's source for the given database filters: a subscription that delivers
    // row lists to the handler, or none (the spinner stays).
    using ItemsStream =
        std::function<std::optional<platform::Subscription>(const std::vector<TableFilterEntry>&, DataHandler)>;

    struct Settings {
        std::vector<CellWidget> columns;
        ItemsStream itemsStream;
        std::optional<int> dataThrottleMs;  // 1000 when absent
        std::function<QString(const TableRows&, int row)> selectionId;
    };
    struct Dependencies {
        // The corrected clock in the family's zone.
        std::function<QDateTime()> dateTimeNow;
    };

    static constexpr int kDefaultThrottleMs = 1000;
    static constexpr int kSpinnerDelayMs = 500;
    static constexpr int kSliceSize = 100;
    static constexpr int kDayCheckMs = 60'000;
    static constexpr int kSearchDebounceMs = 300;
    // A sort of up to this many rows finishes in the turn that asked for it, and a pass or
    // a selection count over a list this short runs on the UI thread in a turn of its own;
    // longer work goes to a worker thread and lands once.
    static constexpr std::size_t kSortAtOnceRows = 2048;
    static constexpr int kWorkOnUiRows = 2048;
    // A pass over a list of at least this many rows, while the table shows none, first
    // hands over a page of kFirstPageRows: the first rows as delivered that pass, sorted
    // among themselves; the whole result replaces it.
    static constexpr int kFirstPageFrom = 20'000;
    static constexpr int kFirstPageRows = 128;
    // The threads a table works on: a few, so a long list's work leaves the UI thread
    // and the rest of the program their share of the processors.
    static constexpr int kWorkerThreads = 2;
    // The caches of a replaced list of at least this many rows are freed on a worker thread.
    static constexpr int kReleaseCachesOffThreadFrom = 1000;

    TableEngine(Settings settings, Dependencies dependencies, QObject* parent = nullptr);
    ~TableEngine() override;

    // The table's worker threads (its model matches lists on them too).
    QThreadPool& workers() { return workers_; }

    // Fills the defaults, starts the day check and subscribes; once, after the owner connected.
    void start();

    const std::vector<CellWidget>& columns() const { return settings_.columns; }
    const CellWidget* column(const QString& label) const;
    const std::shared_ptr<const TableRows>& allItems() const { return allItems_; }
    int allCount() const { return allItems_ ? allItems_->size() : 0; }
    // Indexes into shownList() in shown order; absent while a slow pass shows the spinner.
    const std::optional<std::vector<int>>& shownItems() const { return shownItems_; }
    // The received list the shown rows come from: allItems() once its pass published.
    const std::shared_ptr<const TableRows>& shownList() const { return shownList_; }
    bool isLoading() const { return isLoading_; }
    const QString& searchText() const { return searchText_; }
    const std::vector<TableFilterEntry>& activeFilters() const { return activeFilters_; }
    const std::vector<TableFilterEntry>& defaultFilters() const { return defaultFilters_; }
    const std::vector<TableSortEntry>& activeSorts() const { return activeSorts_; }
    const std::vector<TableSortEntry>& defaultSorts() const { return defaultSorts_; }
    int throttleMs() const { return throttleMs_; }
    int filterGeneration() const { return filterGeneration_; }
    bool hasSubscription() const { return !feed_.empty(); }

    // Replaces the active filters and applies them (a popup's or a control's apply).
    void setActiveFilters(std::vector<TableFilterEntry> filters);
    // Re-subscribes when the database filters changed by value, else runs a pass.
    void onDatabaseFilterChanged();
    // Starts a filter pass over allItems() with the current search text.
    void onFilter();
    // The search field's change: lower-cased and trimmed; a new text filters 300 ms later.
    void onTextSearch(const QString& text);
    // Restores default filters and sorts, clears the search and applies them.
    void resetAll();
    // One step of a column's sort cycle: unsorted, ascending, descending, unsorted.
    void desktopOnTapSort(const QString& label);
    // The sort direction of a column's first entry, NONE without one.
    SortTypeEnum sortOf(const QString& label) const;

    // Timer work, due on the injected clock.
    void onDataTimer();
    void onSpinnerTimer();
    void onSearchTimer();
    void refreshOnDateChange();
    bool isDataHeld() const { return bool(heldItems_); }
    // Whether the newest filter pass, or the sort of a header tap, has yet to publish.
    bool isPassRunning() const { return publishedGeneration_ != filterGeneration_ || tapSortGeneration_ != 0; }

    // Selection by the rows' selection ids. The engine keeps, beside the ids, the selected
    // rows of the list they were counted over and how many of the shown rows are selected,
    // so the header and the bar of bulk actions read counts, never walk the rows. A count
    // over a long list is made on a worker thread; until it lands the counts are the last.
    bool hasSelection() const { return bool(settings_.selectionId); }
    const QSet<QString>& selectedIds() const { return selectedIds_; }
    // The selection id of a row of shownList().
    QString selectionIdOf(int row) const { return selectionIdIn(shownList_, row); }
    QString selectionIdIn(const std::shared_ptr<const TableRows>& list, int row) const {
        return list ? selectionIdIn(*list, row) : QString();
    }
    QString selectionIdIn(const TableRows& list, int row) const;
    void toggleRowSelection(const QString& id, bool selected);
    // The same for a shown row of `list` (the model's list): counted at once when `list` is
    // the one the counts are kept for.
    void toggleShownRowSelection(const std::shared_ptr<const TableRows>& list, int row, bool selected);
    Qt::CheckState selectAllVisibleValue() const;
    void toggleSelectAllVisible();
    void clearSelection();
    // Rows of selectedList() whose id is selected, in its order, shown or not.
    const std::vector<int>& selectedEntities() const { return selectedRows_; }
    const std::shared_ptr<const TableRows>& selectedList() const { return selectedList_; }
    int selectedCount() const { return int(selectedRows_.size()); }
    int shownSelectedCount() const { return shownSelected_; }
    // Whether a count of the selection is still being made.
    bool isSelectionCounting() const { return selectionCounting_ != 0; }

    // The distinct values of a choice column over every received row with how many rows
    // hold each (the elements of list values each count), first seen first; kept as each
    // list arrives. Absent until the newest list's values are counted.
    using ValueCounts = std::vector<std::pair<TableValue, int>>;
    const ValueCounts* distinctValues(const QString& label) const;
    // The same values in the choice popup's order (members by declaration, other values
    // by their natural order), sorted when they were counted.
    const std::vector<TableValue>* sortedDistinctValues(const QString& label) const;

    // The built-in tests of one column; pure, so tests call them on their own.
    static bool filterCompareValues(const TableValue& value, const std::vector<const TableFilterValue*>& filters);
    static int sortCompareValues(const TableValue& x, const TableValue& y);
    // The key values equal as the choice filter compares them share: members by type and
    // place, numbers by value (3 and 3.0 alike), the rest by kind and text form.
    static QString distinctKey(const TableValue& v);

Q_SIGNALS:
    // The shown rows were published (a pass or a sort ended).
    void published();
    // Loading, search, filters, sorts or selection changed.
    void stateChanged();
    // The selection or its counts changed.
    void selectionChanged();
    // The distinct values of the choice columns were counted for a new list.
    void distinctValuesChanged();

private:
    struct ListCache;
    struct Job;
    struct JobResult;
    struct DistinctJob;

    qint64 nowMs() const;
    void computeDefaultFilters();
    void startDateChangeRefreshTimer();
    void onData(std::shared_ptr<const TableRows> rows);
    void applyRows(std::shared_ptr<const TableRows> rows);
    // Sorts `rows` of `list` by the active sorts and publishes them: at once when short,
    // else on a worker thread (a header tap's sort of the shown rows).
    void doSorting(std::optional<std::vector<int>> rows, std::shared_ptr<const TableRows> list);
    std::shared_ptr<Job> newJob(std::shared_ptr<const TableRows> list);
    // Runs a job on a worker thread, or on the UI thread in a later turn when `onUi`.
    void run(std::shared_ptr<Job> job, bool onUi);
    static JobResult work(const Job& job);
    // Sorts `rows` of the job's list by its keys, stable; false when it was overtaken.
    // `cached`: the keys are kept in the list's caches (the whole pass's rows).
    static bool sortRows(const Job& job, std::vector<int>& rows, bool cached);
    void landFirstPage(const Job& job, std::vector<int> rows);
    void land(const Job& job, JobResult result);
    void publish(std::vector<int> rows, std::shared_ptr<const TableRows> list, bool fromPass);
    // Counts the selection over the current lists again (at once when short).
    void recountSelection(int op = 0);
    void countDistinctValues();
    void forgetFinishedWork();
    static void restart(QTimer& timer, qint64 dueAt, qint64 now, int longest);

    Settings settings_;
    Dependencies dependencies_;
    int throttleMs_ = kDefaultThrottleMs;

    std::shared_ptr<const TableRows> allItems_;
    std::shared_ptr<ListCache> cache_;  // of allItems_
    std::optional<std::vector<int>> shownItems_;
    std::shared_ptr<const TableRows> shownList_;
    std::vector<TableFilterEntry> activeFilters_;
    std::vector<TableFilterEntry> defaultFilters_;
    std::vector<TableSortEntry> activeSorts_;
    std::vector<TableSortEntry> defaultSorts_;
    std::optional<std::vector<TableFilterEntry>> lastDbFilters_;
    QString searchText_;
    bool isLoading_ = false;
    int filterGeneration_ = 0;
    int publishedGeneration_ = 0;
    // Header taps so far; a sort made for older sorts is dropped.
    int sortGeneration_ = 0;
    // The tap whose sort of the shown rows runs on a worker, or 0.
    int tapSortGeneration_ = 0;
    // Lists published so far: a tap's sort of rows since replaced is dropped.
    int publications_ = 0;
    // The newest pass or tap sort, and the newest selection count: an older one running
    // on a worker sees it has been overtaken and stops.
    std::shared_ptr<std::atomic<int>> latestSort_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> latestCount_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> latestList_ = std::make_shared<std::atomic<int>>(0);
    QThreadPool workers_;
    std::vector<QFuture<void>> running_;

    QSet<QString> selectedIds_;
    std::vector<int> selectedRows_;  // of selectedList_, ascending
    std::shared_ptr<const TableRows> selectedList_;
    int shownSelected_ = 0;
    int selectionVersion_ = 0;   // changes of selectedIds_
    int selectionCounting_ = 0;  // the count job running, or 0
    std::optional<QDateTime> lastDay_;

    std::map<QString, ValueCounts> distinct_;
    std::map<QString, std::vector<TableValue>> distinctSorted_;
    std::shared_ptr<const TableRows> distinctList_;

    // The data event held back by the throttle.
    std::shared_ptr<const TableRows> heldItems_;
    qint64 lastDataAt_ = 0;
    qint64 heldAt_ = 0;
    qint64 dataDueAt_ = 0;
    qint64 spinnerDueAt_ = 0;
    int spinnerGeneration_ = 0;
    qint64 searchDueAt_ = 0;

    QTimer dataTimer_;
    QTimer spinnerTimer_;
    QTimer searchTimer_;
    QTimer dayTimer_;
    bool disposed_ = false;
    SubscriptionBag feed_;
};
