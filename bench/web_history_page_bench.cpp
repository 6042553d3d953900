// The parents' web history page ("/web_history") built through its route over the
// service container as the program builds it, over 8 days of one child's visits (1k,
// 10k, 100k and 1M in all, spread evenly over today and the seven days before), every
// chunk already cached by an earlier opening:
// WebHistoryPageFirstRows: the page as it opens (today's visits): from the page made to
// its first rows painted.
// WebHistoryPageEightDays: the page with its date filter set to the 8 days (every
// visit): from the filter set to the first rows painted.
// Both also report the longest event-loop turn (the UI thread busy without a break) until
// the list has grown to every row, on the wall clock and in the UI thread's own CPU time
// (which leaves out what other programs on a busy machine take from it).
// Aim: first rows under 30 ms; no turn over 16 ms. (1M visits are more than the service
// keeps or loads, 500k each: the 8 days' opening reads what it can, and says so.)
//
//   kestrova_bench --benchmark_filter=WebHistoryPage

#include "app/main/globals_provider.h"
#include "app/root/web_history_routes.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/global_data_holder.h"
#include "app/services/localisation_service_new.h"
#include "app/services/log_service.h"
#include "app/services/web_history_chunk.h"
#include "app/services/web_history_service.h"
#include "app/ui/mobile_settings/mobile_web_history_view.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/device_clock.h"
#include "app/utils/gzip.h"
#include "app/widget/table/advanced_table_widget.h"
#include "bench/bench_support.h"
#include "platform/backend/embedded_backend.h"
#include "platform/storage/storage.h"
#include "platform/value/value_json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kWebHistoryPageAccount = u"acc-1"_s;
constexpr qint64 kWebHistoryPageNowMs = 1'709'294'400'000;  // 2024-03-01 12:00 UTC
constexpr qint64 kWebHistoryPageDayMs = WebHistoryService::kDayMs;
constexpr int kWebHistoryPageVisitsPerChunk = 500;
constexpr int kWebHistoryPageDomains = 200;

