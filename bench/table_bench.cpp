// The data table at a year of a family's data: the real AdvancedTableWidget, shown in a
// 1024×768 window with its popup layer, driven as a user drives it. Each action is posted
// to the event loop as the event that would start it, and a zero-interval timer records
// the gap between event-loop turns until the table has settled (the newest pass
// published, the view caught up, the selection counted): the longest gap is the longest
// time the window was frozen. Beside it, in brackets, the most processor time the UI
// thread spent in one such gap (the turn's own work, without the waits of a busy machine).
//
//   first page     a data event to the first page painted: a grab of the window whose grid
//                  shows rows (the rest of the rows following in the background)
//   data event     the longest turn from the data event until every row is in the view
//   search typing  seven keys 30 ms apart into the search field, then the debounce
//   filter apply   a choice filter (every tenth row) applied from its popup
//   tag removal    that filter's tag closed
//   header sort    a click on a column's header
//   choice popup   the popup of a column of 10 000 distinct values opened
//   select one     one row's box ticked; select all: the header's box ticked
//   popup layer    a blurred popup layer opened over the window (warm)
//   scroll frame   the longest of 40 page-downs of the grid, each painted at once
//
// Targets: no turn over 16 ms at 100k rows; every turn under 50 ms at 1M; the first page
// under 30 ms at 100k and under 100 ms at 1M. 1M rows run only with
// KESTROVA_TABLE_BENCH_1M=1 in the environment.
//
// Release build, offscreen, on a shared 8-core machine whose load average was 14 to 17
// (other builds running); two runs of the same code, wall-clock ms (processor ms):
//
//   ms                     1000        10000       100000      1000000
//   first page             36.1         16.5          6.7          7.4
//   data event      29.7 (11.8)    4.3 (3.7)    5.1 (4.6)   12.0 (8.6)
//   search typing     5.7 (4.4)    4.7 (4.3)   22.5 (5.8)    9.7 (6.5)
//   filter apply      5.7 (5.2)    5.0 (4.5)  30.5 (11.0)    4.4 (4.2)
//   tag removal       5.5 (4.8)    3.8 (3.4)    9.0 (8.6)   10.1 (5.1)
//   header sort       4.1 (3.7)    3.6 (3.3)   15.9 (7.0)    7.4 (7.3)
//   choice popup      8.1 (7.3)    9.2 (8.5)    3.4 (3.3)    7.8 (7.2)
//   select one        4.8 (4.4)    5.1 (4.7)    9.8 (7.9)    4.5 (4.3)
//   select all        3.8 (3.8)    3.9 (3.9)   14.2 (6.2)    3.6 (3.6)
//   popup layer       9.0 (6.4)    8.5 (6.0)  18.8 (10.3)    8.9 (7.0)
//   scroll frame      6.2 (4.1)    6.0 (4.1)   15.6 (8.8)    5.1 (4.8)
//
//   ms                     1000        10000       100000      1000000
//   first page             42.1         45.7         17.5         13.6
//   data event      35.4 (14.2)  34.0 (12.6)  12.0 (11.5)  25.0 (11.4)
//   search typing    14.3 (7.2)   24.1 (7.5)   13.4 (6.6)   28.1 (9.5)
//   filter apply      5.3 (4.8)    7.9 (6.8)   10.4 (7.8)   12.9 (5.0)
//   tag removal       4.0 (3.7)    6.5 (5.7)   15.5 (7.7)    9.9 (4.3)
//   header sort       7.5 (6.1)    8.4 (5.6)   16.2 (6.7)   13.0 (9.2)
//   choice popup    12.8 (11.1)  12.4 (11.3)  17.9 (13.2)  13.8 (12.7)
//   select one        6.9 (6.3)    7.3 (6.8)   12.4 (7.2)    8.9 (8.3)
//   select all        6.1 (6.1)    8.9 (5.7)   13.7 (5.7)   23.4 (6.6)
//   popup layer      13.1 (9.4)   15.4 (9.7)   17.2 (9.6)   12.6 (8.9)
//   scroll frame      9.4 (6.7)   16.1 (7.3)   13.0 (7.4)   11.3 (6.3)
//
// A third run of the same build with the machine nearly idle (load average 3):
//
//   ms                     1000        10000       100000      1000000
//   first page             17.2         16.3         10.0         16.2
//   data event      11.5 (11.1)  11.3 (10.8)    7.9 (7.5)  11.4 (11.0)
//   search typing     6.6 (6.6)    7.2 (7.0)    7.1 (7.0)    7.6 (7.4)
//   filter apply      8.3 (8.1)    7.5 (7.3)    7.6 (7.4)    6.4 (6.2)
//   tag removal       6.3 (6.1)    6.6 (6.4)    6.9 (6.7)    6.7 (6.7)
//   header sort       6.3 (6.1)    6.6 (6.3)    6.5 (6.3)    9.3 (9.3)
//   choice popup     12.0 (11.6)  13.7 (13.3)    3.5 (3.5)  13.9 (13.5)
//   select one        6.7 (6.6)    7.9 (7.7)    7.3 (7.0)    6.0 (5.9)
//   select all        6.9 (6.9)    6.2 (6.2)    6.4 (6.4)    5.2 (5.2)
//   popup layer      12.3 (10.7)  11.7 (10.0)  11.4 (9.9)    8.3 (6.6)
//   scroll frame      8.2 (8.1)    7.7 (7.4)    7.6 (7.5)    4.4 (4.2)
//
// There every wall-clock turn stays under 16 ms at every size, 1M rows included (at
// most 13.9 ms), and the first page takes 10.0 ms at 100k and 16.2 ms at 1M.
//
// Every turn's own work stays under 16 ms at every size (at most 14.2 ms, in a data
// event's turns). The wall-clock gaps are longer where the loaded machine kept the UI
// thread waiting for a processor: at 100k rows three turns of each run exceed 16 ms (up
// to 30.5 ms); at 1M every turn stays under 50 ms (at most 28.1 ms). The first page at
// 100k took 6.7 and 17.5 ms, at 1M 7.4 and 13.6 ms. Below 20 000 rows there is no early
// first page: the whole pass publishes at once, which here took up to 46 ms.

