// The data table at 1k to 1M sessions: a data event to published rows with a search and
// an ENUM filter, a two-key sort, the first paint, the longest gap between event-loop
// turns during a pass, and the table's own memory per row beyond the records.
//
// Release build, offscreen, a shared 8-core machine (load 4 to 9). Before/after the sorts
// and a long first fill or follow were cut into turns of about 0.7 ms and the search texts
// written in place (earlier rounds: filters before the search, keys made in the slices,
// replaced lists freed on a worker thread, first paint as the frame shown at once):
//
//                                        1k          10k         100k        1M
//   data event to rows, us per row       1.45/0.51   1.13/0.49   1.12/0.51   1.09/0.53
//   longest turn in that pass, ms        0.36/0.19   0.53/0.17*  0.47/0.49   5.7/0.75
//   two-key sort (two sorts), ms         0.08/0.09   0.83/1.15   17.9/21.8   309/285
//   longest turn of a sort, ms           0.04/0      0.4/0.46    9/0.75      155/0.91
//   first paint, ms                      1.9/1.5     2.0/1.6     2.0/1.8     2.4/2.0
//   rows shown after first paint, ms     4.0/3.4     5.2/4.4     13.4/13.7   113/99
//   longest turn until rows shown, ms    0.12/0.09   0.38/0.37   2.8/1.07    38/1.09*
//   longest turn as a new list follows   0.38/0.66   3.6/0.76    27/0.77     311/1.27
//   bytes per row                        206/206     -           141/141     138/138
//
// Before, a sort was one turn and the model took a list at once; now every turn stays
// under 1.3 ms of the UI thread's time. * maxGapMs is wall-clock time and so includes
// what a loaded machine kept the thread waiting (1.3 and 2.3 ms in that run);
// maxTurnCpuMs is the turn's own work.

#include "bench/bench_support.h"

#include "app/model/session.h"
#include "app/widget/table/advanced_table_widget.h"
#include "app/widget/table/typed_rows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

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

// This thread's processor time in ms: a turn's own work, without the time a busy machine
// left the thread waiting (the wall-clock gaps on a shared machine include that).
double tableBenchThreadMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The longest turn's wall-clock time, and the most processor time a turn took.
struct TableBenchTurns {
    double gapMs = 0;
    double cpuMs = 0;
    void note(const TableBenchTurns& other) {
        gapMs = std::max(gapMs, other.gapMs);
        cpuMs = std::max(cpuMs, other.cpuMs);
    }
};

// Runs the event loop until the engine published (and the model gave the view every
// row), noting the longest time between turns.
TableBenchTurns tableBenchSettle(TableEngine& engine, const AdvancedTableModel* model = nullptr) {
    QElapsedTimer turn;
    turn.start();
    TableBenchTurns turns;
    while (engine.isPassRunning() || (model && model->isFilling())) {
        const double cpuBefore = tableBenchThreadMs();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        turns.note({double(turn.nsecsElapsed()) / 1e6, tableBenchThreadMs() - cpuBefore});
        turn.restart();
    }
    return turns;
}

// A fresh list of `count` rows, made with the clock stopped, ten seconds later than the last.
std::shared_ptr<const TableRows> tableBenchNextList(benchmark::State& state, int count) {
    state.PauseTiming();
    auto rows = typed_table::rowsOf(tableBenchSessions(count));
    tableBenchNow += 10'000;
    state.ResumeTiming();
    return rows;
}

// Hands `rows` to the screen as its source's data event; the event's own turn.
TableBenchTurns tableBenchPush(TableBenchFeed& feed, std::shared_ptr<const TableRows> rows) {
    QElapsedTimer turn;
    turn.start();
    const double cpuBefore = tableBenchThreadMs();
    feed.push(std::move(rows));
    return {double(turn.nsecsElapsed()) / 1e6, tableBenchThreadMs() - cpuBefore};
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
    TableBenchTurns turns;
    std::size_t shown = 0;
    qint64 passNs = 0;
    for (auto _ : state) {
        auto rows = tableBenchNextList(state, count);
        QElapsedTimer pass;
        pass.start();
        turns.note(tableBenchPush(feed, std::move(rows)));  // the data event's own turn counts as a gap too
        turns.note(tableBenchSettle(engine));
        passNs += pass.nsecsElapsed();
        shown = engine.shownItems()->size();
    }
    state.counters["maxGapMs"] = turns.gapMs;
    state.counters["maxTurnCpuMs"] = turns.cpuMs;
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
    TableBenchTurns turns;
    for (auto _ : state) {
        // A long list sorts in slices after the tap: each sort runs until it published.
        engine.desktopOnTapSort(u"Device"_s);  // Created DESC, Device ASC
        turns.note(tableBenchSettle(engine));
        engine.desktopOnTapSort(u"Device"_s);  // Created DESC, Device DESC
        turns.note(tableBenchSettle(engine));
        state.PauseTiming();
        engine.desktopOnTapSort(u"Device"_s);  // back to one key, by a pass
        tableBenchSettle(engine);
        state.ResumeTiming();
    }
    state.counters["sorts"] = benchmark::Counter(2, benchmark::Counter::kAvgIterations);
    state.counters["maxGapMs"] = turns.gapMs;
    state.counters["maxTurnCpuMs"] = turns.cpuMs;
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
    TableBenchTurns turns;
    qint64 rowsNs = 0;
    for (auto _ : state) {
        auto table = std::make_unique<AdvancedTableWidget>(
            tableBenchWidgetSettings(feed), AdvancedTableWidget::Dependencies{tableBenchClock().dateTimeNow, {}, {}});
        table->resize(1024, 768);
        benchmark::DoNotOptimize(table->grab());
        state.PauseTiming();
        QElapsedTimer rows;
        rows.start();
        turns.note(tableBenchSettle(table->engine(), &table->model()));
        benchmark::DoNotOptimize(table->grab());
        rowsNs += rows.nsecsElapsed();
        table.reset();
        state.ResumeTiming();
    }
    state.counters["maxGapMs"] = turns.gapMs;
    state.counters["maxTurnCpuMs"] = turns.cpuMs;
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
    TableBenchTurns turns;
    for (auto _ : state) {
        turns.note(tableBenchPush(feed, tableBenchNextList(state, count)));
        turns.note(tableBenchSettle(table.engine(), &table.model()));
    }
    state.counters["maxGapMs"] = turns.gapMs;
    state.counters["maxTurnCpuMs"] = turns.cpuMs;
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