QByteArray webHistoryPageVisit(qint64 start, qint64 i) {
    const QString domain = u"site%1.example"_s.arg(i % kWebHistoryPageDomains);
    return platform::toJson(platform::ValueMap{
        {u"start"_s, start},
        {u"end"_s, start + 9'000},
        {u"url"_s, QString(u"https://"_s + domain + u"/page/"_s + QString::number(i))},
        {u"title"_s, u"Page %1 of %2"_s.arg(i).arg(domain)},
        {u"domain"_s, domain},
        {u"userId"_s, u"user-1"_s},
        {u"deviceId"_s, u"device-1"_s},
        {u"modeId"_s, u"mode-1"_s},
        {u"avatarId"_s, u"avatar-1"_s},
        {u"sessionId"_s, u"session-%1"_s.arg(start / 3'600'000)},
        {u"category"_s, i % 50 == 0 ? u"games"_s : QString()},
        {u"blocked"_s, i % 97 == 0},
    });
}

// The UI thread's own CPU time, in µs.
qint64 webHistoryPageThreadCpuUs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

// The longest turn in the UI thread's CPU time since the benchmark began, in µs.
qint64 gWebHistoryPageLongestCpuUs = 0;

// Measures one turn's CPU time from its construction to its end.
class WebHistoryPageCpuTurn {
public:
    WebHistoryPageCpuTurn() : from_(webHistoryPageThreadCpuUs()) {}
    ~WebHistoryPageCpuTurn() {
        gWebHistoryPageLongestCpuUs = std::max(gWebHistoryPageLongestCpuUs, webHistoryPageThreadCpuUs() - from_);
    }
    WebHistoryPageCpuTurn(const WebHistoryPageCpuTurn&) = delete;
    WebHistoryPageCpuTurn& operator=(const WebHistoryPageCpuTurn&) = delete;

private:
    qint64 from_;
};

bool webHistoryPageRowsReady(AdvancedTableWidget& table) {
    return table.engine().shownItems() && !table.engine().shownItems()->empty() && !table.engine().isPassRunning() &&
           !table.model().isFilling();
}

qint64 webHistoryPageTodayStart() { return kWebHistoryPageNowMs - kWebHistoryPageNowMs % kWebHistoryPageDayMs; }

// The created column's filter over the 8 days the page can show.
TableFilterEntry webHistoryPageEightDays(AdvancedTableWidget& table) {
    TableDateRange range;
    range.startMs = webHistoryPageTodayStart() - 7 * kWebHistoryPageDayMs;
    range.endMs = kWebHistoryPageNowMs;
    return {table.engine().columns().at(1).columnName, range};
}

// One family's container over a storage holding `visits` visits over today and the seven
// days before, an eighth of them a day.
class WebHistoryPageWorld {
public:
    explicit WebHistoryPageWorld(qint64 visits) : clock_([] { return kWebHistoryPageNowMs * 1000; }) {
        bench::application();
        AppTimeZone::set(QTimeZone("UTC"));
        backend_ = std::make_unique<platform::EmbeddedBackend>(folder_.path());
        if (!backend_->open()) std::abort();
        AppSharedPreferences::instance().reset();
        AppSharedPreferences::instance().configure(backend_->clients().preferences);
        if (!bench::settled(AppSharedPreferences::instance().initialize())) std::abort();
        seed(visits);
        localisation_ =
            std::make_unique<LocalisationServiceNew>(AppSharedPreferences::instance(), texts_.filePath(u"texts"_s));
        container_ = std::make_unique<GlobalsProvider>(*localisation_, LogService::instance(), backend_->clients());
        container_->globalDataHolder().accountId.add(kWebHistoryPageAccount);
        // A first opening over the 8 days downloads every chunk into the cache (as far as
        // it holds them), to the last row.
        std::unique_ptr<QWidget> page = openPage(nullptr);
        auto* view = static_cast<MobileWebHistoryView*>(page.get());
        qint64 ignored = 0;
        filterEightDays(*view, &ignored);
        growTo(*view);
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ~WebHistoryPageWorld() {
        container_->globalDataHolder().accountId.add(std::nullopt);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The page as the route builds it, to its first rows painted; the longest event-loop
    // turn until then into `longestTurnMs` when given.
    std::unique_ptr<QWidget> openPage(qint64* longestTurnMs) {
        QElapsedTimer made;  // making the page is the first turn's work
        made.start();
        std::unique_ptr<QWidget> page;
        {
            const WebHistoryPageCpuTurn cpu;
            page.reset(WebHistoryRoutes::makeWebHistoryPage(*container_, platform::Value(), nullptr));
            page->resize(1280, 800);
        }
        auto* view = static_cast<MobileWebHistoryView*>(page.get());
        const qint64 first = made.elapsed();
        const qint64 longest = std::max(first, paintFirstRows(*view));
        if (longestTurnMs) *longestTurnMs = longest;
        return page;
    }

    // The page's filter set to the 8 days, to the first rows painted; the longest turn.
    static void filterEightDays(MobileWebHistoryView& view, qint64* longestTurnMs) {
        QElapsedTimer set;  // setting the filter is the first turn's work
        set.start();
        {
            const WebHistoryPageCpuTurn cpu;
            view.table()->engine().setActiveFilters({webHistoryPageEightDays(*view.table())});
        }
        const qint64 first = set.elapsed();
        *longestTurnMs = std::max(first, paintFirstRows(view));
    }

    // One turn of the event loop (what is due now, without waiting for more): how long
    // the UI thread was busy, in ms.
    static qint64 turn() {
        QElapsedTimer busy;
        busy.start();
        const WebHistoryPageCpuTurn cpu;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return busy.elapsed();
    }

    // Runs the loop until the page shows rows and paints them; the longest turn.
    static qint64 paintFirstRows(MobileWebHistoryView& view) {
        QElapsedTimer turn;
        qint64 longest = 0;
        while (!view.table() || !webHistoryPageRowsReady(*view.table()))
            longest = std::max(longest, WebHistoryPageWorld::turn());
        turn.start();
        const WebHistoryPageCpuTurn cpu;
        const QPixmap painted = view.grab();
        benchmark::DoNotOptimize(painted);
        return std::max(longest, turn.elapsed());
    }

    // Runs the loop until the page's rows have not changed for half a second; the longest
    // turn on the way.
    static qint64 growTo(MobileWebHistoryView& view) {
        QElapsedTimer idle;
        idle.start();
        qint64 longest = 0;
        std::size_t shown = 0;
        const TableRows* list = nullptr;
        while (idle.elapsed() < 500) {
            longest = std::max(longest, WebHistoryPageWorld::turn());
            const auto& items = view.table()->engine().shownItems();
            const std::size_t now = items ? items->size() : 0;
            const TableRows* nowList = view.table()->engine().shownList().get();
            if (now != shown || nowList != list || view.table()->engine().isPassRunning() ||
                view.table()->model().isFilling())
                idle.restart();
            shown = now;
            list = nowList;
        }
        return longest;
    }

private:
    void seed(qint64 visits) {
        platform::Storage& storage = *backend_->clients().storage;
        const qint64 todayStart = webHistoryPageTodayStart();
        const auto write = [&](qint64 dayStart, qint64 count, qint64 span) {
            for (qint64 first = 0; first < count; first += kWebHistoryPageVisitsPerChunk) {
                QByteArray lines;
                qint64 maxEnd = 0;
                for (qint64 i = first; i < std::min(count, first + kWebHistoryPageVisitsPerChunk); ++i) {
                    const qint64 start = dayStart + i * span / std::max<qint64>(count, 1);
                    lines += webHistoryPageVisit(start, i) + '\n';
                    maxEnd = std::max(maxEnd, start + 9'000);
                }
                const QString path =
                    WebHistoryService::dayFolder(kWebHistoryPageAccount, maxEnd) +
                    WebHistoryChunk::fileName(maxEnd, u"device-1"_s, QString::number(dayStart + first));
                if (!storage.putNow(storage.defaultBucket(), path, Gzip::compress(lines), std::nullopt, {}))
                    std::abort();
            }
        };
        // Today's visits until now, each older day's over the whole day.
        write(todayStart, visits / 8, kWebHistoryPageNowMs - todayStart - 10'000);
        for (int day = 1; day <= 7; ++day)
            write(todayStart - day * kWebHistoryPageDayMs, visits / 8, kWebHistoryPageDayMs - 10'000);
    }

    bench::TemporaryFolder folder_;
    bench::TemporaryFolder texts_;
    DeviceClock::Override clock_;
    std::unique_ptr<platform::EmbeddedBackend> backend_;
    std::unique_ptr<LocalisationServiceNew> localisation_;
    std::unique_ptr<GlobalsProvider> container_;
};

// One world at a time, kept for the next benchmark of the same size.
WebHistoryPageWorld& webHistoryPageWorld(qint64 visits) {
    static auto* worlds = new std::map<qint64, std::unique_ptr<WebHistoryPageWorld>>;
    auto& world = (*worlds)[visits];
    if (!world) {
        for (auto& [size, other] : *worlds)
            if (size != visits) other.reset();
        world = std::make_unique<WebHistoryPageWorld>(visits);
    }
    return *world;
}

// After a measured step (timing paused): the page grown to every row, its rows counted,
// and the page closed; the longest turn so far.
qint64 webHistoryPageGrowAndClose(benchmark::State& state, std::unique_ptr<QWidget> page, qint64 longestTurn) {
    state.PauseTiming();
    auto* view = static_cast<MobileWebHistoryView*>(page.get());
    longestTurn = std::max(longestTurn, WebHistoryPageWorld::growTo(*view));
    state.counters["rows"] = double(view->table()->engine().shownItems()->size());
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
    return longestTurn;
}

// Each benchmark over every size of history.
void webHistoryPageSizes(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->ArgNames({"visits"});
    for (const int visits : {1'000, 10'000, 100'000, 1'000'000}) b->Arg(visits);
}

void WebHistoryPageFirstRows(benchmark::State& state) {
    bench::application();
    WebHistoryPageWorld& world = webHistoryPageWorld(state.range(0));
    qint64 longestTurn = 0;
    gWebHistoryPageLongestCpuUs = 0;
    for (auto _ : state) {
        qint64 turn = 0;
        std::unique_ptr<QWidget> page = world.openPage(&turn);
        longestTurn = webHistoryPageGrowAndClose(state, std::move(page), std::max(longestTurn, turn));
    }
    state.counters["longest_turn_ms"] = double(longestTurn);
    state.counters["longest_turn_cpu_ms"] = double(gWebHistoryPageLongestCpuUs) / 1000.0;
}
BENCHMARK(WebHistoryPageFirstRows)->Apply(webHistoryPageSizes);

void WebHistoryPageEightDays(benchmark::State& state) {
    bench::application();
    WebHistoryPageWorld& world = webHistoryPageWorld(state.range(0));
    qint64 longestTurn = 0;
    gWebHistoryPageLongestCpuUs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 longestCpu = gWebHistoryPageLongestCpuUs;  // the page opened on today is not measured
        std::unique_ptr<QWidget> page = world.openPage(nullptr);
        auto* view = static_cast<MobileWebHistoryView*>(page.get());
        WebHistoryPageWorld::growTo(*view);
        gWebHistoryPageLongestCpuUs = longestCpu;
        state.ResumeTiming();
        qint64 turn = 0;
        WebHistoryPageWorld::filterEightDays(*view, &turn);
        longestTurn = webHistoryPageGrowAndClose(state, std::move(page), std::max(longestTurn, turn));
    }
    state.counters["longest_turn_ms"] = double(longestTurn);
    state.counters["longest_turn_cpu_ms"] = double(gWebHistoryPageLongestCpuUs) / 1000.0;
}
BENCHMARK(WebHistoryPageEightDays)->Apply(webHistoryPageSizes);

}  // namespace
