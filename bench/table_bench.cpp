// The data table at 1k to 1M sessions: a data event to published rows with a search and
// an ENUM filter, a two-key sort, the first paint, the longest gap between event-loop
// turns during a pass, and the table's own memory per row beyond the records.
//
// Release build, offscreen, a shared 8-core machine (load about 10). Three columns: before
// and after the passes were made cheaper (filters before the search, search texts written
// as bytes, sort keys made in the slices and compared as numbers, a list already in order
// kept), then with a replaced list freed on a worker thread and first paint taken as the
// frame shown at once (header, bar, spinner) while the pass runs on:
//
//                                      1k               10k              100k             1M
//   data event to rows, us per row     2.40/1.06/1.09   2.34/1.10/1.11   2.19/1.13/1.12   2.22/1.23/1.11
//   longest gap in that pass, ms       5.3/1.2/0.9      2.0/1.4/0.4      2.8/10.2/0.5     47/5.9/5.6
//   two-key sort (two sorts), ms       0.15/0.08/0.07   2.0/0.8/0.8      32/17/20         474/303/288
//   first paint, ms                    8.4/5.0/1.8      10.3/5.8/1.8     28/14/2.1        271/105/2.1
//   rows shown after first paint, ms   -/-/4.0          -/-/5.0          -/-/15.7         -/-/111
//   longest gap until rows shown, ms   -/0.4/0.2        -/0.3/0.4        -/2.4/3.4        -/29/32
//   bytes per row                      224/194/204      -                208/140/141      173/138/138
//
// At 1M the pass's longest gap is the one sort of the 100k rows it keeps, and the first
// fill's is the turn that publishes: the model and view taking a million rows.

#include "bench/bench_support.h"

#include "app/model/session.h"
#include "app/widget/table/advanced_table_widget.h"
#include "app/widget/table/typed_rows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <malloc.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kTableBenchStart = 1'760'000'000'000;

std::vector<Session> tableBenchSessions(int count) {
    std::vector<Session> sessions(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Session& s = sessions[std::size_t(i)];
        s.id = u"session%1"_s.arg(i);
        s.avatarId = u"avatar%1"_s.arg(i % 4);
        s.deviceId = u"device%1"_s.arg(i % 10);
        s.createdAt = platform::Timestamp::fromMillisecondsSinceEpoch(kTableBenchStart - qint64(i) * 37'000);
        s.secondsOnline = double(i % 3600);
        s.timeInTokens = double(i % 17);
        s.finished = i % 5 != 0;
    }
    return sessions;
}

std::vector<CellWidget> tableBenchColumns() {
    using typed_table::valueOf;
    std::vector<CellWidget> columns(6u);
    columns[0].columnName = u"Created"_s;
    columns[0].getValue =
        valueOf<Session>([](const Session& s) { return TableValue::instantMs(s.createdAt.millisecondsSinceEpoch()); });
    columns[0].defaultSortValue = std::pair{0, SortTypeEnum::DESC};
    columns[1].columnName = u"Device"_s;
    columns[1].getValue = valueOf<Session>([](const Session& s) { return s.deviceId; });
    columns[2].columnName = u"Status"_s;
    columns[2].filterType = FilterTypeEnum::ENUM;
    columns[2].getValue = valueOf<Session>([](const Session& s) {
        return TableValue::member(s.finished ? SessionStatusEnum::FINISHED_NORMAL : SessionStatusEnum::LIVE);
    });
    columns[3].columnName = u"Online"_s;
    columns[3].getValue =
        valueOf<Session>([](const Session& s) { return TableValue::durationMicros(qint64(s.secondsOnline * 1e6)); });
    columns[4].columnName = u"Tokens"_s;
    columns[4].getValue = valueOf<Session>([](const Session& s) { return s.timeInTokens; });
    columns[5].columnName = u"User"_s;
    columns[5].getValue = valueOf<Session>([](const Session& s) { return s.avatarId; });
    for (CellWidget& c : columns) c.sortable = true;
    return columns;
}

// A screen's source that hands over one prepared list when subscribed to.
struct TableBenchFeed {
    std::shared_ptr<const TableRows> rows;
    TableEngine::DataHandler push;
    TableEngine::ItemsStream stream() {
        return [this](const std::vector<TableFilterEntry>&, TableEngine::DataHandler onData) {
            push = std::move(onData);
            if (rows) push(rows);
            return std::optional<platform::Subscription>(platform::Subscription([this] { push = nullptr; }));
        };
    }
};

qint64 tableBenchNow = kTableBenchStart;

TableEngine::Dependencies tableBenchClock() {
    return {[] { return QDateTime::fromMSecsSinceEpoch(tableBenchNow, QTimeZone::utc()); }};
}

// Runs the event loop until the engine published (and the model gave the view every
// row), noting the longest time between turns.
double tableBenchSettle(TableEngine& engine, const AdvancedTableModel* model = nullptr) {
    QElapsedTimer turn;
    turn.start();
    qint64 longest = 0;
    while (engine.isPassRunning() || (model && model->isFilling())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, turn.nsecsElapsed());
        turn.restart();
    }
    return double(longest) / 1e6;
}