#include "bench/bench_support.h"

#include "app/model/session.h"
#include "app/widget/menu/custom_menu.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/table/advanced_table_widget.h"
#include "app/widget/table/enum_popup.h"
#include "app/widget/table/filter_tag.h"
#include "app/widget/table/typed_rows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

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
        s.profileId = u"profile%1"_s.arg(i % 10'000);
        s.createdAt = platform::Timestamp::fromMillisecondsSinceEpoch(kTableBenchStart - qint64(i) * 37'000);
        s.secondsOnline = double(i % 3600);
        s.timeInTokens = double(i % 17);
        s.finished = i % 10 != 0;  // every tenth row is live: a filter keeps scattered rows
    }
    return sessions;
}

std::vector<CellWidget> tableBenchColumns() {
    using typed_table::valueOf;
    std::vector<CellWidget> columns(7u);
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
    columns[6].columnName = u"Profile"_s;
    columns[6].filterType = FilterTypeEnum::ENUM;
    columns[6].getValue = valueOf<Session>([](const Session& s) { return s.profileId; });
    for (CellWidget& c : columns) c.sortable = true;
    return columns;
}

// The screen's source: the bench hands it a list as the store's listener would.
struct TableBenchFeed {
    TableEngine::DataHandler push;
    TableEngine::ItemsStream stream() {
        return [this](const std::vector<TableFilterEntry>&, TableEngine::DataHandler onData) {
            push = std::move(onData);
            return std::optional<platform::Subscription>(platform::Subscription([this] { push = nullptr; }));
        };
    }
};

// This thread's processor time in ms: a turn's own work, without the time a busy
// machine kept the thread waiting.
double tableBenchThreadMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Records the longest gap between event-loop turns while it runs: a zero-interval timer
// fires once per turn, so a gap is the time one turn's work kept the loop away. Beside
// it, the most processor time the UI thread spent in one gap.
class TableBenchTurns {
public:
    TableBenchTurns() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double cpu = tableBenchThreadMs();
            longestMs_ = std::max(longestMs_, double(gap_.nsecsElapsed()) / 1e6);
            longestCpuMs_ = std::max(longestCpuMs_, cpu - cpu_);
            gap_.restart();
            cpu_ = cpu;
        });
    }
    void start() {
        longestMs_ = 0;
        longestCpuMs_ = 0;
        gap_.start();
        cpu_ = tableBenchThreadMs();
        timer_.start();
    }
    double stop() {
        timer_.stop();
        return longestMs_;
    }
    double longestCpuMs() const { return longestCpuMs_; }

