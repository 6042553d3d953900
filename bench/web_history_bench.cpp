// The parents' web-history table over 8 days of a busy child's browsing: 50,000
// visits in 200 chunk files (gzip JSON lines, as the browser extension writes them) in
// the embedded storage. Measured: a first load (list every day, download, unpack and
// read every chunk, group after every batch of 5), a reopened table whose chunks are
// all cached (listings refreshed, nothing downloaded), and the grouping alone.
//
//   kestrova_bench --benchmark_filter=WebHistory

#include "app/extensions/custom_date_range.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/firebase_storage_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/time_service.h"
#include "app/services/web_history_chunk.h"
#include "app/services/web_history_service.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/device_clock.h"
#include "app/utils/gzip.h"
#include "bench/bench_support.h"
#include "platform/backend/embedded_backend.h"
#include "platform/storage/storage.h"
#include "platform/value/value_json.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Fills an embedded storage with generated visits and times how WebHistoryService loads and groups
// them. Both the stored chunks and the parsed records come from visitAt with the same start times,
// so the loading and the grouping benchmarks work on the same data. WebHistoryWorld builds the
// storage and the services around it, and its loadTable drives the event loop until the stream
// reports its end. The preferences singleton and the time zone are shared by the whole process, so
// two worlds must not be alive at once.
constexpr int kVisits = 50'000;
constexpr int kDays = 8;
// The counts must divide without remainder: 50,000 / 8 gives 6,250 visits a day, and 6,250 / 25
// gives 250 a chunk. With a remainder the integer divisions would drop visits, and the "visits"
// counter would no longer match the data.
constexpr int kChunksADay = 25;
constexpr int kDomains = 200;
constexpr qint64 kNowMs = 1'709'294'400'000;  // 2024-03-01 12:00 UTC
constexpr qint64 kDayMs = WebHistoryService::kDayMs;