void BM_TableDataEventToRows(benchmark::State& state) {
    bench::application();
    const int count = int(state.range(0));
    TableBenchFeed feed;
    TableEngine::Settings settings{tableBenchColumns(), feed.stream(), 0, {}};
    TableEngine engine(settings, tableBenchClock());
    engine.start();
    engine.setActiveFilters({{u"Status"_s, TableValue::member(SessionStatusEnum::FINISHED_NORMAL)}});
    engine.onTextSearch(u"device3"_s);
    double gap = 0;
    std::size_t shown = 0;
    qint64 passNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rows = typed_table::rowsOf(tableBenchSessions(count));
        tableBenchNow += 10'000;
        state.ResumeTiming();
        QElapsedTimer pass;
        pass.start();
        feed.push(std::move(rows));  // the data event's own turn counts as a gap too
        gap = std::max(gap, double(pass.nsecsElapsed()) / 1e6);
        gap = std::max(gap, tableBenchSettle(engine));
        passNs += pass.nsecsElapsed();
        shown = engine.shownItems()->size();
    }
    state.counters["maxGapMs"] = gap;
    state.counters["shown"] = double(shown);
    state.counters["usPerRow"] = double(passNs) / 1e3 / double(state.iterations()) / double(count);
}
BENCHMARK(BM_TableDataEventToRows)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

void BM_TableTwoKeySort(benchmark::State& state) {
    bench::application();
    const int count = int(state.range(0));
    TableBenchFeed feed;
    feed.rows = typed_table::rowsOf(tableBenchSessions(count));
    TableEngine engine({tableBenchColumns(), feed.stream(), 0, {}}, tableBenchClock());
    engine.start();
    tableBenchSettle(engine);
    double gap = 0;
    for (auto _ : state) {
        // A long list sorts in slices after the tap: each sort runs until it published.
        engine.desktopOnTapSort(u"Device"_s);  // Created DESC, Device ASC
        gap = std::max(gap, tableBenchSettle(engine));
        engine.desktopOnTapSort(u"Device"_s);  // Created DESC, Device DESC
        gap = std::max(gap, tableBenchSettle(engine));
        state.PauseTiming();
        engine.desktopOnTapSort(u"Device"_s);  // back to one key, by a pass
        tableBenchSettle(engine);
        state.ResumeTiming();
    }
    state.counters["sorts"] = benchmark::Counter(2, benchmark::Counter::kAvgIterations);
    state.counters["maxGapMs"] = gap;
}
BENCHMARK(BM_TableTwoKeySort)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

