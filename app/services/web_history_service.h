#pragma once

#include "app/model/web_history_record.h"
#include "app/services/web_history_table.h"
#include "platform/core/subscription.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class CustomDateRange;
class FirebaseStorageProvider;
class GlobalDataHolder;
class LogService;
class CorrectedClock;
class TimeService;
class WebHistoryStorage;

// How long the history's storage may take.
struct WebHistoryServiceOptions {
    // A listing page or a download that takes longer counts as failed.
    int storageTimeoutMs = 30'000;
    // Visits held in memory, ten times a busy child's 8 days: the chunk cache drops its
    // oldest chunks beyond `maxCachedVisits`, and a load stops taking chunks once its
    // table holds `maxLoadedVisits`, so chunks written to flood the app cannot fill its
    // memory.
    std::size_t maxCachedVisits = 500'000;
    std::size_t maxLoadedVisits = 500'000;
};

// The browsing history of the parents' web-history table. The browser extension
// stores it as chunk files under "web_history/v1/<account>/<UTC day>/"; this service
// lists the day folders of a date range (never more than the last 8 days), downloads
// the chunks whose visits can fall in the range, groups the visits into table rows
// and hands out the growing result. Listings and chunks are cached for the selected
// account, so a reopened table shows at once and then refreshes. Read only.
class WebHistoryService {
public:
    using Rows = std::vector<WebHistoryRecord>;
    // A table's rows are shared with the tables before and after it: handing one over
    // copies no record.
    using Table = WebHistoryRows;
    using RowsListener = std::function<void(Table table)>;

    using Options = WebHistoryServiceOptions;

    // Over the build environment's "firebase" → "storageBucket" of the file storage.
    WebHistoryService(FirebaseStorageProvider& storage, GlobalDataHolder& globalDataHolder, LogService& log,
                      TimeService& timeService);
    WebHistoryService(std::unique_ptr<WebHistoryStorage> storage, GlobalDataHolder& globalDataHolder, LogService& log,
                      TimeService& timeService, Options options = {});
    ~WebHistoryService();
    WebHistoryService(const WebHistoryService&) = delete;
    WebHistoryService& operator=(const WebHistoryService&) = delete;

    // Loads the rows of the range's committed bounds for the selected account: each
    // call of `onRows` is the complete table so far, replacing the one before;
    // `onDone` follows the last one. None without a selected account. The first
    // tables may come before this returns (a cached table, or a storage that answers
    // at once). Ending the subscription stops the load at its next step. Failures are logged and never
    // reach the listener: the table shows what could be read.
    std::optional<platform::Subscription> webHistoryTableStream(const CustomDateRange& range, RowsListener onRows,
                                                                std::function<void()> onDone = {});

    // The table rows of a set of visits: grouped by `WebHistoryRecord::groupKey` in
    // the app time zone, each group merged, latest end first.
    static Table tableRows(const Rows& visits);

    // "web_history/v1/<account>/<yyyy-MM-dd of the instant in UTC>/".
    static QString dayFolder(const QString& accountId, qint64 msSinceEpoch);
    static qint64 utcDayStartMs(qint64 msSinceEpoch);

    // What the caches hold.
    std::size_t cachedChunkCount() const;
    bool hasCachedChunk(const QString& path) const;
    std::size_t cachedListingCount() const;

    static constexpr int kListPageSize = 100;
    static constexpr int kMaxListPages = 1000;  // a day folder never holds that many pages
    static constexpr int kDownloadBatchSize = 5;
    static constexpr std::size_t kMaxCachedChunks = 500;
    static constexpr qint64 kDayMs = 86'400'000;
    static constexpr qint64 kShownHistoryMs = 8 * kDayMs;
    // A cached table is grouped and then merged in slices, one an event-loop turn: the
    // first slice's rows (kFirstSliceVisits) show at once, the whole table once every
    // slice is in. Later slices last as long as the clock allows, leaving most of their
    // turn's 16 ms to the table that shows the rows.
    static constexpr std::size_t kFirstSliceVisits = 2'000;
    static constexpr int kSliceMs = 6;
    // Visits grouped or merged between looks at the clock.
    static constexpr std::size_t kSliceStepVisits = 256;
    static constexpr int kFirstRowsPaintMs = 16;

private:
    struct Shared;
    struct Run;
    struct ChunkFetch;

    static QCoro::Task<void> load(std::shared_ptr<Shared> shared, std::shared_ptr<Run> run);
    static QCoro::Task<std::optional<QStringList>> listPrefix(std::shared_ptr<Shared> shared, QString folder);
    // The batch's chunks, in order (none for those that failed).
    static QCoro::Task<std::vector<std::shared_ptr<const Rows>>> downloadBatch(std::shared_ptr<Shared> shared,
                                                                               QStringList paths);
    static QCoro::Task<std::shared_ptr<const Rows>> downloadChunk(std::shared_ptr<Shared> shared, QString path);
    static QCoro::Task<std::shared_ptr<const Rows>> fetchChunk(std::shared_ptr<Shared> shared, QString path);
    static void cacheChunk(Shared& shared, const QString& path, std::shared_ptr<const Rows> records);
    // Resumes in a later turn of the event loop, `pauseMs` or more later.
    static QCoro::Task<void> nextTurn(int pauseMs);
    static QStringList relevantPaths(const QStringList& listing, qint64 start);
    // Hands the table to the listener; false when the load is to stop.
    static bool publish(const Shared& shared, Run& run, WebHistoryTable& table);

    std::shared_ptr<Shared> shared_;
    GlobalDataHolder& globalDataHolder_;
    const CorrectedClock& clock_;
    platform::Subscription accountSubscription_;
};
