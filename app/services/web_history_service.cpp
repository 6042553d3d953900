#include "app/services/web_history_service.h"

#include "app/extensions/custom_date_range.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/firebase_storage_provider.h"
#include "app/services/firebase_web_history_storage.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/time_service.h"
#include "app/services/web_history_chunk.h"
#include "app/services/web_history_storage.h"
#include "app/services/web_history_table.h"
#include "app/utils/app_time_zone.h"
#include "platform/core/background_task.h"
#include "platform/core/callback_awaiter.h"
#include "platform/storage/storage.h"

#include <QHash>
#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <deque>

using namespace Qt::StringLiterals;

namespace {

const platform::ValueMap& webHistoryExtraInfo() {
    static const platform::ValueMap info{{u"methodName"_s, u"webHistoryTableStream"_s},
                                         {u"className"_s, u"WebHistoryService"_s}};
    return info;
}

// The task's result, or none when it has not come within `timeoutMs`. A task that is
// late runs on; its result is dropped.
template <typename T>
QCoro::Task<std::optional<T>> webHistoryWithin(QCoro::Task<T> task, int timeoutMs) {
    if (task.isReady()) co_return co_await std::move(task);
    struct Race {
        std::function<void(std::optional<T>)> done;
        QObject timerContext;  // ends the timer with the race
    };
    auto race = std::make_shared<Race>();
    auto waiting = platform::awaitCallback<std::optional<T>>([&](std::function<void(std::optional<T>)> done) {
        race->done = std::move(done);
        QTimer::singleShot(timeoutMs, &race->timerContext, [race] {
            if (auto done = std::exchange(race->done, nullptr)) done(std::nullopt);
        });
        // Relays the task's result; the task is not ready, so this suspends at once.
        [](QCoro::Task<T> inner, std::shared_ptr<Race> relay) -> QCoro::Task<void> {
            T value = co_await std::move(inner);
            if (auto done = std::exchange(relay->done, nullptr)) done(std::move(value));
        }(std::move(task), race);
    });
    co_return co_await std::move(waiting);
}

}  // namespace

// What every load shares with the service and outlives it: running loads hold it.
struct WebHistoryService::Shared {
    std::unique_ptr<WebHistoryStorage> storage;
    LogService* log = nullptr;
    int storageTimeoutMs = 0;
    std::size_t maxCachedVisits = 0;
    std::size_t maxLoadedVisits = 0;
    bool closed = false;     // the service is gone: running loads stop
    quint64 generation = 0;  // counts account changes; older loads leave the caches alone
    QHash<QString, std::shared_ptr<const Rows>> chunks;
    std::deque<QString> chunkOrder;  // insertion order, oldest first
    std::size_t cachedVisits = 0;    // the visits of every cached chunk
    QHash<QString, QStringList> listings;
    QHash<QString, std::shared_ptr<ChunkFetch>> pending;

    void logError(const QString& message) const {
        if (!closed) log->error(message, webHistoryExtraInfo());
    }
};

// One table load: its account, bounds and listener.
struct WebHistoryService::Run {
    QString accountId;
    std::optional<qint64> start;
    std::optional<qint64> end;
    qint64 now = 0;
    RowsListener onRows;
    std::function<void()> onDone;
    bool cancelled = false;
};

// A download under way, which later askers for the same chunk wait on.
struct WebHistoryService::ChunkFetch {
    bool done = false;
    std::shared_ptr<const Rows> records;
    std::vector<std::function<void(bool)>> waiters;
};

WebHistoryService::WebHistoryService(FirebaseStorageProvider& storage, GlobalDataHolder& globalDataHolder,
                                     LogService& log, TimeService& timeService)
    : WebHistoryService(
          std::make_unique<FirebaseWebHistoryStorage>(
              storage.instance(), AppSharedPreferences::storageBucket().value_or(storage.instance().defaultBucket())),
          globalDataHolder, log, timeService) {}

