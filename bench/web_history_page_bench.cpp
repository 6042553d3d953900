// The parents' web history page ("/web_history") built through its route over the
// service container as the program builds it, on today's visits of one child (1k, 10k
// and 100k in the range the page opens on) beside older days' visits outside it (none,
// or 1M with 1k today): from the page made to its first rows painted, with the chunks
// already cached by an earlier opening. Also the longest event-loop turn while the list
// grows to every row of the day. Aim: first rows under 30 ms; the older days change
// nothing (the page lists today's folder only); no turn over 16 ms.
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

bool webHistoryPageRowsReady(AdvancedTableWidget& table) {
    return table.engine().shownItems() && !table.engine().shownItems()->empty() && !table.engine().isPassRunning() &&
           !table.model().isFilling();
}

// One family's container over a storage holding `today` visits of the day the page opens
// on and `before` visits of the seven days before.
class WebHistoryPageWorld {
public:
    WebHistoryPageWorld(qint64 today, qint64 before) : clock_([] { return kWebHistoryPageNowMs * 1000; }) {
        bench::application();
        AppTimeZone::set(QTimeZone("UTC"));
        backend_ = std::make_unique<platform::EmbeddedBackend>(folder_.path());
        if (!backend_->open()) std::abort();
        AppSharedPreferences::instance().reset();
        AppSharedPreferences::instance().configure(backend_->clients().preferences);
        if (!bench::settled(AppSharedPreferences::instance().initialize())) std::abort();
        seed(today, before);
        localisation_ =
            std::make_unique<LocalisationServiceNew>(AppSharedPreferences::instance(), texts_.filePath(u"texts"_s));
        container_ = std::make_unique<GlobalsProvider>(*localisation_, LogService::instance(), backend_->clients());
        container_->globalDataHolder().accountId.add(kWebHistoryPageAccount);
        // The first opening downloads every chunk of the day into the cache.
        openPage(nullptr);
    }
    ~WebHistoryPageWorld() {
        container_->globalDataHolder().accountId.add(std::nullopt);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The page as the route builds it, to its first rows painted; the longest event-loop
    // turn until then into `longestTurnMs` when given.
    std::unique_ptr<QWidget> openPage(qint64* longestTurnMs) {
        std::unique_ptr<QWidget> page(WebHistoryRoutes::makeWebHistoryPage(*container_, platform::Value(), nullptr));
        page->resize(1280, 800);
        auto* view = static_cast<MobileWebHistoryView*>(page.get());
        QElapsedTimer turn;
        qint64 longest = 0;
        while (!view->table() || !webHistoryPageRowsReady(*view->table())) {
            turn.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            longest = std::max(longest, turn.elapsed());
        }
        const QPixmap painted = page->grab();
        benchmark::DoNotOptimize(painted);
        if (longestTurnMs) *longestTurnMs = longest;
        return page;
    }

    // Runs the loop until the page shows `rows` rows (or a turn shows no progress for a
    // while); the longest turn on the way.
    static qint64 growTo(MobileWebHistoryView& view, std::size_t rows) {
        QElapsedTimer turn;
        QElapsedTimer idle;
        idle.start();
        qint64 longest = 0;
        std::size_t shown = 0;
        while (shown < rows && idle.elapsed() < 500) {
            turn.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            longest = std::max(longest, turn.elapsed());
            const auto& items = view.table()->engine().shownItems();
            const std::size_t now = items ? items->size() : 0;
            if (now != shown) idle.restart();
            shown = now;
        }
        return longest;
    }

private:
    void seed(qint64 today, qint64 before) {
        platform::Storage& storage = *backend_->clients().storage;
        const qint64 todayStart = kWebHistoryPageNowMs - kWebHistoryPageNowMs % kWebHistoryPageDayMs;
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
        // Today's visits until now, the older ones over the seven days before.
        write(todayStart, today, kWebHistoryPageNowMs - todayStart - 10'000);
        for (int day = 1; day <= 7; ++day)
            write(todayStart - day * kWebHistoryPageDayMs, before / 7, kWebHistoryPageDayMs - 10'000);
    }

    bench::TemporaryFolder folder_;
    bench::TemporaryFolder texts_;
    DeviceClock::Override clock_;
    std::unique_ptr<platform::EmbeddedBackend> backend_;
    std::unique_ptr<LocalisationServiceNew> localisation_;
    std::unique_ptr<GlobalsProvider> container_;
};

// One world at a time, kept for the next benchmark of the same sizes.
WebHistoryPageWorld& webHistoryPageWorld(qint64 today, qint64 before) {
    static auto* worlds = new std::map<std::pair<qint64, qint64>, std::unique_ptr<WebHistoryPageWorld>>;
    auto& world = (*worlds)[{today, before}];
    if (!world) {
        for (auto& [sizes, other] : *worlds)
            if (sizes != std::pair(today, before)) other.reset();
        world = std::make_unique<WebHistoryPageWorld>(today, before);
    }
    return *world;
}

void WebHistoryPageFirstRows(benchmark::State& state) {
    bench::application();
    WebHistoryPageWorld& world = webHistoryPageWorld(state.range(0), state.range(1));
    qint64 longestTurn = 0;
    qint64 longestGrowingTurn = 0;
    for (auto _ : state) {
        qint64 turn = 0;
        std::unique_ptr<QWidget> page = world.openPage(&turn);
        state.PauseTiming();
        longestTurn = std::max(longestTurn, turn);
        auto* view = static_cast<MobileWebHistoryView*>(page.get());
        longestGrowingTurn =
            std::max(longestGrowingTurn, WebHistoryPageWorld::growTo(*view, std::size_t(state.range(0))));
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["longest_turn_ms"] = double(std::max(longestTurn, longestGrowingTurn));
}
BENCHMARK(WebHistoryPageFirstRows)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgNames({"today", "before"})
    ->Args({1'000, 0})
    ->Args({10'000, 0})
    ->Args({100'000, 0})
    ->Args({1'000, 1'000'000});

}  // namespace