// One visit of the child: a page of one of the usual sites, in the hour's session.
QByteArray visitAt(qint64 start, int i) {
    const QString domain = u"site%1.example"_s.arg(i % kDomains);
    // The session is the start's whole hour since the epoch: a start of 1,709,236,800,000 gives
    // session-474788, shared by the visits of that hour.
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

// Every visit as the table reads it.
std::vector<WebHistoryRecord> webHistoryVisits() {
    std::vector<WebHistoryRecord> visits;
    const int perDay = kVisits / kDays;
    for (int day = 0; day < kDays; ++day)
        for (int i = 0; i < perDay; ++i) {
            // Spreads a day's visits evenly over half a day, 6,912 ms apart, so each 9-second
            // visit overlaps the next. The newest batch runs from 20:00 UTC the evening before to
            // just before 08:00, which keeps every visit before the fixed now. The constructor's
            // formula must stay the same as this one.
            const qint64 start = kNowMs - (day + 1) * kDayMs + qint64(i) * (kDayMs / 2) / perDay + 8 * 3'600'000;
            visits.push_back(
                WebHistoryRecord::fromJson(*platform::parseJson(QByteArrayView(visitAt(start, i)))->asMap()));
        }
    return visits;
}

// An App's services over a storage that holds the 8 days.
class WebHistoryWorld {
public:
    // The clock is pinned in microseconds, hence the factor of 1000 on kNowMs. The back end must
    // be open before its clients are used, and the preferences need their client before they
    // initialise. Any failed step aborts, so no figures come from a half-built world.
    WebHistoryWorld() : clock_([] { return kNowMs * 1000; }) {
        bench::application();
        AppTimeZone::set(QTimeZone("Europe/Berlin"));
        AppSharedPreferences::instance().reset();
        if (!backend_.open()) std::abort();
        AppSharedPreferences::instance().configure(backend_.clients().preferences);
        if (!bench::settled(AppSharedPreferences::instance().initialize())) std::abort();
        storageProvider_ = std::make_unique<FirebaseStorageProvider>(*backend_.clients().storage);
        holder_ = std::make_unique<GlobalDataHolder>(time_, AppSharedPreferences::instance());
        // Must be the same account as in the chunk paths below, or the service would look in
        // another folder.
        holder_->accountId.add(u"acc-1"_s);
        platform::Storage& storage = *backend_.clients().storage;
        const int perDay = kVisits / kDays;
        const int perChunk = perDay / kChunksADay;
        for (int day = 0; day < kDays; ++day) {
            const qint64 dayStart = kNowMs - (day + 1) * kDayMs;
            for (int chunk = 0; chunk < kChunksADay; ++chunk) {
                QByteArray lines;
                qint64 maxEnd = 0;
                for (int i = chunk * perChunk; i < (chunk + 1) * perChunk; ++i) {
                    const qint64 start = dayStart + qint64(i) * (kDayMs / 2) / perDay + 8 * 3'600'000;
                    lines += visitAt(start, i) + '\n';
                    maxEnd = std::max(maxEnd, start + 9'000);
                }
                // The folder follows the chunk's latest end, not the batch's day, because a batch
                // runs past midnight. The chunk number keeps file names apart.
                const QString path = WebHistoryService::dayFolder(u"acc-1"_s, maxEnd) +
                                     WebHistoryChunk::fileName(maxEnd, u"device-1"_s, QString::number(chunk));
                if (!storage.putNow(storage.defaultBucket(), path, Gzip::compress(lines), std::nullopt, {}))
                    std::abort();
            }
        }
    }
    ~WebHistoryWorld() {
        // The holder goes while the preferences it was built on are still configured; then the
        // singleton lets go of this world's back end before the members are destroyed.
        holder_.reset();
        AppSharedPreferences::instance().reset();
    }

    std::unique_ptr<WebHistoryService> service() {
        return std::make_unique<WebHistoryService>(*storageProvider_, *holder_, LogService::instance(), time_);
    }

    // Loads the table of the last 8 days; the number of rows.
    static std::size_t loadTable(WebHistoryService& service) {
        CustomDateRange anyTime;
        bool done = false;
        std::size_t rows = 0;
        // Each delivered table overwrites the count, so the last one gives the result. The
        // subscription is held until the end is reported; a stream that never ends would keep this
        // loop waiting.
        auto subscription = service.webHistoryTableStream(
            anyTime, [&](const WebHistoryService::Table& table) { rows = table.size(); }, [&] { done = true; });
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return rows;
    }

private:
    bench::TemporaryFolder folder_;
    DeviceClock::Override clock_;
    // Declared after folder_, so the back end is destroyed before the folder it stores in.
    platform::EmbeddedBackend backend_{folder_.path()};
    std::unique_ptr<FirebaseStorageProvider> storageProvider_;  // once the back end is open
    TimeService time_{AppSharedPreferences::instance()};
    std::unique_ptr<GlobalDataHolder> holder_;
};

void BM_WebHistoryFirstLoad(benchmark::State& state) {
    WebHistoryWorld world;
    std::size_t rows = 0;
    for (auto _ : state) {
        // A new service each time, so nothing held in the previous one shortens the load. Its
        // construction and destruction are timed too.
        auto service = world.service();
        rows = WebHistoryWorld::loadTable(*service);
    }
    state.counters["rows"] = double(rows);
    state.counters["visits"] = kVisits;
}
BENCHMARK(BM_WebHistoryFirstLoad)->Unit(benchmark::kMillisecond);

void BM_WebHistoryCachedReopen(benchmark::State& state) {
    WebHistoryWorld world;
    auto service = world.service();
    // This untimed load fills the cache of the same service that the loop then reuses.
    WebHistoryWorld::loadTable(*service);
    for (auto _ : state) benchmark::DoNotOptimize(WebHistoryWorld::loadTable(*service));
}
BENCHMARK(BM_WebHistoryCachedReopen)->Unit(benchmark::kMillisecond);

void BM_WebHistoryTableRows(benchmark::State& state) {
    bench::application();
    // No world is built here, so the time zone has to be set for the grouping.
    AppTimeZone::set(QTimeZone("Europe/Berlin"));
    const std::vector<WebHistoryRecord> visits = webHistoryVisits();
    std::size_t rows = 0;
    for (auto _ : state) rows = WebHistoryService::tableRows(visits).size();
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_WebHistoryTableRows)->Unit(benchmark::kMillisecond);

}  // namespace