WebHistoryService::WebHistoryService(std::unique_ptr<WebHistoryStorage> storage, GlobalDataHolder& globalDataHolder,
                                     LogService& log, TimeService& timeService, Options options)
    : shared_(std::make_shared<Shared>()), globalDataHolder_(globalDataHolder), clock_(timeService.clock()) {
    shared_->storage = std::move(storage);
    shared_->log = &log;
    shared_->storageTimeoutMs = options.storageTimeoutMs;
    shared_->maxCachedVisits = options.maxCachedVisits;
    shared_->maxLoadedVisits = options.maxLoadedVisits;
    accountSubscription_ = globalDataHolder_.accountId.subscribe([shared = shared_](const std::optional<QString>&) {
        ++shared->generation;
        shared->chunks.clear();
        shared->chunkOrder.clear();
        shared->cachedVisits = 0;
        shared->listings.clear();
        shared->pending.clear();
    });
}

WebHistoryService::~WebHistoryService() { shared_->closed = true; }

std::size_t WebHistoryService::cachedChunkCount() const { return std::size_t(shared_->chunks.size()); }
bool WebHistoryService::hasCachedChunk(const QString& path) const { return shared_->chunks.contains(path); }
std::size_t WebHistoryService::cachedListingCount() const { return std::size_t(shared_->listings.size()); }

qint64 WebHistoryService::utcDayStartMs(qint64 msSinceEpoch) {
    const qint64 rest = msSinceEpoch % kDayMs;
    return msSinceEpoch - (rest < 0 ? rest + kDayMs : rest);
}

QString WebHistoryService::dayFolder(const QString& accountId, qint64 msSinceEpoch) {
    const QDate day = QDateTime::fromMSecsSinceEpoch(msSinceEpoch, QTimeZone::utc()).date();
    return u"web_history/v1/"_s + accountId + u'/' + QString::number(day.year()) + u'-' +
           u"%1"_s.arg(day.month(), 2, 10, QChar(u'0')) + u'-' + u"%1"_s.arg(day.day(), 2, 10, QChar(u'0')) + u'/';
}

std::optional<platform::Subscription> WebHistoryService::webHistoryTableStream(const CustomDateRange& range,
                                                                               RowsListener onRows,
                                                                               std::function<void()> onDone) {
    const std::optional<QString>& accountId = globalDataHolder_.accountId.currentValue();
    if (!accountId) return std::nullopt;
    auto run = std::make_shared<Run>();
    run->accountId = *accountId;
    if (range.startDate()) run->start = range.startDate()->millisecondsSinceEpoch();
    if (range.endDate()) run->end = range.endDate()->millisecondsSinceEpoch();
    run->now = clock_.now().millisecondsSinceEpoch();
    run->onRows = std::move(onRows);
    run->onDone = std::move(onDone);
    auto loading = load(shared_, run);
    (void)loading;  // runs on by itself and ends when its steps do
    return platform::Subscription([run] {
        run->cancelled = true;
        run->onRows = nullptr;
        run->onDone = nullptr;
    });
}

WebHistoryService::Table WebHistoryService::tableRows(const Rows& visits) {
    WebHistoryTable table(AppTimeZone::zone());
    table.add(visits);
    return table.rows();
}

bool WebHistoryService::publish(const Shared& shared, Run& run, WebHistoryTable& table) {
    if (run.cancelled || shared.closed) return false;
    if (run.onRows) run.onRows(table.rows());
    return !run.cancelled && !shared.closed;  // the listener may have ended it
}

QCoro::Task<void> WebHistoryService::nextTurn(int pauseMs) {
    auto turn = platform::awaitCallback<bool>([pauseMs](std::function<void(bool)> done) {
        QTimer::singleShot(pauseMs, [done = std::move(done)] { done(true); });
    });
    co_await std::move(turn);
}

QStringList WebHistoryService::relevantPaths(const QStringList& listing, qint64 start) {
    QStringList paths;
    for (const QString& path : listing)
        if (WebHistoryChunk::maxEnd(path) >= start) paths.append(path);
    return paths;
}