AdvancedTableWidget::Settings tableBenchWidgetSettings(TableBenchFeed& feed) {
    AdvancedTableWidget::Settings settings;
    settings.engine = {tableBenchColumns(), feed.stream(), 0, {}};
    settings.rowTestId = typed_table::textOf<Session>([](const Session& s) { return s.id; });
    return settings;
}

void BM_TableFirstPaint(benchmark::State& state) {
    bench::application();
    const int count = int(state.range(0));
    TableBenchFeed feed;
    feed.rows = typed_table::rowsOf(tableBenchSessions(count));
    {
        // The process's first window pays for fonts and styles once.
        AdvancedTableWidget warm(tableBenchWidgetSettings(feed), {tableBenchClock().dateTimeNow, {}, {}});
        warm.resize(1024, 768);
        tableBenchSettle(warm.engine());
        benchmark::DoNotOptimize(warm.grab());
    }
    // First paint is the frame a screen shows at once: header, bar and spinner, with the
    // pass running on in slices behind it. The rows follow when the pass publishes.
    double gap = 0;
    qint64 rowsNs = 0;
    for (auto _ : state) {
        auto table = std::make_unique<AdvancedTableWidget>(
            tableBenchWidgetSettings(feed), AdvancedTableWidget::Dependencies{tableBenchClock().dateTimeNow, {}, {}});
        table->resize(1024, 768);
        benchmark::DoNotOptimize(table->grab());
        state.PauseTiming();
        QElapsedTimer rows;
        rows.start();
        gap = std::max(gap, tableBenchSettle(table->engine(), &table->model()));
        benchmark::DoNotOptimize(table->grab());
        rowsNs += rows.nsecsElapsed();
        table.reset();
        state.ResumeTiming();
    }
    state.counters["maxGapMs"] = gap;
    state.counters["rowsShownMs"] = double(rowsNs) / 1e6 / double(state.iterations());
}
BENCHMARK(BM_TableFirstPaint)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// A new list of the same rows after the first fill (a record changed): the model follows
// it by row id, keeping scroll position and current row.
void BM_TableFollowNewList(benchmark::State& state) {
    bench::application();
    const int count = int(state.range(0));
    TableBenchFeed feed;
    feed.rows = typed_table::rowsOf(tableBenchSessions(count));
    AdvancedTableWidget table(tableBenchWidgetSettings(feed), {tableBenchClock().dateTimeNow, {}, {}});
    table.resize(1024, 768);
    tableBenchSettle(table.engine(), &table.model());
    double gap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rows = typed_table::rowsOf(tableBenchSessions(count));
        tableBenchNow += 10'000;
        state.ResumeTiming();
        QElapsedTimer turn;
        turn.start();
        feed.push(std::move(rows));
        gap = std::max(gap, double(turn.nsecsElapsed()) / 1e6);
        gap = std::max(gap, tableBenchSettle(table.engine(), &table.model()));
    }
    state.counters["maxGapMs"] = gap;
}
BENCHMARK(BM_TableFollowNewList)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_TableBytesPerRow(benchmark::State& state) {
    bench::application();
    const int count = int(state.range(0));
    TableBenchFeed feed;
    feed.rows = typed_table::rowsOf(tableBenchSessions(count));
    double perRow = 0;
    for (auto _ : state) {
        // Large blocks are mapped apart from the heap: both count.
        const auto used = [] {
            const struct mallinfo2 info = mallinfo2();
            return double(info.uordblks) + double(info.hblkhd);
        };
        const double before = used();
        {
            AdvancedTableWidget table(tableBenchWidgetSettings(feed), {tableBenchClock().dateTimeNow, {}, {}});
            table.resize(1024, 768);
            // A search builds the search texts and the default sort its keys.
            table.engine().onTextSearch(u"device3"_s);
            tableBenchNow += 1000;
            table.engine().onSearchTimer();
            tableBenchSettle(table.engine());
            perRow = (used() - before) / count;
        }
    }
    state.counters["bytesPerRow"] = perRow;
}
BENCHMARK(BM_TableBytesPerRow)->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
