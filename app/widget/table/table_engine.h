#pragma once

#include "app/widget/subscription_bag.h"
#include "app/widget/table/cell_widget.h"
#include "app/widget/table/table_filter.h"
#include "app/widget/table/table_rows.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The widget-free heart of a data table: it subscribes to the screen's rows, holds back
// rapid same-length updates, searches and filters them in slices of 100 that yield to
// the event loop, sorts them once and publishes the shown rows as indexes into the
// received list. Views and the model only read it and call its operations.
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
    // A sort of up to this many rows finishes in the turn that asked for it; a longer one
    // goes on in slices of about kSortSliceNs each, then publishes once.
    static constexpr std::size_t kSortAtOnceRows = 2048;
    static constexpr qint64 kSortSliceNs = 700'000;
    // The caches of a replaced list of at least this many rows are freed on a worker thread.
    static constexpr int kReleaseCachesOffThreadFrom = 1000;

    TableEngine(Settings settings, Dependencies dependencies, QObject* parent = nullptr);
    ~TableEngine() override;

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

    // Selection by the rows' selection ids.
    bool hasSelection() const { return bool(settings_.selectionId); }
    const QSet<QString>& selectedIds() const { return selectedIds_; }
    // The selection id of a row of shownList().
    QString selectionIdOf(int row) const { return selectionIdIn(shownList_, row); }
    QString selectionIdIn(const std::shared_ptr<const TableRows>& list, int row) const {
        return list ? selectionIdIn(*list, row) : QString();
    }
    QString selectionIdIn(const TableRows& list, int row) const;
    void toggleRowSelection(const QString& id, bool selected);
    Qt::CheckState selectAllVisibleValue() const;
    void toggleSelectAllVisible();
    void clearSelection();
    // Rows of allItems() whose id is selected, in its order, shown or not.
    std::vector<int> selectedEntities() const;

    // The built-in tests of one column; pure, so tests call them on their own.
    static bool filterCompareValues(const TableValue& value, const std::vector<const TableFilterValue*>& filters);
    static int sortCompareValues(const TableValue& x, const TableValue& y);

Q_SIGNALS:
    // The shown rows were published (a pass or a sort ended).
    void published();
    // Loading, search, filters, sorts or selection changed.
    void stateChanged();

private:
    struct Pass;
    struct SortJob;

    qint64 nowMs() const;
    void computeDefaultFilters();
    void startDateChangeRefreshTimer();
    void onData(std::shared_ptr<const TableRows> rows);
    void applyRows(std::shared_ptr<const TableRows> rows);
    void step(const std::shared_ptr<Pass>& pass);
    void scheduleStep(const std::shared_ptr<Pass>& pass);
    bool rowMatchesSearch(const Pass& pass, int row);
    // Sorts `rows` of `list` by the active sorts and publishes them: at once when short,
    // else in slices (a filter pass's sort, or a header tap's over the shown rows).
    void doSorting(std::optional<std::vector<int>> rows, std::shared_ptr<const TableRows> list, bool fromPass);
    // One slice of a sort, or all of it without a deadline; true once it published or
    // was dropped.
    bool sortStep(const std::shared_ptr<SortJob>& job, bool sliced);
    void scheduleSortStep(const std::shared_ptr<SortJob>& job);
    bool prepareSortKeys(SortJob& job);
    void publish(std::vector<int> rows, std::shared_ptr<const TableRows> list, bool fromPass);
    struct SortKeys;
    SortKeys& sortKeysOf(const CellWidget& column);
    void makeSortKey(const CellWidget& column, SortKeys& keys, int row);
    void pruneSelectedIds();
    static void restart(QTimer& timer, qint64 dueAt, qint64 now, int longest);

    Settings settings_;
    Dependencies dependencies_;
    int throttleMs_ = kDefaultThrottleMs;

    std::shared_ptr<const TableRows> allItems_;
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
    // Header taps so far; a running sort made for older sorts starts again or is dropped.
    int sortGeneration_ = 0;
    // The tap whose sort of the shown rows runs in slices, or 0.
    int tapSortGeneration_ = 0;
    // Lists published so far: a tap's sort of rows since replaced is dropped.
    int publications_ = 0;
    QSet<QString> selectedIds_;
    std::optional<QDateTime> lastDay_;

    // The data event held back by the throttle.
    std::shared_ptr<const TableRows> heldItems_;
    qint64 lastDataAt_ = 0;
    qint64 heldAt_ = 0;
    qint64 dataDueAt_ = 0;
    qint64 spinnerDueAt_ = 0;
    int spinnerGeneration_ = 0;
    qint64 searchDueAt_ = 0;

    // Made once per received list, as passes reach them: each row's column texts,
    // lower-cased, and the sort keys of the columns sorted by. The texts are UTF-8, half
    // the size of UTF-16; a lower-cased needle matches the same rows byte for byte. A
    // row's text is made when a search first tests it. The texts are kept in chunks of at
    // most 1 MiB, so a long list never copies all its texts to grow one buffer; the spans
    // and keys grow with the rows the passes reach, into room reserved at once.
    struct SearchSpan {
        quint32 chunk = kUnmadeSpan;
        quint32 begin = 0;
        quint32 end = 0;
    };
    static constexpr quint32 kUnmadeSpan = 0xffffffffu;
    static constexpr qsizetype kSearchChunkBytes = 1 << 20;
    std::vector<QByteArray> searchChunks_;
    QByteArray searchRowText_;  // a row's text while it is made
    std::vector<SearchSpan> searchSpans_;
    struct SortKeys {
        const CellWidget* column = nullptr;
        std::vector<TableValue> values;  // by row of allItems(); made for the rows sorted
        std::vector<bool> made;
    };
    std::deque<SortKeys> sortKeyCache_;  // stable references

    QTimer dataTimer_;
    QTimer spinnerTimer_;
    QTimer searchTimer_;
    QTimer dayTimer_;
    bool disposed_ = false;
    SubscriptionBag feed_;
};