QCoro::Task<void> WebHistoryService::load(std::shared_ptr<Shared> shared, std::shared_ptr<Run> run) {
    const qint64 now = run->now;
    const qint64 end = run->end.value_or(now);
    const qint64 start = std::max(run->start.value_or(0), now - kShownHistoryMs);
    const auto finish = [&run] {
        if (auto done = std::exchange(run->onDone, nullptr); done && !run->cancelled) done();
    };
    WebHistoryTable table(AppTimeZone::zone());
    if (end < start) {
        if (publish(*shared, *run, table)) finish();
        co_return;
    }

    QStringList folders;  // newest first
    for (qint64 day = utcDayStartMs(std::min(now, end + kDayMs)); day >= utcDayStartMs(start); day -= kDayMs)
        folders.append(dayFolder(run->accountId, day));
    const quint64 generation = shared->generation;

    bool published = false;
    std::optional<QStringList> cachedPaths;
    if (std::all_of(folders.begin(), folders.end(), [&](const QString& f) { return shared->listings.contains(f); })) {
        QStringList gathered;
        for (const QString& folder : folders) gathered += relevantPaths(shared->listings.value(folder), start);
        if (std::all_of(gathered.begin(), gathered.end(),
                        [&](const QString& p) { return shared->chunks.contains(p); })) {
            // Held here, so the cache may drop them meanwhile.
            std::vector<std::shared_ptr<const Rows>> cached;
            cached.reserve(std::size_t(gathered.size()));
            for (const QString& path : gathered) cached.push_back(shared->chunks.value(path));
            // The chunks are listed newest first: the first slice holds the newest visits,
            // and so the rows at the top of the table, which show before the rest is
            // grouped. The rest is grouped a slice a turn and shown once it all is.
            QElapsedTimer slice;
            slice.start();
            std::size_t firstSlice = 0;
            for (const std::shared_ptr<const Rows>& chunk : cached) {
                for (std::size_t from = 0; from < chunk->size();) {
                    if (published ? slice.elapsed() >= kSliceMs : firstSlice >= kFirstSliceVisits) {
                        // After the first rows, a frame's time for the table to take them
                        // and paint them before more work comes.
                        int pauseMs = 0;
                        if (!published) {
                            if (!publish(*shared, *run, table)) co_return;
                            published = true;
                            pauseMs = kFirstRowsPaintMs;
                        }
                        auto turn = nextTurn(pauseMs);
                        co_await std::move(turn);
                        if (run->cancelled || shared->closed) co_return;
                        slice.restart();
                    }
                    std::size_t take = std::min(chunk->size() - from, kSliceStepVisits);
                    if (!published) take = std::min(take, kFirstSliceVisits - firstSlice);
                    table.addInRange(chunk, from, from + take, start, end);
                    from += take;
                    firstSlice += take;
                }
            }
            // The groups are merged a slice a turn as well, so handing the whole table
            // over is no more than collecting its rows.
            while (published && table.mergeSome(kSliceStepVisits)) {
                if (slice.elapsed() < kSliceMs) continue;
                auto turn = nextTurn(0);
                co_await std::move(turn);
                if (run->cancelled || shared->closed) co_return;
                slice.restart();
            }
            if (!publish(*shared, *run, table)) co_return;
            published = true;
            cachedPaths = std::move(gathered);
        }
    }

    // Every day's listing at once; the tasks run while the first is awaited.
    std::vector<QCoro::Task<std::optional<QStringList>>> listings;
    for (const QString& folder : folders) listings.push_back(listPrefix(shared, folder));

    // The table stops growing at the bound: what is beyond it is left out, and said so.
    std::size_t loadedVisits = 0;
    const auto full = [&] {
        if (loadedVisits < shared->maxLoadedVisits) return false;
        shared->logError(u"the web history holds more than %1 visits in the range; the rest is left out"_s.arg(
            shared->maxLoadedVisits));
        return true;
    };

    // Batches of cached chunks come without a wait: they are taken while the turn's
    // time lasts, and the rows are handed over when the turn is given back.
    QElapsedTimer slice;
    slice.start();
    bool unshown = false;  // rows added since the last table handed over
    QStringList freshPaths;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        auto listingTask = std::move(listings[std::size_t(i)]);
        if (unshown && !listingTask.isReady()) {
            if (!publish(*shared, *run, table)) co_return;
            unshown = false;
        }
        std::optional<QStringList> listing = co_await std::move(listingTask);
        if (run->cancelled || shared->closed) co_return;
        if (listing) {
            if (generation == shared->generation) shared->listings.insert(folders[i], *listing);
        } else if (shared->listings.contains(folders[i])) {
            listing = shared->listings.value(folders[i]);
        } else {
            // Older days are not loaded: the table would have a hole.
            if (!cachedPaths && !publish(*shared, *run, table)) co_return;
            finish();
            co_return;
        }
        const QStringList paths = relevantPaths(*listing, start);
        if (cachedPaths) {
            freshPaths += paths;
            continue;
        }
        for (qsizetype from = 0; from < paths.size(); from += kDownloadBatchSize) {
            auto batch = downloadBatch(shared, paths.mid(from, kDownloadBatchSize));
            const bool atOnce = batch.isReady();  // cached chunks
            if (!atOnce && unshown) {
                if (!publish(*shared, *run, table)) co_return;
                unshown = false;
            }
            const std::vector<std::shared_ptr<const Rows>> chunks = co_await std::move(batch);
            if (run->cancelled || shared->closed) co_return;
            if (!atOnce) slice.restart();  // a turn of its own
            for (const std::shared_ptr<const Rows>& chunk : chunks)
                loadedVisits += table.addInRange(chunk, 0, chunk->size(), start, end);
            unshown = true;
            if (atOnce && published && slice.elapsed() < kSliceMs && loadedVisits < shared->maxLoadedVisits) continue;
            if (!publish(*shared, *run, table)) co_return;
            unshown = false;
            const bool first = !published;
            published = true;
            if (full()) {
                finish();
                co_return;
            }
            // The first rows get a frame's time to show.
            if (atOnce) {
                auto turn = nextTurn(first ? kFirstRowsPaintMs : 0);
                co_await std::move(turn);
                if (run->cancelled || shared->closed) co_return;
                slice.restart();
            }
        }
    }

    if (cachedPaths) {
        if (freshPaths != *cachedPaths) {
            table.clear();
            for (qsizetype from = 0; from < freshPaths.size(); from += kDownloadBatchSize) {
                auto batch = downloadBatch(shared, freshPaths.mid(from, kDownloadBatchSize));
                const bool atOnce = batch.isReady();
                const std::vector<std::shared_ptr<const Rows>> refreshed = co_await std::move(batch);
                if (run->cancelled || shared->closed) co_return;
                if (!atOnce) slice.restart();
                for (const std::shared_ptr<const Rows>& chunk : refreshed)
                    loadedVisits += table.addInRange(chunk, 0, chunk->size(), start, end);
                if (full()) break;
                if (atOnce && slice.elapsed() >= kSliceMs) {
                    auto turn = nextTurn(0);
                    co_await std::move(turn);
                    if (run->cancelled || shared->closed) co_return;
                    slice.restart();
                }
            }
            if (!publish(*shared, *run, table)) co_return;
        }
    } else if (!published || unshown) {
        if (!publish(*shared, *run, table)) co_return;
    }
    finish();
}

