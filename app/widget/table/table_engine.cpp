#include "app/widget/table/table_engine.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <limits>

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

struct TableEngine::Pass {
    int generation = 0;
    std::shared_ptr<const TableRows> rows;
    QByteArray search;  // UTF-8
    std::vector<std::pair<const CellWidget*, std::vector<TableFilterValue>>> groups;
    std::vector<std::vector<const TableFilterValue*>> groupValues;
    // The cached keys of the columns sorted by, made for the kept rows as the slices go,
    // so the one sort at the end only compares.
    std::vector<std::pair<const CellWidget*, SortKeys*>> sortKeys;
    int position = 0;
    std::vector<int> result;
};

TableEngine::TableEngine(Settings settings, Dependencies dependencies, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), dependencies_(std::move(dependencies)) {
    for (QTimer* timer : {&dataTimer_, &spinnerTimer_, &searchTimer_}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    dayTimer_.setInterval(kDayCheckMs);
    connect(&dataTimer_, &QTimer::timeout, this, &TableEngine::onDataTimer);
    connect(&spinnerTimer_, &QTimer::timeout, this, &TableEngine::onSpinnerTimer);
    connect(&searchTimer_, &QTimer::timeout, this, &TableEngine::onSearchTimer);
    connect(&dayTimer_, &QTimer::timeout, this, &TableEngine::refreshOnDateChange);
}

TableEngine::~TableEngine() {
    disposed_ = true;
    feed_.clear();
    for (QTimer* timer : {&dataTimer_, &spinnerTimer_, &searchTimer_, &dayTimer_}) timer->stop();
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

void TableEngine::applyRows(std::shared_ptr<const TableRows> rows) {
    if (rows != allItems_) {
        // The old list's texts and keys take milliseconds to free once it is long (a
        // million values): a worker thread frees them, as it frees the list. Their texts
        // share data only through atomically counted handles.
        struct Caches {
            std::vector<QByteArray> chunks;
            std::vector<SearchSpan> spans;
            std::deque<SortKeys> keys;
        };
        auto old = std::make_unique<Caches>(Caches{std::exchange(searchChunks_, {}), std::exchange(searchSpans_, {}),
                                                   std::exchange(sortKeyCache_, {})});
        if (allCount() >= kReleaseCachesOffThreadFrom)
            QThreadPool::globalInstance()->start(
                [old = std::shared_ptr<Caches>(std::move(old))]() mutable { old.reset(); });
    }
    releaseTableRows(std::exchange(allItems_, std::move(rows)));
    onFilter();
}

void TableEngine::onFilter() {
    spinnerTimer_.stop();
    if (disposed_) return;
    pruneSelectedIds();
    auto pass = std::make_shared<Pass>();
    pass->generation = ++filterGeneration_;
    pass->rows = allItems_;
    pass->search = searchText_.toUtf8();
    spinnerGeneration_ = pass->generation;
    spinnerDueAt_ = nowMs() + kSpinnerDelayMs;
    spinnerTimer_.start(kSpinnerDelayMs);

    // Local filters grouped by column in the order they first occur, then ENUM, DURATION,
    // DATE and the rest, so the cheap tests thin the rows first.
    for (const TableFilterEntry& entry : activeFilters_) {
        const CellWidget* c = column(entry.label);
        if (!c || c->isDBFilter() || c->columnName.isEmpty()) continue;
        auto group = std::find_if(pass->groups.begin(), pass->groups.end(),
                                  [&](const auto& g) { return g.first->columnName == entry.label; });
        if (group == pass->groups.end()) {
            pass->groups.push_back({c, {}});
            group = pass->groups.end() - 1;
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
    std::stable_sort(pass->groups.begin(), pass->groups.end(),
                     [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
    for (const auto& group : pass->groups) {
        std::vector<const TableFilterValue*> values;
        for (const TableFilterValue& v : group.second) values.push_back(&v);
        pass->groupValues.push_back(std::move(values));
    }

    if (pass->rows && pass->rows == allItems_)
        for (const TableSortEntry& entry : activeSorts_)
            if (const CellWidget* c = column(entry.label); c && !c->entitySortComparator)
                pass->sortKeys.push_back({c, &sortKeysOf(*c)});
    if (pass->search.isEmpty() && pass->groups.empty() && pass->sortKeys.empty()) {
        // Nothing to test or make: every row is kept, without a walk.
        const int count = pass->rows ? pass->rows->size() : 0;
        pass->result.resize(std::size_t(count));
        for (int i = 0; i < count; ++i) pass->result[std::size_t(i)] = i;
        pass->position = count;
    }
    scheduleStep(pass);
}

void TableEngine::scheduleStep(const std::shared_ptr<Pass>& pass) {
    QMetaObject::invokeMethod(
        this, [this, pass] { step(pass); }, Qt::QueuedConnection);
}

bool TableEngine::rowMatchesSearch(const Pass& pass, int row) {
    // The texts are made once per received list, as passes reach the rows.
    if (searchSpans_.capacity() < std::size_t(pass.rows->size())) searchSpans_.reserve(std::size_t(pass.rows->size()));
    if (searchSpans_.size() <= std::size_t(row)) searchSpans_.resize(std::size_t(row) + 1);
    SearchSpan& span = searchSpans_[std::size_t(row)];
    if (span.chunk == kUnmadeSpan) {
        searchRowText_.resize(0);  // keeps its room
        for (const CellWidget& c : settings_.columns) {
            if (!c.getValue) continue;
            const TableValue value = c.getValue(*pass.rows, row);
            if (value.isNull()) continue;
            value.appendSearchText(searchRowText_);
            searchRowText_ += kTableSearchSeparator;
        }
        const qsizetype size = searchRowText_.size();
        if (searchChunks_.empty() || searchChunks_.back().capacity() - searchChunks_.back().size() < size) {
            // Room for the rows still to come at this row's size, so a short list keeps
            // little spare.
            const qsizetype rest = qsizetype(pass.rows->size() - row) * (size + size / 8 + 1);
            searchChunks_.emplace_back().reserve(std::max(size, std::min(kSearchChunkBytes, rest)));
        }
        QByteArray& chunk = searchChunks_.back();
        span = {quint32(searchChunks_.size() - 1), quint32(chunk.size()), quint32(chunk.size() + size)};
        chunk += searchRowText_;
    }
    return QByteArrayView(searchChunks_[span.chunk])
        .sliced(qsizetype(span.begin), qsizetype(span.end - span.begin))
        .contains(QByteArrayView(pass.search));
}

void TableEngine::step(const std::shared_ptr<Pass>& pass) {
    if (disposed_ || pass->generation != filterGeneration_) return;
    const int count = pass->rows ? pass->rows->size() : 0;
    if (pass->position < count) {
        // The search texts and sort keys belong to allItems.
        if (pass->rows != allItems_) return;  // a newer list arrived; its own pass runs
        const int end = std::min(count, pass->position + kSliceSize);
        for (int row = pass->position; row < end; ++row) {
            // Every test is a pure test of one row, so the cheap column filters run
            // before the search, whose texts are then made only for the rows they keep.
            bool kept = true;
            for (std::size_t g = 0; kept && g < pass->groups.size(); ++g) {
                const CellWidget* c = pass->groups[g].first;
                kept = c->getValue && filterCompareValues(c->getValue(*pass->rows, row), pass->groupValues[g]);
            }
            if (!kept || (!pass->search.isEmpty() && !rowMatchesSearch(*pass, row))) continue;
            pass->result.push_back(row);
            for (auto& [c, keys] : pass->sortKeys) makeSortKey(*c, *keys, row);
        }
        pass->position = end;
        scheduleStep(pass);
        return;
    }
    doSorting(std::move(pass->result), pass->rows, true);
}

struct TableEngine::SortJob {
    enum class Phase { Keys, Runs, Merge, Write };
    // A row in the sort, by its place in `rows`, with its first key as a whole number
    // when that key is one, so most comparisons read neighbouring memory.
    struct Entry {
        qint64 first = 0;
        int at = 0;
    };
    struct Key {
        const CellWidget* column = nullptr;
        SortKeys* cached = nullptr;   // the keys of allItems() by row, or
        std::vector<TableValue> own;  // the keys of an older list's rows, by place
        bool descending = false;
        // Built-in comparisons of values all of one plain kind become whole numbers
        // (minutes, micros, truth) or reals, which compare without looking at a kind.
        enum class Form { Values, Whole, Real } form = Form::Values;
        TableValue::Kind kind = TableValue::Kind::Null;
        std::vector<qint64> wholes;  // by place; not for the first key
        std::vector<double> reals;   // by place

        const TableValue& value(const std::vector<int>& rows, int at) const {
            return cached ? cached->values[std::size_t(rows[std::size_t(at)])] : own[std::size_t(at)];
        }
    };

    bool fromPass = false;
    int generation = 0;
    int sortGeneration = 0;
    int publications = 0;
    std::shared_ptr<const TableRows> list;
    std::vector<int> rows;  // the filtered order, which rows equal under every key keep
    std::vector<Key> keys;
    bool prepared = false;  // keys chosen for the current sorts
    bool firstWhole = false;
    bool inOrder = true;  // screens' queries mostly deliver rows in the table's order
    Phase phase = Phase::Keys;
    std::size_t position = 0;
    std::vector<Entry> entries;
    std::vector<Entry> spare;
    std::vector<int> sorted;
    // The merge of runs of `width` entries from `entries` into `spare`: the pair at
    // `low`, with `left`, `right` and `out` inside it.
    std::size_t width = 0;
    std::size_t low = 0;
    std::size_t left = 0;
    std::size_t right = 0;
    std::size_t out = 0;
    bool merging = false;

    int compareFrom(std::size_t first, int a, int b) const {
        for (std::size_t k = first; k < keys.size(); ++k) {
            const Key& key = keys[k];
            int c = 0;
            if (key.column->entitySortComparator) {
                c = key.column->entitySortComparator(*list, rows[std::size_t(a)], rows[std::size_t(b)]);
            } else if (key.form == Key::Form::Whole) {
                c = tableCompareNumbers(key.wholes[std::size_t(a)], key.wholes[std::size_t(b)]);
            } else if (key.form == Key::Form::Real) {
                c = tableCompareNumbers(key.reals[std::size_t(a)], key.reals[std::size_t(b)]);
            } else {
                const TableValue& x = key.value(rows, a);
                const TableValue& y = key.value(rows, b);
                c = key.column->sortComparator ? key.column->sortComparator(x, y) : sortCompareValues(x, y);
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

namespace {

// Rows sorted whole before the merges begin.
constexpr std::size_t kTableSortRunRows = 512;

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

}  // namespace

void TableEngine::doSorting(std::optional<std::vector<int>> rows, std::shared_ptr<const TableRows> list,
                            bool fromPass) {
    if (!fromPass) tapSortGeneration_ = 0;
    if (!rows) return;
    auto job = std::make_shared<SortJob>();
    job->fromPass = fromPass;
    job->generation = filterGeneration_;
    job->sortGeneration = sortGeneration_;
    job->publications = publications_;
    job->list = std::move(list);
    job->rows = std::move(*rows);
    const bool sliced = job->rows.size() > kSortAtOnceRows;
    if (!fromPass) tapSortGeneration_ = sliced ? sortGeneration_ : 0;
    if (!sortStep(job, sliced)) scheduleSortStep(job);
}

void TableEngine::scheduleSortStep(const std::shared_ptr<SortJob>& job) {
    QMetaObject::invokeMethod(
        this,
        [this, job] {
            if (!sortStep(job, true)) scheduleSortStep(job);
        },
        Qt::QueuedConnection);
}

bool TableEngine::prepareSortKeys(SortJob& job) {
    job.keys.clear();
    job.firstWhole = false;
    job.inOrder = true;
    job.phase = SortJob::Phase::Keys;
    job.position = 0;
    job.entries.clear();
    job.spare.clear();
    job.sorted.clear();
    job.merging = false;
    for (const TableSortEntry& entry : activeSorts_) {
        const CellWidget* c = column(entry.label);
        if (!c) continue;
        SortJob::Key key;
        key.column = c;
        key.descending = entry.direction == SortTypeEnum::DESC;
        // Rows of an older list than allItems() (a sort tap while a new list is filtered)
        // get keys of their own.
        if (!c->entitySortComparator && job.list == allItems_) key.cached = &sortKeysOf(*c);
        job.keys.push_back(std::move(key));
    }
    // The first row's kind chooses each key's form; a later row of another kind turns it
    // back to values.
    const std::size_t count = job.rows.size();
    for (std::size_t k = 0; count > 0 && k < job.keys.size(); ++k) {
        SortJob::Key& key = job.keys[k];
        const CellWidget& c = *key.column;
        if (c.entitySortComparator) continue;
        const int row = job.rows.front();
        if (key.cached) makeSortKey(c, *key.cached, row);
        key.kind = key.cached ? key.cached->values[std::size_t(row)].kind()
                              : (c.getValue ? c.getValue(*job.list, row) : TableValue()).kind();
        if (!key.cached) key.own.reserve(count);
        if (c.sortComparator) continue;
        if (tableWholeKind(key.kind)) {
            key.form = SortJob::Key::Form::Whole;
            if (k == 0)
                job.firstWhole = true;
            else
                key.wholes.reserve(count);
        } else if (key.kind == TableValue::Kind::Number) {
            key.form = SortJob::Key::Form::Real;
            key.reals.reserve(count);
        }
    }
    job.entries.reserve(count);
    return !job.keys.empty();
}

bool TableEngine::sortStep(const std::shared_ptr<SortJob>& job, bool sliced) {
    if (disposed_) return true;
    if (job->generation != filterGeneration_) {
        // A newer pass publishes its own rows.
        if (!job->fromPass && tapSortGeneration_ == job->sortGeneration) tapSortGeneration_ = 0;
        return true;
    }
    if (job->fromPass) {
        // A header tap changed the keys while this pass sorted: sort again by the new ones.
        if (job->sortGeneration != sortGeneration_) {
            job->sortGeneration = sortGeneration_;
            job->prepared = false;
        }
    } else if (job->sortGeneration != sortGeneration_ || job->publications != publications_) {
        return true;  // a newer tap, or newer rows, took over
    }
    if (!job->prepared) {
        job->prepared = true;
        if (!job->list || !prepareSortKeys(*job)) {
            publish(std::move(job->rows), std::move(job->list), job->fromPass);
            return true;
        }
    }

    QElapsedTimer slice;
    slice.start();
    const auto due = [&] { return sliced && slice.nsecsElapsed() >= kSortSliceNs; };
    SortJob& j = *job;
    const std::size_t count = j.rows.size();
    // The buffers are reserved at once and grow slice by slice, so no turn pays for
    // writing zeros over all of them.
    if (j.phase == SortJob::Phase::Keys) {
        using Form = SortJob::Key::Form;
        while (j.position < count) {
            const std::size_t end = std::min(count, j.position + 256);
            j.entries.resize(end);
            for (std::size_t k = 0; k < j.keys.size(); ++k) {
                SortJob::Key& key = j.keys[k];
                if (!key.cached && !key.column->entitySortComparator) key.own.resize(end);
                if (key.form == Form::Whole && k > 0) key.wholes.resize(end);
                if (key.form == Form::Real) key.reals.resize(end);
            }
            for (; j.position < end; ++j.position) {
                const std::size_t at = j.position;
                const int row = j.rows[at];
                for (std::size_t k = 0; k < j.keys.size(); ++k) {
                    SortJob::Key& key = j.keys[k];
                    if (key.column->entitySortComparator) continue;
                    if (key.cached)
                        makeSortKey(*key.column, *key.cached, row);
                    else
                        key.own[at] = key.column->getValue ? key.column->getValue(*j.list, row) : TableValue();
                    if (key.form == Form::Values) continue;
                    const TableValue& value = key.value(j.rows, int(at));
                    if (value.kind() != key.kind) {
                        // Not all of one kind: the built-in comparison of the values.
                        key.form = Form::Values;
                        key.wholes = {};
                        key.reals = {};
                        if (k == 0) j.firstWhole = false;
                    } else if (key.form == Form::Real) {
                        key.reals[at] = value.toDouble();
                    } else if (k == 0) {
                        j.entries[at].first = tableWholeOf(value);
                    } else {
                        key.wholes[at] = tableWholeOf(value);
                    }
                }
                j.entries[at].at = int(at);
                // Numbers and values order alike, so pairs compared before a key fell back
                // to its values stay compared rightly.
                if (j.inOrder && at > 0 && j.less(j.entries[at], j.entries[at - 1])) j.inOrder = false;
            }
            if (due()) return false;
        }
        if (j.inOrder) {
            publish(std::move(j.rows), std::move(j.list), j.fromPass);
            return true;
        }
        j.phase = SortJob::Phase::Runs;
        j.position = 0;
    }
    const auto less = [&j](const SortJob::Entry& a, const SortJob::Entry& b) { return j.less(a, b); };
    if (j.phase == SortJob::Phase::Runs) {
        // Stable, so rows equal under every key keep their filtered order.
        while (j.position < count) {
            const std::size_t end = std::min(count, j.position + kTableSortRunRows);
            std::stable_sort(j.entries.begin() + std::ptrdiff_t(j.position), j.entries.begin() + std::ptrdiff_t(end),
                             less);
            j.position = end;
            if (due()) return false;
        }
        j.phase = SortJob::Phase::Merge;
        j.width = kTableSortRunRows;
        j.low = 0;
        j.spare.reserve(count);
    }
    if (j.phase == SortJob::Phase::Merge) {
        while (j.width < count) {
            while (j.low < count) {
                const std::size_t mid = std::min(count, j.low + j.width);
                const std::size_t high = std::min(count, j.low + 2 * j.width);
                if (!j.merging) {
                    j.left = j.low;
                    j.right = mid;
                    j.out = j.low;
                    j.merging = true;
                }
                // The left run's entry goes first unless the right one is less: stable.
                while (j.out < high) {
                    const std::size_t end = std::min(high, j.out + 1024);
                    if (j.spare.size() < end) j.spare.resize(end);
                    for (; j.out < end; ++j.out) {
                        if (j.left < mid && (j.right >= high || !less(j.entries[j.right], j.entries[j.left])))
                            j.spare[j.out] = j.entries[j.left++];
                        else
                            j.spare[j.out] = j.entries[j.right++];
                    }
                    if (j.out < high && due()) return false;
                }
                j.merging = false;
                j.low = high;
                if (j.low < count && due()) return false;
            }
            std::swap(j.entries, j.spare);
            j.width *= 2;
            j.low = 0;
        }
        j.phase = SortJob::Phase::Write;
        j.position = 0;
        j.spare = {};
    }
    // Into a list of its own: a tap now still sorts the filtered order again.
    j.sorted.reserve(count);
    while (j.position < count) {
        const std::size_t end = std::min(count, j.position + 16'384);
        j.sorted.resize(end);
        for (; j.position < end; ++j.position) j.sorted[j.position] = j.rows[std::size_t(j.entries[j.position].at)];
        if (j.position < count && due()) return false;
    }
    publish(std::move(j.sorted), std::move(j.list), j.fromPass);
    return true;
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

TableEngine::SortKeys& TableEngine::sortKeysOf(const CellWidget& c) {
    auto cached = std::find_if(sortKeyCache_.begin(), sortKeyCache_.end(),
                               [&](const SortKeys& keys) { return keys.column == &c; });
    if (cached != sortKeyCache_.end()) return *cached;
    SortKeys& keys = sortKeyCache_.emplace_back();
    keys.column = &c;
    keys.values.reserve(std::size_t(allCount()));
    keys.made.reserve(std::size_t(allCount()));
    return keys;
}

void TableEngine::makeSortKey(const CellWidget& c, SortKeys& keys, int row) {
    if (keys.values.size() <= std::size_t(row)) {
        keys.values.resize(std::size_t(row) + 1);
        keys.made.resize(std::size_t(row) + 1, false);
    }
    if (keys.made[std::size_t(row)]) return;
    keys.values[std::size_t(row)] = c.getValue ? c.getValue(*allItems_, row) : TableValue();
    keys.made[std::size_t(row)] = true;
}

SortTypeEnum TableEngine::sortOf(const QString& label) const {
    for (const TableSortEntry& entry : activeSorts_)
        if (entry.label == label) return entry.direction;
    return SortTypeEnum::NONE;
}

void TableEngine::desktopOnTapSort(const QString& label) {
    const SortTypeEnum current = sortOf(label);
    std::erase_if(activeSorts_, [&](const TableSortEntry& e) { return e.label == label; });
    switch (current) {
    case SortTypeEnum::NONE:
    case SortTypeEnum::ASC:
        activeSorts_.push_back({label, current == SortTypeEnum::NONE ? SortTypeEnum::ASC : SortTypeEnum::DESC});
        Q_EMIT stateChanged();
        ++sortGeneration_;
        doSorting(shownItems_, shownList_, false);
        break;
    case SortTypeEnum::DESC:
        // Rows sorted in place cannot return to the unsorted order but by a new pass.
        ++sortGeneration_;
        Q_EMIT stateChanged();
        onFilter();
        break;
    }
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

void TableEngine::pruneSelectedIds() {
    if (selectedIds_.isEmpty() || !settings_.selectionId) return;
    QSet<QString> present;
    for (int row = 0; row < allCount(); ++row) {
        const QString id = selectionIdIn(allItems_, row);
        if (selectedIds_.contains(id)) present.insert(id);
    }
    if (present.size() != selectedIds_.size()) {
        selectedIds_ = std::move(present);
        Q_EMIT stateChanged();
    }
}

void TableEngine::toggleRowSelection(const QString& id, bool selected) {
    if (selectedIds_.contains(id) == selected) return;
    if (selected)
        selectedIds_.insert(id);
    else
        selectedIds_.remove(id);
    Q_EMIT stateChanged();
}

Qt::CheckState TableEngine::selectAllVisibleValue() const {
    if (!shownItems_ || shownItems_->empty() || !settings_.selectionId) return Qt::Unchecked;
    int selected = 0;
    for (int row : *shownItems_)
        if (selectedIds_.contains(selectionIdOf(row))) ++selected;
    if (selected == 0) return Qt::Unchecked;
    return selected == int(shownItems_->size()) ? Qt::Checked : Qt::PartiallyChecked;
}

void TableEngine::toggleSelectAllVisible() {
    if (!shownItems_ || shownItems_->empty() || !settings_.selectionId) return;
    const bool allSelected = selectAllVisibleValue() == Qt::Checked;
    for (int row : *shownItems_) {
        const QString id = selectionIdOf(row);
        if (allSelected)
            selectedIds_.remove(id);
        else
            selectedIds_.insert(id);
    }
    Q_EMIT stateChanged();
}

void TableEngine::clearSelection() {
    if (selectedIds_.isEmpty()) return;
    selectedIds_.clear();
    Q_EMIT stateChanged();
}

std::vector<int> TableEngine::selectedEntities() const {
    std::vector<int> rows;
    if (selectedIds_.isEmpty()) return rows;
    for (int row = 0; row < allCount(); ++row)
        if (selectedIds_.contains(selectionIdIn(allItems_, row))) rows.push_back(row);
    return rows;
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