private:
    QTimer timer_;
    QElapsedTimer gap_;
    double cpu_ = 0;
    double longestMs_ = 0;
    double longestCpuMs_ = 0;
};

// The longest turn of the last tableBenchRunUntil, in processor time.
double tableBenchLastCpuMs = 0;

// The window a screen puts the table in, with the popup layer over it.
struct TableBenchWindow {
    QWidget window;
    QWidget* overlay = nullptr;
    AdvancedTableWidget* table = nullptr;
    TableBenchFeed feed;
    QStringList bulk;

    explicit TableBenchWindow() {
        AdvancedTableWidget::Settings settings;
        settings.engine = {tableBenchColumns(), feed.stream(), 0,
                           typed_table::textOf<Session>([](const Session& s) { return s.id; })};
        settings.rowTestId = typed_table::textOf<Session>([](const Session& s) { return s.id; });
        settings.bulkActions = [](const TableRows&, const std::vector<int>& rows, std::function<void()>) -> QWidget* {
            return new QLabel(QString::number(rows.size()));
        };
        // The real clock: the debounce and throttle timers run on it.
        table = new AdvancedTableWidget(
            std::move(settings),
            AdvancedTableWidget::Dependencies{[] { return QDateTime::currentDateTimeUtc(); }, {}, {}, QLocale::c()},
            &window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(table);
        overlay = new QWidget(&window);
        overlay->setObjectName(QString::fromUtf16(PopupStack::kOverlayHostName));
        overlay->hide();
        window.resize(1024, 768);
        window.show();
        overlay->setGeometry(window.rect());
    }

    QTableView& grid() { return static_cast<QTableView&>(table->rowsView()); }
    bool settled() const {
        return !table->engine().isPassRunning() && !table->model().isFilling() &&
               !table->engine().isSelectionCounting();
    }
};

// Runs the event loop until `done` holds (at most a minute), the turns recorded.
double tableBenchRunUntil(const std::function<bool()>& done) {
    TableBenchTurns turns;
    turns.start();
    QEventLoop loop;
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    check.start();
    if (!done()) loop.exec();
    const double longest = turns.stop();
    tableBenchLastCpuMs = turns.longestCpuMs();
    return longest;
}

// Posts `action` as one turn of the event loop and runs the loop until the table settled.
double tableBenchAct(TableBenchWindow& w, const std::function<void()>& action, const std::function<bool()>& done = {}) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
        action();
        ran = true;
    });
    return tableBenchRunUntil([&] { return ran && w.settled() && (!done || done()); });
}

// Whether the grab shows rows: the grid is the page shown and its striped first row is
// painted where the first row lies.
bool tableBenchShowsRows(TableBenchWindow& w, const QImage& image) {
    QTableView& grid = w.grid();
    if (!grid.isVisible() || w.table->model().rowCount() == 0) return false;
    const QRect first = grid.visualRect(w.table->model().index(0, 1));
    const QPoint at = grid.viewport()->mapTo(&w.window, first.center());
    const QColor base = grid.palette().color(QPalette::Base);
    return image.pixelColor(at * image.devicePixelRatio()) != base;
}

// A press and release of the left button at `at`, delivered as the window would.
void tableBenchClick(QWidget* widget, QPoint at) {
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

void tableBenchType(QWidget* widget, QChar c) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
}

int tableBenchSection(TableBenchWindow& w, const QString& label) {
    for (int section = 0; section < w.table->model().columnCount(); ++section)
        if (const CellWidget* c = w.table->model().columnAt(section); c && c->columnName == label) return section;
    return -1;
}