QCoro::Task<std::optional<QStringList>> WebHistoryService::listPrefix(std::shared_ptr<Shared> shared, QString folder) {
    QStringList items;
    std::optional<QString> token;
    QSet<QString> seenTokens;
    QSet<QString> seenItems;
    for (int page = 0; page < kMaxListPages; ++page) {
        auto listing = shared->storage->list(folder, kListPageSize, token);
        auto bounded = webHistoryWithin(std::move(listing), shared->storageTimeoutMs);
        auto listed = co_await std::move(bounded);
        if (shared->closed) co_return std::nullopt;
        if (!listed || !*listed) {
            const QString why = listed ? listed->error().message : u"no answer in time"_s;
            shared->logError(u"list "_s + folder + u" failed: "_s + why);
            co_return std::nullopt;
        }
        // Only the folder's own files, each once: a listing that names others must not
        // lead the table to another account's or day's files, nor show a visit twice.
        for (const QString& item : (*listed)->items)
            if (item.startsWith(folder) && !QStringView(item).mid(folder.size()).contains(u'/') &&
                !seenItems.contains(item)) {
                seenItems.insert(item);
                items.append(item);
            }
        // A token seen before would list the same pages for ever.
        const std::optional<QString>& next = (*listed)->nextPageToken;
        if (!next || seenTokens.contains(*next)) co_return items;
        seenTokens.insert(*next);
        token = next;
    }
    shared->logError(u"list "_s + folder + u" failed: more than %1 pages"_s.arg(kMaxListPages));
    co_return std::nullopt;
}

