#include "app/widget/table/table_engine.h"

#include <QHash>
#include <QMetaObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// A column's texts are kept apart by a character no search text holds, so a search never
// matches across two columns.
constexpr char kTableSearchSeparator = '\x01';

// Mixed or absent values are ranked by kind first, absent last, so the order is total
// and a sort always finishes.
int tableKindRank(TableValue::Kind kind) {
    switch (kind) {
    case TableValue::Kind::Bool: return 0;
    case TableValue::Kind::Number: return 1;
    case TableValue::Kind::Text: return 2;
    case TableValue::Kind::Instant: return 3;
    case TableValue::Kind::Duration: return 4;
    case TableValue::Kind::EnumMember: return 5;
    case TableValue::Kind::List: return 6;
    case TableValue::Kind::Null: return 7;
    }
    return 7;
}

template <typename N>
int tableCompareNumbers(N a, N b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

qint64 tableMinuteNumber(qint64 ms) { return ms / 60'000; }

bool tableHasKind(const std::vector<TableValue>& list, TableValue::Kind kind) {
    return std::any_of(list.begin(), list.end(), [kind](const TableValue& v) { return v.kind() == kind; });
}

double tableAverageMinute(const std::vector<TableValue>& list) {
    double sum = 0;
    int count = 0;
    for (const TableValue& v : list) {
        if (v.kind() != TableValue::Kind::Instant) continue;
        sum += double(tableMinuteNumber(v.instantMs()));
        ++count;
    }
    return count == 0 ? std::numeric_limits<double>::infinity() : sum / count;
}

bool tableWithinDuration(const TableValue& v, const TableFilterValue* filter) {
    const auto* range = filter ? std::get_if<TableDurationRange>(filter) : nullptr;
    if (!range) return false;
    const qint64 ms = v.durationMicros() / 1000;
    return ms >= range->minMs && ms <= range->maxMs;
}

bool tableWithinDates(const TableValue& v, const TableFilterValue* filter) {
    const auto* range = filter ? std::get_if<TableDateRange>(filter) : nullptr;
    if (!range) return false;
    const qint64 ms = v.instantMs();
    // An absent bound is open on its side.
    return (!range->startMs || ms >= *range->startMs) && (!range->endMs || ms <= *range->endMs);
}

bool tableAmongValues(const TableValue& v, const std::vector<const TableFilterValue*>& filters) {
    const bool byValue = v.kind() == TableValue::Kind::EnumMember || v.isNull();
    const QString text = byValue ? QString() : v.textForm();
    for (const TableFilterValue* filter : filters) {
        const auto* value = std::get_if<TableValue>(filter);
        if (!value) continue;
        if (byValue ? *value == v : (!value->isNull() && value->textForm() == text)) return true;
    }
    return false;
}

}  // namespace

TableEngine::TableEngine(Settings settings, Dependencies dependencies, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), dependencies_(std::move(dependencies)) {
    for (QTimer* timer : {&dataTimer_, &spinnerTimer_, &searchTimer_}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    dayTimer_.setInterval(kDayCheckMs);
    workers_.setMaxThreadCount(kWorkerThreads);
    connect(&dataTimer_, &QTimer::timeout, this, &TableEngine::onDataTimer);
    connect(&spinnerTimer_, &QTimer::timeout, this, &TableEngine::onSpinnerTimer);
    connect(&searchTimer_, &QTimer::timeout, this, &TableEngine::onSearchTimer);
    connect(&dayTimer_, &QTimer::timeout, this, &TableEngine::refreshOnDateChange);
}

TableEngine::~TableEngine() {
    disposed_ = true;
    feed_.clear();
    for (QTimer* timer : {&dataTimer_, &spinnerTimer_, &searchTimer_, &dayTimer_}) timer->stop();
    // Work still running reads the columns: it stops at its next look and is waited for.
    for (const auto& latest : {latestSort_, latestCount_, latestList_}) ++*latest;
    for (QFuture<void>& work : running_) work.waitForFinished();
}

void TableEngine::start() {
    throttleMs_ = settings_.dataThrottleMs ? std::max(0, *settings_.dataThrottleMs) : kDefaultThrottleMs;
    computeDefaultFilters();
    activeFilters_ = defaultFilters_;
    std::vector<std::pair<int, TableSortEntry>> sorts;
    for (const CellWidget& column : settings_.columns)
        if (column.defaultSortValue)
            sorts.push_back({column.defaultSortValue->first, {column.columnName, column.defaultSortValue->second}});
    std::stable_sort(sorts.begin(), sorts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    defaultSorts_.clear();
    for (auto& [priority, entry] : sorts) defaultSorts_.push_back(entry);
    activeSorts_ = defaultSorts_;
    startDateChangeRefreshTimer();
    onDatabaseFilterChanged();
}

const CellWidget* TableEngine::column(const QString& label) const {
    for (const CellWidget& c : settings_.columns)
        if (c.columnName == label) return &c;
    return nullptr;
}

qint64 TableEngine::nowMs() const {
    return dependencies_.dateTimeNow ? dependencies_.dateTimeNow().toMSecsSinceEpoch() : 0;
}

void TableEngine::computeDefaultFilters() {
    defaultFilters_.clear();
    for (const CellWidget& column : settings_.columns) {
        if (!column.defaultFilterValues) continue;
        for (TableFilterValue& value : column.defaultFilterValues())
            defaultFilters_.push_back({column.columnName, std::move(value)});
    }
}

void TableEngine::setActiveFilters(std::vector<TableFilterEntry> filters) {
    activeFilters_ = std::move(filters);
    Q_EMIT stateChanged();
    onDatabaseFilterChanged();
}

void TableEngine::onDatabaseFilterChanged() {
    if (disposed_) return;
    std::vector<TableFilterEntry> db;
    for (const TableFilterEntry& entry : activeFilters_) {
        const CellWidget* c = column(entry.label);
        if (c && c->isDBFilter()) db.push_back(entry);
    }
    if (lastDbFilters_ && *lastDbFilters_ == db) {
        onFilter();
        return;
    }
    lastDbFilters_ = db;
    feed_.clear();
    shownItems_ = std::vector<int>();
    shownSelected_ = 0;
    ++publications_;
    tapSortGeneration_ = 0;
    isLoading_ = true;
    Q_EMIT stateChanged();
    Q_EMIT published();
    if (!settings_.itemsStream) return;
    std::optional<platform::Subscription> subscription =
        settings_.itemsStream(db, [this](std::shared_ptr<const TableRows> rows) { onData(std::move(rows)); });
    if (subscription) feed_.add(std::move(*subscription));
}

void TableEngine::onData(std::shared_ptr<const TableRows> rows) {
    if (disposed_ || !rows) return;
    const qint64 now = nowMs();
    // A clock set back counts as no time passed, so a held list waits at most the throttle.
    const qint64 elapsed = std::max<qint64>(0, now - lastDataAt_);
    lastDataAt_ = now;
    if (elapsed < throttleMs_ && rows->size() == allCount()) {
        // A newer list replaces the held one but keeps its due time: restarting the wait
        // at every event would hold a steady stream's rows back for ever.
        if (!heldItems_) {
            heldAt_ = now;
            dataDueAt_ = now + (throttleMs_ - elapsed);
            dataTimer_.start(int(throttleMs_ - elapsed));
        }
        heldItems_ = std::move(rows);
        return;
    }
    dataTimer_.stop();
    heldItems_.reset();
    applyRows(std::move(rows));
}

void TableEngine::restart(QTimer& timer, qint64 dueAt, qint64 now, int longest) {
    timer.start(int(std::clamp<qint64>(dueAt - now, 1, std::max(1, longest))));
}

void TableEngine::onDataTimer() {
    if (disposed_ || !heldItems_) return;
    const qint64 now = nowMs();
    // Early (a coarse timer, or a test that has not moved the clock far enough): wait on,
    // unless the clock went back since the list was held.
    if (now < dataDueAt_ && now >= heldAt_) {
        if (!dataTimer_.isActive()) restart(dataTimer_, dataDueAt_, now, throttleMs_);
        return;
    }
    dataTimer_.stop();
    applyRows(std::exchange(heldItems_, nullptr));
}

// What the passes over one received list make once and keep: each row's column texts,
// lower-cased, and the sort keys of the columns sorted by. The texts are UTF-8, half the
// size of UTF-16; a lower-cased needle matches the same rows byte for byte. A row's text
// is made when a search first tests it, kept in chunks of at most 1 MiB, so a long list
// never copies all its texts to grow one buffer. One job at a time works on it: it holds
// the lock for its whole run (an overtaken job stops within a few thousand rows).
struct TableEngine::ListCache {
    struct SearchSpan {
        quint32 chunk = kUnmade;
        quint32 begin = 0;
        quint32 end = 0;
    };
    struct SortKeys {
        const CellWidget* column = nullptr;
        std::vector<TableValue> values;  // by row; room for every row at once, so never moved
        std::vector<bool> made;
    };
    static constexpr quint32 kUnmade = 0xffffffffu;
    static constexpr qsizetype kChunkBytes = 1 << 20;

    std::mutex mutex;
    std::vector<QByteArray> chunks;
    QByteArray rowText;  // a row's text while it is made
    std::vector<SearchSpan> spans;
    std::deque<SortKeys> keys;  // stable references

    SortKeys& keysOf(const CellWidget& c, int count) {
        for (SortKeys& k : keys)
            if (k.column == &c) return k;
        SortKeys& k = keys.emplace_back();
        k.column = &c;
        k.values.resize(std::size_t(count));
        k.made.resize(std::size_t(count), false);
        return k;
    }

    static const TableValue& key(SortKeys& k, const TableRows& list, int row) {
        if (!k.made[std::size_t(row)]) {
            k.values[std::size_t(row)] = k.column->getValue ? k.column->getValue(list, row) : TableValue();
            k.made[std::size_t(row)] = true;
        }
        return k.values[std::size_t(row)];
    }

    bool matches(const std::vector<CellWidget>& columns, const TableRows& list, int row, QByteArrayView needle) {
        if (spans.empty()) spans.resize(std::size_t(list.size()));
        SearchSpan& span = spans[std::size_t(row)];
        if (span.chunk == kUnmade) {
            rowText.resize(0);  // keeps its room
            for (const CellWidget& c : columns) {
                if (!c.getValue) continue;
                const TableValue value = c.getValue(list, row);
                if (value.isNull()) continue;
                value.appendSearchText(rowText);
                rowText += kTableSearchSeparator;
            }
            const qsizetype size = rowText.size();
            if (chunks.empty() || chunks.back().capacity() - chunks.back().size() < size) {
                // Room for the rows still to come at this row's size, so a short list keeps
                // little spare.
                const qsizetype rest = qsizetype(list.size() - row) * (size + size / 8 + 1);
                chunks.emplace_back().reserve(std::max(size, std::min(kChunkBytes, rest)));
            }
            QByteArray& chunk = chunks.back();
            span = {quint32(chunks.size() - 1), quint32(chunk.size()), quint32(chunk.size() + size)};
            chunk += rowText;
        }
        return QByteArrayView(chunks[span.chunk])
            .sliced(qsizetype(span.begin), qsizetype(span.end - span.begin))
            .contains(needle);
    }
};

// One piece of work over a snapshot: a filter pass (filter, search and sort all received
// rows), a sort of given rows (a header tap), or a count of the selection. It reads only
// what it holds and the engine's columns, which the engine keeps until its work ended.
struct TableEngine::Job {
    enum class Kind { Pass, Sort, Count };
    Kind kind = Kind::Pass;
    int token = 0;
    std::shared_ptr<std::atomic<int>> latest;
    int generation = 0;
    int sortGeneration = 0;
    int publications = 0;
    int selectionVersion = 0;
    const std::vector<CellWidget>* columns = nullptr;
    std::shared_ptr<const TableRows> list;
    std::shared_ptr<ListCache> cache;            // the list's caches when it is the received list
    std::vector<int> rows;                       // Sort: the rows to sort; Count: the shown rows
    std::shared_ptr<const TableRows> shownList;  // Count: the list of the shown rows
    QByteArray search;
    std::vector<std::pair<const CellWidget*, std::vector<TableFilterValue>>> groups;
    std::vector<std::pair<const CellWidget*, bool>> sorts;  // column, descending
    std::function<QString(const TableRows&, int)> selectionId;
    QSet<QString> ids;
    int countOp = 0;  // Count: 0 counts, 1 selects the shown rows, 2 unselects them
    // Pass: the rows of a first page to hand over before the whole list is worked on.
    int firstPage = 0;
    std::function<void(std::vector<int>)> onFirstPage;

    bool overtaken() const { return latest->load(std::memory_order_relaxed) != token; }
};

struct TableEngine::JobResult {
    bool done = false;
    std::vector<int> rows;
    bool counted = false;
    QSet<QString> ids;
    std::vector<int> selectedRows;
    int shownSelected = 0;
};

namespace {

// How often a job looks whether it was overtaken.
constexpr int kTableJobCheckRows = 4096;
// How far into a long list a first page is looked for.
constexpr int kTableFirstPageScanRows = 65'536;

// The form a key's numbers take when every value is of `kind`, as its first one is.
bool tableWholeKind(TableValue::Kind kind) {
    return kind == TableValue::Kind::Instant || kind == TableValue::Kind::Duration || kind == TableValue::Kind::Bool;
}

qint64 tableWholeOf(const TableValue& v) {
    switch (v.kind()) {
    case TableValue::Kind::Instant: return tableMinuteNumber(v.instantMs());
    case TableValue::Kind::Duration: return v.durationMicros();
    default: return v.toBool() ? 1 : 0;
    }
}

// The sort of a job's rows by its keys, stable, so rows equal under every key keep their
// filtered order. Built-in comparisons of values all of one plain kind become whole
// numbers (minutes, micros, truth) or reals, which compare without looking at a kind.
struct TableSorter {
    struct Key {
        const CellWidget* column = nullptr;
        bool descending = false;
        enum class Form { Values, Whole, Real } form = Form::Values;
        std::vector<const TableValue*> values;  // by place
        std::vector<qint64> wholes;             // by place
        std::vector<double> reals;              // by place
    };
    struct Entry {
        qint64 first = 0;
        int at = 0;
    };
    const TableRows* list = nullptr;
    const std::vector<int>* rows = nullptr;
    std::vector<Key> keys;
    bool firstWhole = false;

    int compareFrom(std::size_t first, int a, int b) const {
        for (std::size_t k = first; k < keys.size(); ++k) {
            const Key& key = keys[k];
            int c = 0;
            if (key.column->entitySortComparator) {
                c = key.column->entitySortComparator(*list, (*rows)[std::size_t(a)], (*rows)[std::size_t(b)]);
            } else if (key.form == Key::Form::Whole) {
                c = tableCompareNumbers(key.wholes[std::size_t(a)], key.wholes[std::size_t(b)]);
            } else if (key.form == Key::Form::Real) {
                c = tableCompareNumbers(key.reals[std::size_t(a)], key.reals[std::size_t(b)]);
            } else {
                const TableValue& x = *key.values[std::size_t(a)];
                const TableValue& y = *key.values[std::size_t(b)];
                c = key.column->sortComparator ? key.column->sortComparator(x, y)
                                               : TableEngine::sortCompareValues(x, y);
            }
            if (c != 0) return key.descending ? -c : c;
        }
        return 0;
    }
    bool less(const Entry& a, const Entry& b) const {
        if (firstWhole) {
            if (a.first != b.first) return keys.front().descending ? a.first > b.first : a.first < b.first;
            return compareFrom(1, a.at, b.at) < 0;
        }
        return compareFrom(0, a.at, b.at) < 0;
    }
};

}  // namespace

bool TableEngine::sortRows(const Job& job, std::vector<int>& rows, bool cached) {
    const TableRows* list = job.list.get();
    if (!list || rows.empty() || job.sorts.empty()) return true;
    const int count = list->size();
    TableSorter sorter;
    sorter.list = list;
    sorter.rows = &rows;
    const std::size_t n = rows.size();
    // Keys of an older list than the received one (a tap while a new list is
    // filtered) are its own.
    std::deque<std::vector<TableValue>> own;
    for (const auto& [c, descending] : job.sorts) {
        TableSorter::Key key;
        key.column = c;
        key.descending = descending;
        if (!c->entitySortComparator) {
            key.values.resize(n);
            ListCache::SortKeys* keys = cached && job.cache ? &job.cache->keysOf(*c, count) : nullptr;
            std::vector<TableValue>* mine = keys ? nullptr : &own.emplace_back(n);
            for (std::size_t at = 0; at < n; ++at) {
                if (at % kTableJobCheckRows == 0 && job.overtaken()) return false;
                const int row = rows[at];
                if (keys) {
                    key.values[at] = &ListCache::key(*keys, *list, row);
                } else {
                    (*mine)[at] = c->getValue ? c->getValue(*list, row) : TableValue();
                    key.values[at] = &(*mine)[at];
                }
            }
            if (!c->sortComparator) {
                const TableValue::Kind kind = key.values.front()->kind();
                const bool alike = std::all_of(key.values.begin(), key.values.end(),
                                               [kind](const TableValue* v) { return v->kind() == kind; });
                if (alike && tableWholeKind(kind)) {
                    key.form = TableSorter::Key::Form::Whole;
                    key.wholes.resize(n);
                    for (std::size_t at = 0; at < n; ++at) key.wholes[at] = tableWholeOf(*key.values[at]);
                } else if (alike && kind == TableValue::Kind::Number) {
                    key.form = TableSorter::Key::Form::Real;
                    key.reals.resize(n);
                    for (std::size_t at = 0; at < n; ++at) key.reals[at] = key.values[at]->toDouble();
                }
            }
        }
        sorter.keys.push_back(std::move(key));
    }
    sorter.firstWhole = sorter.keys.front().form == TableSorter::Key::Form::Whole;
    std::vector<TableSorter::Entry> entries(n);
    bool inOrder = true;
    for (std::size_t at = 0; at < n; ++at) {
        entries[at].at = int(at);
        if (sorter.firstWhole) entries[at].first = sorter.keys.front().wholes[at];
        // Screens' queries mostly deliver rows in the table's order.
        if (inOrder && at > 0 && sorter.less(entries[at], entries[at - 1])) inOrder = false;
    }
    if (job.overtaken()) return false;
    if (!inOrder) {
        std::stable_sort(
            entries.begin(), entries.end(),
            [&sorter](const TableSorter::Entry& a, const TableSorter::Entry& b) { return sorter.less(a, b); });
        std::vector<int> sorted(n);
        for (std::size_t at = 0; at < n; ++at) sorted[at] = rows[std::size_t(entries[at].at)];
        rows = std::move(sorted);
    }
    return true;
}

TableEngine::JobResult TableEngine::work(const Job& job) {
    JobResult result;
    const TableRows* list = job.list.get();
    const int count = list ? list->size() : 0;
    std::unique_lock<std::mutex> lock;
    if (job.cache) lock = std::unique_lock<std::mutex>(job.cache->mutex);
    if (job.overtaken()) return result;

    std::vector<int> rows;
    if (job.kind == Job::Kind::Pass) {
        std::vector<std::vector<const TableFilterValue*>> groupValues;
        for (const auto& group : job.groups) {
            std::vector<const TableFilterValue*> values;
            for (const TableFilterValue& v : group.second) values.push_back(&v);
            groupValues.push_back(std::move(values));
        }
        const auto kept = [&](int row) {
            // The cheap column filters run before the search, whose texts are then made
            // only for the rows they keep.
            for (std::size_t g = 0; g < job.groups.size(); ++g) {
                const CellWidget* c = job.groups[g].first;
                if (!c->getValue || !filterCompareValues(c->getValue(*list, row), groupValues[g])) return false;
            }
            return job.search.isEmpty() ||
                   (job.cache && job.cache->matches(*job.columns, *list, row, QByteArrayView(job.search)));
        };
        if (job.firstPage > 0 && job.onFirstPage) {
            // The first rows as delivered that pass, sorted among themselves: a page to show
            // at once while the whole list is worked on (queries mostly deliver rows in the
            // table's order, so it is mostly the page the whole sort begins with).
            std::vector<int> page;
            for (int row = 0; row < count && row < kTableFirstPageScanRows && int(page.size()) < job.firstPage; ++row)
                if (kept(row)) page.push_back(row);
            if (!page.empty() && sortRows(job, page, false) && !job.overtaken()) job.onFirstPage(std::move(page));
        }
        if (job.search.isEmpty() && job.groups.empty()) {
            rows.resize(std::size_t(count));
            for (int i = 0; i < count; ++i) rows[std::size_t(i)] = i;
        } else {
            for (int row = 0; row < count; ++row) {
                if (row % kTableJobCheckRows == 0 && job.overtaken()) return result;
                if (kept(row)) rows.push_back(row);
            }
        }
    } else {
        rows = job.rows;
    }

    if (job.kind != Job::Kind::Count && !sortRows(job, rows, true)) return result;

    // The selection over the list: ids no longer in it go, and the counts are made.
    if (job.selectionId && list && (job.kind != Job::Kind::Sort)) {
        result.counted = true;
        QSet<QString> ids = job.ids;
        const std::vector<int>& shown = job.kind == Job::Kind::Pass ? rows : job.rows;
        const TableRows* shownList = job.kind == Job::Kind::Pass ? list : job.shownList.get();
        if (job.countOp != 0 && shownList) {
            for (std::size_t at = 0; at < shown.size(); ++at) {
                if (at % kTableJobCheckRows == 0 && job.overtaken()) return result;
                const QString id = job.selectionId(*shownList, shown[at]);
                if (job.countOp == 1)
                    ids.insert(id);
                else
                    ids.remove(id);
            }
        }
        if (!ids.isEmpty()) {
            std::vector<char> selected(std::size_t(count), 0);
            QSet<QString> present;
            for (int row = 0; row < count; ++row) {
                if (row % kTableJobCheckRows == 0 && job.overtaken()) return result;
                QString id = job.selectionId(*list, row);
                if (!ids.contains(id)) continue;
                selected[std::size_t(row)] = 1;
                result.selectedRows.push_back(row);
                present.insert(std::move(id));
            }
            if (shownList == list) {
                for (int row : shown) result.shownSelected += selected[std::size_t(row)];
            } else if (shownList) {
                for (int row : shown)
                    if (present.contains(job.selectionId(*shownList, row))) ++result.shownSelected;
            }
            // The ids of rows that left the list go with them.
            result.ids = present.size() == ids.size() ? std::move(ids) : std::move(present);
        }
    }
    result.rows = std::move(rows);
    result.done = true;
    return result;
}

std::shared_ptr<TableEngine::Job> TableEngine::newJob(std::shared_ptr<const TableRows> list) {
    auto job = std::make_shared<Job>();
    job->columns = &settings_.columns;
    job->cache = list && list == allItems_ ? cache_ : nullptr;
    job->list = std::move(list);
    job->generation = filterGeneration_;
    job->sortGeneration = sortGeneration_;
    job->publications = publications_;
    job->selectionVersion = selectionVersion_;
    job->selectionId = settings_.selectionId;
    job->ids = selectedIds_;
    return job;
}

void TableEngine::run(std::shared_ptr<Job> job, bool onUi) {
    if (onUi) {
        QMetaObject::invokeMethod(
            this,
            [this, job] {
                if (!disposed_ && !job->overtaken()) land(*job, work(*job));
            },
            Qt::QueuedConnection);
        return;
    }
    forgetFinishedWork();
    // The engine waits for its running work when it goes, so `this` outlives the job.
    if (job->firstPage > 0) {
        job->onFirstPage = [this, weak = std::weak_ptr<Job>(job)](std::vector<int> page) {
            auto rows = std::make_shared<std::vector<int>>(std::move(page));
            QMetaObject::invokeMethod(
                this,
                [this, weak, rows] {
                    if (const std::shared_ptr<Job> job = weak.lock()) landFirstPage(*job, std::move(*rows));
                },
                Qt::QueuedConnection);
        };
    }
    running_.push_back(QtConcurrent::run(&workers_, [this, job] {
        auto result = std::make_shared<JobResult>(work(*job));
        if (!result->done) return;
        QMetaObject::invokeMethod(
            this, [this, job, result] { land(*job, std::move(*result)); }, Qt::QueuedConnection);
    }));
}

void TableEngine::forgetFinishedWork() {
    std::erase_if(running_, [](const QFuture<void>& f) { return f.isFinished(); });
}

void TableEngine::land(const Job& job, JobResult result) {
    if (disposed_ || !result.done || job.overtaken()) return;
    switch (job.kind) {
    case Job::Kind::Pass:
        if (job.generation != filterGeneration_) return;  // a newer pass publishes its own rows
        if (result.counted && job.selectionVersion == selectionVersion_) {
            const bool changed = result.ids.size() != selectedIds_.size();
            selectedIds_ = std::move(result.ids);
            selectedRows_ = std::move(result.selectedRows);
            selectedList_ = job.list;
            shownSelected_ = result.shownSelected;
            if (changed) ++selectionVersion_;
            ++*latestCount_;
            selectionCounting_ = 0;
            publish(std::move(result.rows), job.list, true);
            Q_EMIT selectionChanged();
        } else {
            publish(std::move(result.rows), job.list, true);
            recountSelection();
        }
        return;
    case Job::Kind::Sort:
        if (job.generation != filterGeneration_ || job.sortGeneration != sortGeneration_ ||
            job.publications != publications_) {
            if (tapSortGeneration_ == job.sortGeneration) tapSortGeneration_ = 0;
            return;
        }
        // The same rows in another order: the selection's counts stay.
        publish(std::move(result.rows), job.list, false);
        return;
    case Job::Kind::Count:
        selectionCounting_ = 0;
        if (job.selectionVersion != selectionVersion_ || job.publications != publications_ || job.list != allItems_) {
            // The ids, the shown rows or the list changed meanwhile: the same again over them.
            recountSelection(job.selectionVersion != selectionVersion_ ? 0 : job.countOp);
            return;
        }
        if (job.countOp != 0) ++selectionVersion_;
        selectedIds_ = std::move(result.ids);
        selectedRows_ = std::move(result.selectedRows);
        selectedList_ = job.list;
        shownSelected_ = result.shownSelected;
        Q_EMIT selectionChanged();
        Q_EMIT stateChanged();
        return;
    }
}

void TableEngine::landFirstPage(const Job& job, std::vector<int> rows) {
    // Only while nothing else is shown and the pass it came from is the newest.
    if (disposed_ || job.overtaken() || job.generation != filterGeneration_ ||
        publishedGeneration_ == filterGeneration_ || (shownItems_ && !shownItems_->empty()))
        return;
    shownSelected_ = 0;
    publish(std::move(rows), job.list, false);
}

void TableEngine::applyRows(std::shared_ptr<const TableRows> rows) {
    if (rows != allItems_) {
        // The old list's texts and keys take milliseconds to free once it is long (a
        // million values): a worker thread frees them, as it frees the list. Their texts
        // share data only through atomically counted handles.
        std::shared_ptr<ListCache> old = std::exchange(cache_, std::make_shared<ListCache>());
        if (allCount() >= kReleaseCachesOffThreadFrom && old.use_count() == 1)
            QThreadPool::globalInstance()->start([old = std::move(old)]() mutable { old.reset(); });
    }
    releaseTableRows(std::exchange(allItems_, std::move(rows)));
    onFilter();
    countDistinctValues();
}

void TableEngine::onFilter() {
    spinnerTimer_.stop();
    if (disposed_) return;
    auto job = newJob(allItems_);
    job->kind = Job::Kind::Pass;
    job->latest = latestSort_;
    job->token = ++*latestSort_;
    job->generation = ++filterGeneration_;
    job->search = searchText_.toUtf8();
    spinnerGeneration_ = job->generation;
    spinnerDueAt_ = nowMs() + kSpinnerDelayMs;
    spinnerTimer_.start(kSpinnerDelayMs);

    // Local filters grouped by column in the order they first occur, then ENUM, DURATION,
    // DATE and the rest, so the cheap tests thin the rows first.
    for (const TableFilterEntry& entry : activeFilters_) {
        const CellWidget* c = column(entry.label);
        if (!c || c->isDBFilter() || c->columnName.isEmpty()) continue;
        auto group = std::find_if(job->groups.begin(), job->groups.end(),
                                  [&](const auto& g) { return g.first->columnName == entry.label; });
        if (group == job->groups.end()) {
            job->groups.push_back({c, {}});
            group = job->groups.end() - 1;
        }
        group->second.push_back(entry.value);
    }
    auto rank = [](const CellWidget* c) {
        switch (c->filterType) {
        case FilterTypeEnum::ENUM: return 0;
        case FilterTypeEnum::DURATION: return 1;
        case FilterTypeEnum::DATE: return 2;
        default: return 3;
        }
    };
    std::stable_sort(job->groups.begin(), job->groups.end(),
                     [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
    for (const TableSortEntry& entry : activeSorts_)
        if (const CellWidget* c = column(entry.label)) job->sorts.push_back({c, entry.direction == SortTypeEnum::DESC});
    // A long list over an empty table shows a first page at once, the rest following.
    if (allCount() >= kFirstPageFrom && (!shownItems_ || shownItems_->empty())) job->firstPage = kFirstPageRows;
    run(std::move(job), allCount() <= kWorkOnUiRows);
}

void TableEngine::doSorting(std::optional<std::vector<int>> rows, std::shared_ptr<const TableRows> list) {
    tapSortGeneration_ = 0;
    if (!rows) return;
    auto job = newJob(std::move(list));
    job->kind = Job::Kind::Sort;
    job->latest = latestSort_;
    job->token = ++*latestSort_;
    job->rows = std::move(*rows);
    for (const TableSortEntry& entry : activeSorts_)
        if (const CellWidget* c = column(entry.label)) job->sorts.push_back({c, entry.direction == SortTypeEnum::DESC});
    if (job->rows.size() <= kSortAtOnceRows) {
        land(*job, work(*job));
        return;
    }
    tapSortGeneration_ = sortGeneration_;
    run(std::move(job), false);
}

void TableEngine::publish(std::vector<int> rows, std::shared_ptr<const TableRows> list, bool fromPass) {
    spinnerTimer_.stop();
    spinnerDueAt_ = 0;
    if (disposed_) return;
    isLoading_ = false;
    if (fromPass) publishedGeneration_ = filterGeneration_;
    tapSortGeneration_ = 0;
    ++publications_;
    shownItems_ = std::move(rows);
    releaseTableRows(std::exchange(shownList_, std::move(list)));
    Q_EMIT stateChanged();
    Q_EMIT published();
}

// The distinct values of the choice columns of one list, counted on a worker thread.
struct TableEngine::DistinctJob {
    int token = 0;
    std::shared_ptr<std::atomic<int>> latest;  // a newer list, or the engine going, stops it
    std::shared_ptr<const TableRows> list;
    std::vector<const CellWidget*> columns;
    std::map<QString, ValueCounts> counts;
    std::map<QString, std::vector<TableValue>> sorted;
};

namespace {

void tableCountDistinct(TableEngine::ValueCounts& counts, QHash<QString, int>& at, const TableValue& v) {
    const QString key = TableEngine::distinctKey(v);
    const auto found = at.constFind(key);
    if (found != at.cend()) {
        ++counts[std::size_t(*found)].second;
        return;
    }
    at.insert(key, int(counts.size()));
    counts.emplace_back(v, 1);
}

}  // namespace

void TableEngine::countDistinctValues() {
    auto job = std::make_shared<DistinctJob>();
    job->latest = latestList_;
    job->token = ++*latestList_;
    job->list = allItems_;
    for (const CellWidget& c : settings_.columns)
        if ((c.filterType == FilterTypeEnum::ENUM || c.filterType == FilterTypeEnum::ENUM_DB) && c.getValue)
            job->columns.push_back(&c);
    if (job->columns.empty() || !job->list) return;
    auto count = [](DistinctJob& j) {
        for (const CellWidget* c : j.columns) {
            ValueCounts& counts = j.counts[c->columnName];
            QHash<QString, int> at;
            for (int row = 0; row < j.list->size(); ++row) {
                if (row % kTableJobCheckRows == 0 && j.latest->load(std::memory_order_relaxed) != j.token) return;
                const TableValue value = c->getValue(*j.list, row);
                if (value.kind() == TableValue::Kind::List) {
                    for (const TableValue& element : value.list()) tableCountDistinct(counts, at, element);
                } else {
                    tableCountDistinct(counts, at, value);
                }
            }
            std::vector<TableValue>& sorted = j.sorted[c->columnName];
            sorted.reserve(counts.size());
            for (const auto& [value, n] : counts) sorted.push_back(value);
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const TableValue& a, const TableValue& b) { return sortCompareValues(a, b) < 0; });
        }
    };
    auto done = [this](DistinctJob& j) {
        if (disposed_ || j.list != allItems_ || j.latest->load() != j.token) return;
        distinct_ = std::move(j.counts);
        distinctSorted_ = std::move(j.sorted);
        distinctList_ = std::move(j.list);
        Q_EMIT distinctValuesChanged();
    };
    if (job->list->size() <= kWorkOnUiRows) {
        count(*job);
        done(*job);
        return;
    }
    forgetFinishedWork();
    running_.push_back(QtConcurrent::run(&workers_, [this, job, count, done] {
        count(*job);
        QMetaObject::invokeMethod(
            this, [job, done] { done(*job); }, Qt::QueuedConnection);
    }));
}

const std::vector<TableValue>* TableEngine::sortedDistinctValues(const QString& label) const {
    if (!distinctList_ || distinctList_ != allItems_) return nullptr;
    const auto found = distinctSorted_.find(label);
    return found == distinctSorted_.end() ? nullptr : &found->second;
}

QString TableEngine::distinctKey(const TableValue& v) {
    switch (v.kind()) {
    case TableValue::Kind::Number: return u'n' + QString::number(v.toDouble(), 'g', 17);
    case TableValue::Kind::Null: return u"0"_s;
    default: return QChar(char16_t(u'a' + int(v.kind()))) + v.textForm();
    }
}

const TableEngine::ValueCounts* TableEngine::distinctValues(const QString& label) const {
    if (!distinctList_ || distinctList_ != allItems_) return nullptr;
    const auto found = distinct_.find(label);
    return found == distinct_.end() ? nullptr : &found->second;
}
SortTypeEnum TableEngine::sortOf(const QString& label) const {
    for (const TableSortEntry& entry : activeSorts_)
        if (entry.label == label) return entry.direction;
    return SortTypeEnum::NONE;
}

void TableEngine::desktopOnTapSort(const QString& label) {
    const SortTypeEnum current = sortOf(label);
    std::erase_if(activeSorts_, [&](const TableSortEntry& e) { return e.label == label; });
    if (current != SortTypeEnum::DESC)
        activeSorts_.push_back({label, current == SortTypeEnum::NONE ? SortTypeEnum::ASC : SortTypeEnum::DESC});
    ++sortGeneration_;
    Q_EMIT stateChanged();
    // Rows sorted in place cannot return to the unsorted order but by a new pass; and a
    // pass still running sorts by the new keys when it starts again.
    if (current == SortTypeEnum::DESC || publishedGeneration_ != filterGeneration_)
        onFilter();
    else
        doSorting(shownItems_, shownList_);
}

void TableEngine::onTextSearch(const QString& text) {
    const QString search = text.toLower().trimmed();
    if (search == searchText_) return;
    searchText_ = search;
    searchDueAt_ = nowMs() + kSearchDebounceMs;
    searchTimer_.start(kSearchDebounceMs);
    Q_EMIT stateChanged();
}

void TableEngine::onSearchTimer() {
    if (disposed_ || searchDueAt_ == 0) return;
    const qint64 now = nowMs();
    if (now < searchDueAt_ && now >= searchDueAt_ - kSearchDebounceMs) {
        if (!searchTimer_.isActive()) restart(searchTimer_, searchDueAt_, now, kSearchDebounceMs);
        return;
    }
    searchTimer_.stop();
    searchDueAt_ = 0;
    onFilter();
}

void TableEngine::onSpinnerTimer() {
    if (disposed_ || spinnerGeneration_ != filterGeneration_ || spinnerDueAt_ == 0) return;
    const qint64 now = nowMs();
    if (now < spinnerDueAt_ && now >= spinnerDueAt_ - kSpinnerDelayMs) {
        if (!spinnerTimer_.isActive()) restart(spinnerTimer_, spinnerDueAt_, now, kSpinnerDelayMs);
        return;
    }
    spinnerDueAt_ = 0;
    isLoading_ = true;
    shownItems_.reset();
    shownSelected_ = 0;
    // A tap's sort of the rows that just went must not bring them back.
    ++publications_;
    tapSortGeneration_ = 0;
    Q_EMIT stateChanged();
    Q_EMIT published();
}

void TableEngine::resetAll() {
    activeFilters_ = defaultFilters_;
    activeSorts_ = defaultSorts_;
    searchTimer_.stop();
    searchDueAt_ = 0;
    searchText_.clear();
    Q_EMIT stateChanged();
    onDatabaseFilterChanged();
}

void TableEngine::startDateChangeRefreshTimer() {
    lastDay_ = dependencies_.dateTimeNow ? dependencies_.dateTimeNow() : QDateTime();
    dayTimer_.start();
}

void TableEngine::refreshOnDateChange() {
    if (disposed_ || !dependencies_.dateTimeNow) return;
    const QDateTime now = dependencies_.dateTimeNow();
    const bool changed = lastDay_ && lastDay_->isValid() && lastDay_->date() != now.date();
    lastDay_ = now;
    if (!changed) return;
    lastDbFilters_.reset();
    computeDefaultFilters();
    std::vector<TableFilterEntry> kept;
    for (const TableFilterEntry& entry : activeFilters_) {
        const bool replaced = std::any_of(defaultFilters_.begin(), defaultFilters_.end(),
                                          [&](const TableFilterEntry& d) { return d.label == entry.label; });
        if (!replaced) kept.push_back(entry);
    }
    kept.insert(kept.end(), defaultFilters_.begin(), defaultFilters_.end());
    activeFilters_ = std::move(kept);
    Q_EMIT stateChanged();
    onDatabaseFilterChanged();
}

QString TableEngine::selectionIdIn(const TableRows& list, int row) const {
    return settings_.selectionId && row >= 0 && row < list.size() ? settings_.selectionId(list, row) : QString();
}

void TableEngine::recountSelection(int op) {
    if (disposed_ || !settings_.selectionId) return;
    if (op == 0 && selectedIds_.isEmpty()) {
        ++*latestCount_;
        selectionCounting_ = 0;
        selectedRows_.clear();
        selectedList_ = allItems_;
        shownSelected_ = 0;
        Q_EMIT selectionChanged();
        return;
    }
    auto job = newJob(allItems_);
    job->kind = Job::Kind::Count;
    job->cache = nullptr;
    job->latest = latestCount_;
    job->token = ++*latestCount_;
    job->countOp = op;
    job->shownList = shownList_;
    if (shownItems_) job->rows = *shownItems_;
    selectionCounting_ = job->token;
    if (std::max(allCount(), int(job->rows.size())) <= kWorkOnUiRows) {
        land(*job, work(*job));
        return;
    }
    run(std::move(job), false);
}

void TableEngine::toggleRowSelection(const QString& id, bool selected) {
    if (selectedIds_.contains(id) == selected) return;
    if (selected)
        selectedIds_.insert(id);
    else
        selectedIds_.remove(id);
    ++selectionVersion_;
    recountSelection();
    Q_EMIT stateChanged();
}

void TableEngine::toggleShownRowSelection(const std::shared_ptr<const TableRows>& list, int row, bool selected) {
    const QString id = selectionIdIn(list, row);
    if (!settings_.selectionId || selectedIds_.contains(id) == selected) return;
    if (!list || list != selectedList_ || list != shownList_ || isSelectionCounting()) {
        toggleRowSelection(id, selected);
        return;
    }
    // A row of the shown list the counts are kept for: counted at once.
    if (selected)
        selectedIds_.insert(id);
    else
        selectedIds_.remove(id);
    ++selectionVersion_;
    ++*latestCount_;
    const auto at = std::lower_bound(selectedRows_.begin(), selectedRows_.end(), row);
    if (selected && (at == selectedRows_.end() || *at != row)) selectedRows_.insert(at, row);
    if (!selected && at != selectedRows_.end() && *at == row) selectedRows_.erase(at);
    shownSelected_ = std::max(0, shownSelected_ + (selected ? 1 : -1));
    Q_EMIT selectionChanged();
    Q_EMIT stateChanged();
}

Qt::CheckState TableEngine::selectAllVisibleValue() const {
    if (!shownItems_ || shownItems_->empty() || !settings_.selectionId || shownSelected_ == 0) return Qt::Unchecked;
    return shownSelected_ >= int(shownItems_->size()) ? Qt::Checked : Qt::PartiallyChecked;
}

void TableEngine::toggleSelectAllVisible() {
    if (!shownItems_ || shownItems_->empty() || !settings_.selectionId) return;
    recountSelection(selectAllVisibleValue() == Qt::Checked ? 2 : 1);
    Q_EMIT stateChanged();
}

void TableEngine::clearSelection() {
    if (selectedIds_.isEmpty()) return;
    selectedIds_.clear();
    ++selectionVersion_;
    recountSelection();
    Q_EMIT stateChanged();
}
bool TableEngine::filterCompareValues(const TableValue& value, const std::vector<const TableFilterValue*>& filters) {
    const TableFilterValue* first = filters.empty() ? nullptr : filters.front();
    switch (value.kind()) {
    case TableValue::Kind::List: {
        const auto& list = value.list();
        if (tableHasKind(list, TableValue::Kind::Duration))
            return std::any_of(list.begin(), list.end(),
                               [&](const TableValue& v) { return tableWithinDuration(v, first); });
        if (tableHasKind(list, TableValue::Kind::Instant))
            return std::any_of(list.begin(), list.end(),
                               [&](const TableValue& v) { return tableWithinDates(v, first); });
        // Any element chosen lets the row pass (the tags of an activity).
        return std::any_of(list.begin(), list.end(), [&](const TableValue& v) { return tableAmongValues(v, filters); });
    }
    case TableValue::Kind::Duration: return tableWithinDuration(value, first);
    case TableValue::Kind::Instant: return tableWithinDates(value, first);
    default: return tableAmongValues(value, filters);
    }
}

int TableEngine::sortCompareValues(const TableValue& x, const TableValue& y) {
    if (x.kind() != y.kind()) return tableCompareNumbers(tableKindRank(x.kind()), tableKindRank(y.kind()));
    switch (x.kind()) {
    case TableValue::Kind::Null: return 0;
    case TableValue::Kind::Bool: return tableCompareNumbers(int(x.toBool()), int(y.toBool()));
    case TableValue::Kind::Number: return tableCompareNumbers(x.toDouble(), y.toDouble());
    case TableValue::Kind::Text: return tableCompareNumbers(x.text().compare(y.text(), Qt::CaseSensitive), 0);
    case TableValue::Kind::Instant:
        return tableCompareNumbers(tableMinuteNumber(x.instantMs()), tableMinuteNumber(y.instantMs()));
    case TableValue::Kind::Duration: return tableCompareNumbers(x.durationMicros(), y.durationMicros());
    case TableValue::Kind::EnumMember: {
        const auto a = x.enumMember();
        const auto b = y.enumMember();
        if (a.type != b.type)
            return tableCompareNumbers(
                (a.type ? a.type->typeName : QString()).compare(b.type ? b.type->typeName : QString()), 0);
        return tableCompareNumbers(a.index, b.index);
    }
    case TableValue::Kind::List: {
        const auto& a = x.list();
        const auto& b = y.list();
        if (tableHasKind(a, TableValue::Kind::Instant) || tableHasKind(b, TableValue::Kind::Instant))
            return tableCompareNumbers(tableAverageMinute(a), tableAverageMinute(b));
        return tableCompareNumbers(x.textForm().compare(y.textForm(), Qt::CaseSensitive), 0);
    }
    }
    return 0;
}