void BM_TableAtAYear(benchmark::State& state) {
    bench::application();
    const int count = int(state.range(0));
    auto rows = typed_table::rowsOf(tableBenchSessions(count));
    {
        // The process's first window pays for fonts and styles once.
        TableBenchWindow warm;
        warm.feed.push(typed_table::rowsOf(tableBenchSessions(100)));
        tableBenchRunUntil([&] { return warm.settled(); });
        benchmark::DoNotOptimize(warm.window.grab());
    }
    for (auto _ : state) {
        TableBenchWindow w;
        tableBenchRunUntil([] { return true; });

        // The data event to the first page painted.
        QElapsedTimer firstPage;
        bool painted = false;
        QImage frame;
        QTimer::singleShot(0, [&] {
            firstPage.start();
            w.feed.push(rows);
        });
        TableBenchTurns dataTurns;
        dataTurns.start();
        tableBenchRunUntil([&] {
            if (painted || !firstPage.isValid() || w.table->model().rowCount() == 0) return painted;
            frame = w.window.grab().toImage();
            painted = tableBenchShowsRows(w, frame);
            return painted;
        });
        const double firstPageMs = double(firstPage.nsecsElapsed()) / 1e6;
        tableBenchRunUntil([&] { return w.settled(); });
        const double dataMs = dataTurns.stop();
        const double dataCpu = dataTurns.longestCpuMs();

        QLineEdit* search = w.table->findChild<QLineEdit*>(u"tid_table_widget::search"_s);
        TableBenchTurns typing;
        typing.start();
        for (QChar c : u"device3"_s) {
            tableBenchRunUntil([] { return true; });
            QTimer::singleShot(0, [&, c] { tableBenchType(search, c); });
            bool seen = false;
            QTimer::singleShot(30, [&] { seen = true; });
            tableBenchRunUntil([&] { return seen; });
        }
        QElapsedTimer debounce;
        debounce.start();
        tableBenchRunUntil([&] { return debounce.elapsed() > TableEngine::kSearchDebounceMs + 50 && w.settled(); });
        const double searchMs = typing.stop();
        const double searchCpu = typing.longestCpuMs();
        search->clear();
        debounce.restart();
        tableBenchRunUntil([&] { return debounce.elapsed() > TableEngine::kSearchDebounceMs + 50 && w.settled(); });

        // A choice filter from its popup: only the live rows, every tenth.
        EnumPopup* popup = nullptr;
        w.table->openFilter(u"Status"_s, w.table, QPoint(0, 0));
        tableBenchRunUntil([&] { return (popup = w.window.findChild<EnumPopup*>()) != nullptr; });
        popup->toggle(TableValue::member(SessionStatusEnum::LIVE), true);
        const double filterMs = tableBenchAct(w, [&] { popup->onApply(); });
        const double filterCpu = tableBenchLastCpuMs;
        const int filtered = w.table->model().rowCount();

        FilterTag* tag = w.table->findChild<FilterTag*>();
        const double tagMs = tag && tag->closeButton() ? tableBenchAct(
                                                             w, [&] { tag->closeButton()->click(); },
                                                             [&] { return w.table->engine().activeFilters().empty(); })
                                                       : -1;
        const double tagCpu = tableBenchLastCpuMs;

        QHeaderView* header = w.grid().horizontalHeader();
        const int device = tableBenchSection(w, u"Device"_s);
        const double sortMs = tableBenchAct(w, [&] {
            tableBenchClick(header->viewport(),
                            QPoint(header->sectionViewportPosition(device) + 20, header->height() / 2));
        });
        const double sortCpu = tableBenchLastCpuMs;

        // The choice popup of a column of 10 000 values, once its values are counted.
        tableBenchRunUntil([&] { return w.table->engine().distinctValues(u"Profile"_s) != nullptr; });
        EnumPopup* apps = nullptr;
        const double popupMs = tableBenchAct(
            w, [&] { w.table->openFilter(u"Profile"_s, w.table, QPoint(0, 0)); },
            [&] {
                for (EnumPopup* p : w.window.findChildren<EnumPopup*>())
                    if (p->isVisible() && p->listOfItems().size() > 2) apps = p;
                return apps != nullptr;
            });
        const double popupCpu = tableBenchLastCpuMs;
        const std::size_t offered = apps ? apps->listOfItems().size() : 0;
        if (CustomMenu* menu = w.table->filterMenu(u"Profile"_s)) menu->hideOverlay();
        tableBenchRunUntil([] { return true; });

        QTableView& grid = w.grid();
        const double selectOneMs = tableBenchAct(
            w, [&] { tableBenchClick(grid.viewport(), grid.visualRect(w.table->model().index(3, 0)).center()); });
        const double selectOneCpu = tableBenchLastCpuMs;
        const int oneSelected = w.table->engine().selectedCount();
        const double selectAllMs = tableBenchAct(
            w, [&] { tableBenchClick(header->viewport(), QPoint(header->sectionViewportPosition(0) + 10, 5)); },
            [&] { return w.table->engine().selectedCount() > 1; });
        const double selectAllCpu = tableBenchLastCpuMs;
        const int allSelected = w.table->engine().selectedCount();

        // A popup layer over the window, warm (the first one pays for the blur's set-up).
        double layerMs = 0;
        double layerCpu = 0;
        for (int round = 0; round < 2; ++round) {
            BlurredPopup* layer = nullptr;
            layerMs = tableBenchAct(w, [&] { layer = new BlurredPopup(w.overlay, new QLabel(u"layer"_s), nullptr); });
            layerCpu = tableBenchLastCpuMs;
            layer->finish();
            tableBenchRunUntil([] { return true; });
        }

        // Page-downs, each frame painted at once.
        QScrollBar* bar = grid.verticalScrollBar();
        std::vector<double> frames;
        double frameCpu = 0;
        TableBenchTurns scrollTurns;
        scrollTurns.start();
        for (int page = 0; page < 40; ++page) {
            QElapsedTimer paint;
            paint.start();
            const double cpu = tableBenchThreadMs();
            bar->setValue(bar->value() + bar->pageStep());
            grid.viewport()->repaint();
            frames.push_back(double(paint.nsecsElapsed()) / 1e6);
            frameCpu = std::max(frameCpu, tableBenchThreadMs() - cpu);
            tableBenchRunUntil([] { return true; });
        }
        const double scrollTurnMs = scrollTurns.stop();
        const double scrollCpu = std::max(frameCpu, scrollTurns.longestCpuMs());

        state.counters["firstPageMs"] = firstPageMs;
        state.counters["dataTurnMs"] = dataMs;
        state.counters["searchMs"] = searchMs;
        state.counters["filterMs"] = filterMs;
        state.counters["tagMs"] = tagMs;
        state.counters["sortMs"] = sortMs;
        state.counters["popupMs"] = popupMs;
        state.counters["selectOneMs"] = selectOneMs;
        state.counters["selectAllMs"] = selectAllMs;
        state.counters["layerMs"] = layerMs;
        state.counters["scrollMs"] = std::max(*std::max_element(frames.begin(), frames.end()), scrollTurnMs);
        // What the actions reached, so a figure never comes from an action that did nothing.
        // The same turns in the UI thread's processor time.
        state.counters["dataCpu"] = dataCpu;
        state.counters["searchCpu"] = searchCpu;
        state.counters["filterCpu"] = filterCpu;
        state.counters["tagCpu"] = tagCpu;
        state.counters["sortCpu"] = sortCpu;
        state.counters["popupCpu"] = popupCpu;
        state.counters["selectOneCpu"] = selectOneCpu;
        state.counters["selectAllCpu"] = selectAllCpu;
        state.counters["layerCpu"] = layerCpu;
        state.counters["scrollCpu"] = scrollCpu;
        state.counters["filtered"] = filtered;
        state.counters["offered"] = double(offered);
        state.counters["selected1"] = oneSelected;
        state.counters["selectedAll"] = allSelected;
        if (!painted || filtered != (count + 9) / 10 || offered != std::size_t(std::min(count, 10'000)) ||
            oneSelected != 1 || allSelected != count)
            state.SkipWithError("an action did not do what it should");
    }
}
BENCHMARK(BM_TableAtAYear)
    ->Apply([](benchmark::internal::Benchmark* b) {
        b->Arg(1'000)->Arg(10'000)->Arg(100'000);
        if (qEnvironmentVariableIntValue("KESTROVA_TABLE_BENCH_1M") == 1) b->Arg(1'000'000);
    })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