QCoro::Task<std::vector<std::shared_ptr<const WebHistoryService::Rows>>> WebHistoryService::downloadBatch(
    std::shared_ptr<Shared> shared, QStringList paths) {
    std::vector<QCoro::Task<std::shared_ptr<const Rows>>> downloads;
    for (const QString& path : paths) downloads.push_back(downloadChunk(shared, path));
    std::vector<std::shared_ptr<const Rows>> chunks;
    for (auto& download : downloads)
        if (std::shared_ptr<const Rows> chunk = co_await std::move(download); chunk && !chunk->empty())
            chunks.push_back(std::move(chunk));
    co_return chunks;
}

QCoro::Task<std::shared_ptr<const WebHistoryService::Rows>> WebHistoryService::downloadChunk(
    std::shared_ptr<Shared> shared, QString path) {
    if (const auto cached = shared->chunks.constFind(path); cached != shared->chunks.constEnd()) co_return *cached;
    if (const auto running = shared->pending.constFind(path); running != shared->pending.constEnd()) {
        const std::shared_ptr<ChunkFetch> other = *running;
        if (!other->done) {
            auto finished = platform::awaitCallback<bool>(
                [other](std::function<void(bool)> done) { other->waiters.push_back(std::move(done)); });
            co_await std::move(finished);
        }
        // A copy: g++ 12 moves from a member named in co_return, which would empty it
        // for the download and its other waiters.
        std::shared_ptr<const Rows> waited = other->records;
        co_return waited;
    }
    auto fetch = std::make_shared<ChunkFetch>();
    shared->pending.insert(path, fetch);
    auto fetching = fetchChunk(shared, path);
    fetch->records = co_await std::move(fetching);
    fetch->done = true;
    if (const auto entry = shared->pending.constFind(path); entry != shared->pending.constEnd() && *entry == fetch)
        shared->pending.erase(entry);
    for (auto& waiter : std::exchange(fetch->waiters, {})) waiter(true);
    std::shared_ptr<const Rows> records = fetch->records;
    co_return records;
}

QCoro::Task<std::shared_ptr<const WebHistoryService::Rows>> WebHistoryService::fetchChunk(
    std::shared_ptr<Shared> shared, QString path) {
    static const auto kNothing = std::make_shared<const Rows>();
    const quint64 generation = shared->generation;
    auto downloading = shared->storage->download(path);
    auto bounded = webHistoryWithin(std::move(downloading), shared->storageTimeoutMs);
    auto downloaded = co_await std::move(bounded);
    if (shared->closed) co_return kNothing;
    if (!downloaded || !*downloaded) {
        const QString why = downloaded ? downloaded->error().message : u"no answer in time"_s;
        shared->logError(u"download "_s + path + u" failed: "_s + why);
        co_return kNothing;
    }
    if (!**downloaded) co_return kNothing;  // no such file (any more)
    // Unpacking and parsing a chunk of tens of thousands of visits takes long enough
    // to stall the screens, so it runs on a worker thread.
    auto decoding =
        platform::inBackground([bytes = QByteArray(***downloaded)] { return WebHistoryChunk::decode(bytes); });
    auto decoded = co_await std::move(decoding);
    if (shared->closed) co_return kNothing;
    if (!decoded) {
        shared->logError(u"download "_s + path + u" failed: "_s + decoded.error().message);
        co_return kNothing;
    }
    if (decoded->firstError) shared->logError(u"malformed row in "_s + path + u": "_s + *decoded->firstError);
    auto records = std::make_shared<const Rows>(std::move(decoded->records));
    if (generation == shared->generation) cacheChunk(*shared, path, records);
    co_return records;
}

void WebHistoryService::cacheChunk(Shared& shared, const QString& path, std::shared_ptr<const Rows> records) {
    if (records->size() > shared.maxCachedVisits) return;
    // A file downloaded again replaces its copy.
    if (const auto previous = shared.chunks.take(path)) {
        shared.cachedVisits -= previous->size();
        shared.chunkOrder.erase(std::find(shared.chunkOrder.begin(), shared.chunkOrder.end(), path));
    }
    while (!shared.chunkOrder.empty() && (shared.chunkOrder.size() >= kMaxCachedChunks ||
                                          shared.cachedVisits + records->size() > shared.maxCachedVisits)) {
        if (const auto dropped = shared.chunks.take(shared.chunkOrder.front())) shared.cachedVisits -= dropped->size();
        shared.chunkOrder.pop_front();
    }
    shared.chunkOrder.push_back(path);
    shared.cachedVisits += records->size();
    shared.chunks.insert(path, std::move(records));
}
