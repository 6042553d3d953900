/*
 * Drives the web history service from stored chunks to the table rows it emits, mostly over a fake
 * storage that counts listings and downloads and can hold or fail them. A load lists the day
 * folders from the newest back, picks chunks by name, downloads them in batches and emits a
 * growing table, then reports that it is done. Listings and unpacked chunks are cached in the
 * service, which is why several tests open the same range twice. Tests put chunks in place and set
 * up failures before opening a table, then let the event loop run.
 */
#include "app/services/web_history_service.h"
#include "app/extensions/custom_date_range.h"
#include "app/services/global_data_holder.h"
#include "app/services/time_service.h"
#include "app/services/web_history_chunk.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/gzip.h"
#include "platform/storage/storage.h"
#include "platform/value/value_json.h"
#include "tests/app/services/fake_web_history_storage.h"
#include "tests/support/app_test.h"

#include <QDir>
#include <QDirIterator>

using namespace Qt::StringLiterals;
using testing_support::processEventsUntil;
using Rows = WebHistoryService::Rows;
using Table = WebHistoryService::Table;

namespace {

// 2024-03-01 12:00 UTC and the starts of its UTC days.
constexpr qint64 kHistoryNow = 1'709'294'400'000;
constexpr qint64 kHistoryDay = WebHistoryService::kDayMs;
constexpr qint64 kHistoryToday = 1'709'251'200'000;

QDateTime historyStart() { return QDateTime::fromMSecsSinceEpoch(kHistoryNow, QTimeZone::utc()); }

QByteArray visitLine(qint64 start, qint64 end, const QString& domain, const QString& url = u"https://x/"_s) {
    return platform::toJson(platform::ValueMap{{u"start"_s, start},
                                               {u"end"_s, end},
                                               {u"url"_s, url},
                                               {u"title"_s, u"T"_s},
                                               {u"domain"_s, domain},
                                               {u"userId"_s, u"user-1"_s},
                                               {u"deviceId"_s, u"dev-1"_s},
                                               {u"modeId"_s, u"mode-1"_s}});
}

// What one table load handed out.
struct HistoryLoad {
    // Tables in the order they were handed out, so the front one is what a user sees first and the
    // back one is the final state.
    std::vector<Table> emissions;
    bool done = false;
    std::optional<platform::Subscription> subscription;

    // Gives an empty list both before the first table and for a table without rows; a test that
    // cares about the difference looks at the emissions themselves.
    QStringList lastDomains() const {
        QStringList domains;
        if (!emissions.empty())
            for (const auto& row : emissions.back()) domains.append(row.domain);
        return domains;
    }
};

class WebHistoryServiceTest : public testing_support::AppTest {
protected:
    // A fixed start of noon UTC keeps the expected day folders and the limit of 8 days the same on
    // every run.
    WebHistoryServiceTest() : AppTest(historyStart()) {}

    void SetUp() override {
        AppTest::SetUp();
        time_ = std::make_unique<TimeService>(preferences());
        holder_ = std::make_unique<GlobalDataHolder>(*time_, preferences());
        // Needed before any table is opened: without an account the service hands out no
        // subscription.
        holder_->accountId.add(u"acc-1"_s);
        makeService({});
    }
    void TearDown() override {
        // The service was built on the holder and follows its account, so it has to go first.
        service_.reset();
        holder_.reset();
    }

    // Gives the test a service with empty caches and other limits. The stored files live in files_
    // and outlast the exchange.
    void makeService(WebHistoryService::Options options) {
        service_ = std::make_unique<WebHistoryService>(std::make_unique<FakeWebHistoryStorage>(files_), *holder_,
                                                       LogService::instance(), *time_, options);
    }

    // A chunk of the day that `dayStart` begins, named after its latest end.
    QString putChunk(qint64 dayStart, const QList<QByteArray>& lines, const QString& sequence = u"a"_s,
                     const QString& account = u"acc-1"_s) {
        // Lines that are not JSON objects do not count towards the name. Starting from the
        // beginning of the day still gives a chunk without any readable line a name that belongs
        // to its folder.
        qint64 maxEnd = dayStart;
        for (const QByteArray& line : lines)
            if (auto json = platform::parseJson(QByteArrayView(line)); json && json->isMap())
                maxEnd = std::max(maxEnd, json->asMap()->value(u"end").asInteger().value_or(0));
        const QString path =
            WebHistoryService::dayFolder(account, dayStart) + WebHistoryChunk::fileName(maxEnd, u"dev-1"_s, sequence);
        // Account, day, latest end and sequence make up the path, so a second chunk that shares
        // all four overwrites the first; tests that store many chunks vary the sequence.
        files_->bytes[path] = Gzip::compress(lines.join('\n'));
        return path;
    }

    std::shared_ptr<HistoryLoad> open(std::optional<qint64> start = std::nullopt,
                                      std::optional<qint64> end = std::nullopt) {
        CustomDateRange range;
        if (start) range.setTempStartDate(platform::Timestamp::fromMillisecondsSinceEpoch(*start));
        if (end) range.setTempEndDate(platform::Timestamp::fromMillisecondsSinceEpoch(*end));
        range.onSaveFilter();
        // Both callbacks share ownership of the load, because a cached table is emitted inside the
        // call below, before the subscription is stored, and the others arrive after this method
        // has returned.
        auto load = std::make_shared<HistoryLoad>();
        load->subscription = service_->webHistoryTableStream(
            range, [load](const Table& rows) { load->emissions.push_back(rows); }, [load] { load->done = true; });
        return load;
    }
    std::shared_ptr<HistoryLoad> openAndFinish(std::optional<qint64> start = std::nullopt,
                                               std::optional<qint64> end = std::nullopt) {
        auto load = open(start, end);
        // EXPECT is used because ASSERT cannot stand in a method that returns a value. When the
        // wait runs out, the unfinished load is still returned.
        EXPECT_TRUE(processEventsUntil([&] { return load->done; }));
        return load;
    }

    QStringList listedFolders() const {
        QStringList folders = files_->lists.keys();
        folders.sort();
        return folders;
    }
    static QStringList logged() {
        QStringList messages;
        for (const auto& entry : LogService::instance().buffer()) messages.append(entry.message);
        return messages;
    }

    // Shared with the fake storage that the service owns, so a test can still add chunks, hold or
    // fail requests and read the counters after the service has been built.
    std::shared_ptr<FakeWebHistoryStorage::Files> files_ = std::make_shared<FakeWebHistoryStorage::Files>();
    std::unique_ptr<TimeService> time_;
    std::unique_ptr<GlobalDataHolder> holder_;
    std::unique_ptr<WebHistoryService> service_;
};

// The chunks of the fixture folder, put into the embedded storage where the browser
// extension puts them.
TEST_F(WebHistoryServiceTest, ShowsWhatTheStoredChunksHoldAndSkipsTheDamagedOne) {
    platform::Storage& storage = *clients().storage;
    const QDir fixture(QStringLiteral(KESTROVA_SOURCE_DIR "/tests/app/services/web_history_fixture"));
    int uploaded = 0;
    for (const QString& day : fixture.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QFileInfo& file : QDir(fixture.filePath(day)).entryInfoList(QDir::Files)) {
            QFile chunk(file.filePath());
            ASSERT_TRUE(chunk.open(QIODevice::ReadOnly));
            const QString path = u"web_history/v1/acc-1/"_s + day + u'/' + file.fileName();
            ASSERT_TRUE(storage.putNow(storage.defaultBucket(), path, chunk.readAll(), std::nullopt, {}));
            ++uploaded;
        }
    }
    // Guards against a fixture folder that is missing or incomplete, which would otherwise show up
    // only as puzzling rows.
    ASSERT_EQ(uploaded, 5);
    // This test runs the service of the container, which follows the container's own holder and
    // not the fixture's holder_.
    container().globalDataHolder().accountId.add(u"acc-1"_s);

    CustomDateRange anyTime;
    bool done = false;
    Table rows;
    auto subscription = container().webHistoryService().webHistoryTableStream(
        anyTime, [&](const Table& table) { rows = table; }, [&] { done = true; });
    ASSERT_TRUE(subscription);
    ASSERT_TRUE(processEventsUntil([&] { return done; }));

    // The 21st is older than 8 days; the cut-off chunk of the 29th is left out.
    QStringList domains;
    for (const auto& row : rows) domains.append(row.domain);
    EXPECT_EQ(domains, (QStringList{u"video.example"_s, u"wiki.example"_s, u"example.org"_s, u"news.example"_s}));
    EXPECT_EQ(rows[0].pages.size(), 2u);
    EXPECT_EQ(rows[2].pages.size(), 3u);
    EXPECT_EQ(rows[2].pages.front().url, u"https://example.org/c"_s);
    EXPECT_TRUE(rows[3].blocked);
    EXPECT_EQ(rows[3].category, u"news"_s);
    EXPECT_EQ(rows[0].avatarId, u"avat-1"_s);

    const QStringList errors = logged();
    // The two faults differ in what they cost. A bad line is logged while the rest of its chunk
    // stays; a chunk that cannot be unpacked is lost whole and logged as a failed download,
    // although its bytes were stored.
    ASSERT_EQ(errors.size(), 2) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(
        errors.filter(u"malformed row in web_history/v1/acc-1/2024-03-01/8290718139999_dev-1_a.jsonl.gz: line 3 "_s)
            .size() == 1);
    EXPECT_TRUE(
        errors.filter(u"download web_history/v1/acc-1/2024-02-29/8290777499999_dev-1_b.jsonl.gz failed: "_s).size() ==
        1);
}

// An unset start or end leaves that side of the range open.
struct HistoryRangeCase {
    const char* name;
    std::optional<qint64> start;
    std::optional<qint64> end;
    QStringList days;  // the UTC days listed
};

class WebHistoryRangeTest : public WebHistoryServiceTest, public ::testing::WithParamInterface<HistoryRangeCase> {};

TEST_P(WebHistoryRangeTest, ListsTheDaysThatCanHoldTheRange) {
    const HistoryRangeCase& c = GetParam();
    const auto load = openAndFinish(c.start, c.end);
    QStringList days;
    // A folder reads web_history/v1/acc-1/2024-03-01/, so the section at index 3, counted from 0,
    // is the day.
    for (const QString& folder : listedFolders()) days.append(folder.section(u'/', 3, 3));
    EXPECT_EQ(days, c.days);
    ASSERT_EQ(load->emissions.size(), 1u);  // nothing stored: one empty table
    EXPECT_TRUE(load->emissions[0].empty());
}

// Now is noon on 1 March, so 8 days back is noon on 22 February and that whole day is listed: nine
// folders for an open range. With an end set, one more day after it is listed, because a visit
// that starts in the range may lie in the next day's chunk: an end at midnight on the 24th lists
// up to the 25th. Listing never goes past today, and a range that ended too long ago lists
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Ranges, WebHistoryRangeTest,
    ::testing::Values(HistoryRangeCase{"EndedMoreThan8DaysAgo", std::nullopt, kHistoryNow - 9 * kHistoryDay, {}},
                      HistoryRangeCase{
                          "WithoutStartOnlyTheLast8Days",
                          std::nullopt,
                          std::nullopt,
                          {u"2024-02-22"_s, u"2024-02-23"_s, u"2024-02-24"_s, u"2024-02-25"_s, u"2024-02-26"_s,
                           u"2024-02-27"_s, u"2024-02-28"_s, u"2024-02-29"_s, u"2024-03-01"_s}},
                      HistoryRangeCase{"EndedYesterdayListsTodayToo",
                                       kHistoryToday - 2 * kHistoryDay,
                                       kHistoryToday - kHistoryDay / 2,
                                       {u"2024-02-28"_s, u"2024-02-29"_s, u"2024-03-01"_s}},
                      HistoryRangeCase{"StartBeyond8DaysIsRaised",
                                       kHistoryNow - 30 * kHistoryDay,
                                       kHistoryToday - 6 * kHistoryDay,
                                       {u"2024-02-22"_s, u"2024-02-23"_s, u"2024-02-24"_s, u"2024-02-25"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebHistoryServiceTest, DownloadsOnlyChunksNamedWithAnEndInTheRange) {
    const QString folder = WebHistoryService::dayFolder(u"acc-1"_s, kHistoryToday);
    const QString good =
        putChunk(kHistoryToday, {visitLine(kHistoryToday + 1000, kHistoryToday + 2000, u"a.example"_s)});
    // The rejected names all get a readable chunk with a visit in the range, so a wrong download
    // would show up in the table as well as in the counters.
    const QByteArray gz = Gzip::compress(visitLine(kHistoryToday, kHistoryToday + 5, u"b.example"_s));
    // Its name says that its latest end was in November 2023, which is enough to skip it without a
    // download.
    const QString tooOld = folder + WebHistoryChunk::fileName(1'700'000'000'000, u"dev-1"_s, u"x"_s);
    ASSERT_EQ(tooOld, folder + u"8299999999999_dev-1_x.jsonl.gz"_s);
    // One digit too few, one name part too few, and the wrong ending: none of these names tells an
    // end, so the files are left alone.
    const QStringList unnamed{folder + u"829999999999_dev-1_y.jsonl.gz"_s, folder + u"8299999999999_dev-1.jsonl.gz"_s,
                              folder + u"8299999999999_dev-1_z.jsonl"_s};
    for (const QString& path : QStringList{tooOld} + unnamed) files_->bytes[path] = gz;

    const auto load = openAndFinish();
    EXPECT_EQ(load->lastDomains(), QStringList{u"a.example"_s});
    EXPECT_EQ(files_->downloads.keys(), QStringList{good});
}

TEST_F(WebHistoryServiceTest, KeepsTheGoodLinesOfAChunkAndLogsItsFirstBrokenOne) {
    const QString path = putChunk(
        kHistoryToday, {visitLine(kHistoryToday + 10, kHistoryToday + 20, u"a.example"_s), "{oops", "", "[1,2]", "  \t",
                        "{\"start\":", visitLine(kHistoryToday + 30, kHistoryToday + 40, u"b.example"_s)});
    const auto load = openAndFinish();
    EXPECT_EQ(load->lastDomains(), (QStringList{u"b.example"_s, u"a.example"_s}));
    EXPECT_EQ(logged(), QStringList{u"malformed row in "_s + path + u": line 2 is not JSON"_s});
}

// The start of a visit decides: the first one reaches into the range by 10 ms but began before it,
// and the last one starts 1 ms after the range ends, so both are left out although their chunk is
// downloaded.
TEST_F(WebHistoryServiceTest, ShowsOnlyVisitsThatStartInTheRange) {
    putChunk(kHistoryToday, {visitLine(kHistoryToday - 10, kHistoryToday + 10, u"before.example"_s),
                             visitLine(kHistoryToday + 1000, kHistoryToday + 2000, u"inside.example"_s),
                             visitLine(kHistoryToday + 5000, kHistoryToday + 6000, u"after.example"_s)});
    const auto load = openAndFinish(kHistoryToday, kHistoryToday + 5000 - 1);
    EXPECT_EQ(load->lastDomains(), QStringList{u"inside.example"_s});
}

TEST_F(WebHistoryServiceTest, PagesThroughABigDayAndDropsTheOldestCachedChunkBeyond500) {
    QStringList paths;
    // Each visit ends 1 ms later than the one before, and all are on one site and one day, so the
    // table has a single row whose pages count the visits.
    for (int i = 0; i < 501; ++i)
        paths.append(putChunk(kHistoryToday, {visitLine(kHistoryToday + i, kHistoryToday + i + 1, u"a.example"_s)},
                              QString::number(i)));
    paths.sort();  // listing order: latest end first
    const auto load = openAndFinish();
    EXPECT_EQ(files_->lists.value(WebHistoryService::dayFolder(u"acc-1"_s, kHistoryToday)), 6);
    // 501 chunks make 100 full batches and one batch of a single chunk.
    EXPECT_EQ(load->emissions.size(), 101u);  // one table per batch of 5
    ASSERT_EQ(load->emissions.back().size(), 1u);
    // All visits are still in the table although the cache dropped a chunk: a load keeps the rows
    // it has taken, whatever happens to the cache.
    EXPECT_EQ(load->emissions.back()[0].pages.size(), 501u);
    EXPECT_EQ(service_->cachedChunkCount(), 500u);
    // The first batch of five is fetched together and unpacked on worker threads, so
    // which of them came in first (and went first) is theirs to say.
    const auto firstBatchCached = std::count_if(paths.begin(), paths.begin() + 5,
                                                [&](const QString& path) { return service_->hasCachedChunk(path); });
    EXPECT_EQ(firstBatchCached, 4);
    // The oldest chunk by time was loaded last, so it is the newest in the cache and stays.
    EXPECT_TRUE(service_->hasCachedChunk(paths.last()));
}

TEST_F(WebHistoryServiceTest, ReopeningShowsTheCachedTableAtOnceAndRefreshesOnlyOnNewChunks) {
    const QString first = putChunk(kHistoryToday, {visitLine(kHistoryToday + 10, kHistoryToday + 20, u"a.example"_s)});
    const auto opened = openAndFinish();
    ASSERT_EQ(opened->lastDomains(), QStringList{u"a.example"_s});

    const auto reopened = open();
    ASSERT_FALSE(reopened->emissions.empty());  // before any event is processed
    EXPECT_EQ(reopened->emissions.front(), opened->emissions.back());
    ASSERT_TRUE(processEventsUntil([&] { return reopened->done; }));
    // The listing brought no new chunk, so the cached table is not followed by an equal one, and
    // nothing is downloaded again.
    EXPECT_EQ(reopened->emissions.size(), 1u);
    EXPECT_EQ(files_->downloads.value(first), 1);

    putChunk(kHistoryToday - kHistoryDay, {visitLine(kHistoryToday - 500, kHistoryToday - 400, u"b.example"_s)});
    const auto refreshed = openAndFinish();
    // First the cached table, then one that includes the new chunk; only the new chunk had to be
    // fetched.
    ASSERT_EQ(refreshed->emissions.size(), 2u);
    EXPECT_EQ(refreshed->emissions.front(), opened->emissions.back());
    EXPECT_EQ(refreshed->lastDomains(), (QStringList{u"a.example"_s, u"b.example"_s}));
    EXPECT_EQ(files_->downloads.value(first), 1);
}

// A big cached table shows its newest rows at once and is grouped a slice a turn: the
// table it ends with is the one the first opening made, and the rows shown first are
// the newest ones, whole at their latest end.
TEST_F(WebHistoryServiceTest, ABigCachedTableShowsItsNewestRowsFirstAndEndsTheSame) {
    // Five chunks of 1,000 visits of 40 sites over today's hours: each site's row begins
    // in the oldest chunk and ends in the newest.
    constexpr int kChunks = 5;
    constexpr int kPerChunk = 1000;
    for (int c = 0; c < kChunks; ++c) {
        QList<QByteArray> lines;
        for (int i = 0; i < kPerChunk; ++i) {
            // Visits start 5 s apart and last 3 s, so none overlap. The last one, number 4,999,
            // starts 24,995 s after midnight, just before 07:00 and so before the test's noon.
            const qint64 start = kHistoryToday + (qint64(c) * kPerChunk + i) * 5'000;
            lines.append(visitLine(start, start + 3'000, u"site%1.example"_s.arg(i % 40), u"https://x/%1"_s.arg(i)));
        }
        putChunk(kHistoryToday, lines, u"s%1"_s.arg(c));
    }
    // The test needs more visits than the first slice holds; otherwise the reopened table would be
    // whole at once and there would be no second emission to check.
    ASSERT_GT(std::size_t(kChunks * kPerChunk), WebHistoryService::kFirstSliceVisits);
    const auto opened = openAndFinish();
    const Table whole = opened->emissions.back();
    std::size_t wholePages = 0;
    for (const auto& row : whole) wholePages += row.pages.size();
    ASSERT_EQ(wholePages, std::size_t(kChunks * kPerChunk));

    const auto reopened = open();
    ASSERT_FALSE(reopened->emissions.empty());  // before any event is processed
    const Table first = reopened->emissions.front();
    std::size_t firstPages = 0;
    for (const auto& row : first) firstPages += row.pages.size();
    // The first slice is cut by visits and not by rows, so the pages of all its rows add up to the
    // limit exactly.
    EXPECT_EQ(firstPages, WebHistoryService::kFirstSliceVisits);
    ASSERT_FALSE(first.empty());
    // The newest row comes first, ending where it ends in the whole table.
    EXPECT_EQ(first.front().end, whole.front().end);
    EXPECT_EQ(first.front().domain, whole.front().domain);

    ASSERT_TRUE(processEventsUntil([&] { return reopened->done; }));
    EXPECT_EQ(reopened->emissions.back(), whole);
    // Grouping runs over several turns of the event loop, but only the first slice and the
    // finished table are emitted, with nothing in between.
    EXPECT_EQ(reopened->emissions.size(), 2u);
}

TEST_F(WebHistoryServiceTest, ADayThatCannotBeListedEndsTheLoadWithWhatCameBefore) {
    putChunk(kHistoryToday, {visitLine(kHistoryToday + 10, kHistoryToday + 20, u"today.example"_s)});
    const QString older =
        putChunk(kHistoryToday - 2 * kHistoryDay,
                 {visitLine(kHistoryToday - 2 * kHistoryDay, kHistoryToday - kHistoryDay, u"old.example"_s)});
    const QString yesterday = WebHistoryService::dayFolder(u"acc-1"_s, kHistoryToday - kHistoryDay);
    // Days are listed from the newest back, so today's rows are already in when yesterday fails.
    // The load stops there and never gets to the older chunk, rather than showing a table with a
    // silent gap.
    files_->failingPrefixes.insert(yesterday);

    const auto load = openAndFinish();
    EXPECT_EQ(load->lastDomains(), QStringList{u"today.example"_s});
    EXPECT_EQ(files_->downloads.value(older), 0);
    EXPECT_EQ(logged(), QStringList{u"list "_s + yesterday + u" failed: the storage is down"_s});

    // Once listed, a day whose listing fails later is read from the cached listing.
    files_->failingPrefixes.clear();
    // Run only to fill the cache: with no listing failing, the listing of each day is remembered,
    // yesterday's empty one included.
    openAndFinish();
    files_->failingPrefixes.insert(yesterday);
    const auto again = openAndFinish();
    EXPECT_EQ(again->lastDomains(), (QStringList{u"today.example"_s, u"old.example"_s}));
}

TEST_F(WebHistoryServiceTest, TwoOpenTablesDownloadEachChunkOnce) {
    const QString a = putChunk(kHistoryToday, {visitLine(kHistoryToday + 10, kHistoryToday + 20, u"a.example"_s)});
    const QString b =
        putChunk(kHistoryToday - kHistoryDay, {visitLine(kHistoryToday - 20, kHistoryToday - 10, u"b.example"_s)});
    // Holding the downloads keeps the first table's requests open while the second table asks for
    // the same chunks, so the second has to join them instead of finding a filled cache.
    files_->holdDownloads = true;
    const auto first = open();
    const auto second = open();
    FakeWebHistoryStorage::release(*files_);
    ASSERT_TRUE(processEventsUntil([&] {
        // Released again at each check, because a load may start further downloads only after
        // earlier ones have been answered.
        FakeWebHistoryStorage::release(*files_);
        return first->done && second->done;
    }));
    EXPECT_EQ(files_->downloads.value(a), 1);
    EXPECT_EQ(files_->downloads.value(b), 1);
    EXPECT_EQ(first->emissions.back(), second->emissions.back());
    EXPECT_EQ(first->lastDomains(), (QStringList{u"a.example"_s, u"b.example"_s}));
}

TEST_F(WebHistoryServiceTest, ADownloadWithoutAnAnswerInTimeIsLoggedAndLeftOut) {
    // With no time allowed, a held download runs out as soon as the event loop turns. The load
    // still finishes, and the chunk is not cached, so a later opening can ask for it again.
    makeService({.storageTimeoutMs = 0});
    const QString path = putChunk(kHistoryToday, {visitLine(kHistoryToday + 10, kHistoryToday + 20, u"a.example"_s)});
    files_->holdDownloads = true;
    const auto load = openAndFinish();
    EXPECT_TRUE(load->emissions.back().empty());
    EXPECT_EQ(logged(), QStringList{u"download "_s + path + u" failed: no answer in time"_s});
    EXPECT_FALSE(service_->hasCachedChunk(path));
}

TEST_F(WebHistoryServiceTest, AnEndedSubscriptionHearsNothingMore) {
    putChunk(kHistoryToday, {visitLine(kHistoryToday + 10, kHistoryToday + 20, u"a.example"_s)});
    files_->holdDownloads = true;
    const auto load = open();
    // Cancelled while the download is still held. The answer comes afterwards and must reach
    // neither the table callback nor the done callback.
    load->subscription->cancel();
    FakeWebHistoryStorage::release(*files_);
    testing_support::drainEvents();
    EXPECT_TRUE(load->emissions.empty());
    EXPECT_FALSE(load->done);
}

TEST_F(WebHistoryServiceTest, AnotherAccountEmptiesTheCachesWhileAnOpenTableGoesOn) {
    const QString path = putChunk(kHistoryToday, {visitLine(kHistoryToday + 10, kHistoryToday + 20, u"a.example"_s)});
    openAndFinish();
    ASSERT_EQ(service_->cachedChunkCount(), 1u);
    // An open range lists nine day folders, and the empty ones are remembered too.
    ASSERT_EQ(service_->cachedListingCount(), 9u);

    putChunk(kHistoryToday - kHistoryDay, {visitLine(kHistoryToday - 20, kHistoryToday - 10, u"b.example"_s)});
    files_->holdDownloads = true;
    // Opened for the old account and kept waiting on its held download, so that the change of
    // account falls in the middle of the load.
    const auto open_ = open();
    holder_->accountId.add(u"acc-2"_s);
    // The caches are emptied within the change of account itself, before any event is processed.
    EXPECT_EQ(service_->cachedChunkCount(), 0u);
    EXPECT_EQ(service_->cachedListingCount(), 0u);
    ASSERT_TRUE(processEventsUntil([&] {
        FakeWebHistoryStorage::release(*files_);
        return open_->done;
    }));
    EXPECT_EQ(open_->lastDomains(), (QStringList{u"a.example"_s, u"b.example"_s}));
    // What the old account's table fetched stays out of the new account's caches.
    EXPECT_FALSE(service_->hasCachedChunk(path));
    EXPECT_EQ(service_->cachedListingCount(), 0u);

    // With no account there is no history to show, so the call gives no subscription instead of an
    // empty table.
    holder_->accountId.add(std::nullopt);
    CustomDateRange anyTime;
    EXPECT_FALSE(service_->webHistoryTableStream(anyTime, [](const Table&) {}));
}

TEST_F(WebHistoryServiceTest, GroupsVisitsByTheFamilysLocalDay) {
    AppTimeZone::set(QTimeZone("Europe/Berlin"));
    // 22:30 and 23:30 UTC on the 29th are 23:30 on the 29th and 00:30 on the 1st in Berlin.
    const qint64 lateEvening = kHistoryToday - 90 * 60'000;
    const qint64 afterMidnight = kHistoryToday - 30 * 60'000;
    // The visits are handed over out of time order on purpose. The table still puts the later day
    // first, and the third visit joins the first one's row and moves that row's end to 9 ms after
    // the late evening start.
    const Rows visits{
        WebHistoryRecord::fromJson(
            *platform::parseJson(QByteArrayView(visitLine(lateEvening, lateEvening + 1, u"a.example"_s)))->asMap()),
        WebHistoryRecord::fromJson(
            *platform::parseJson(QByteArrayView(visitLine(afterMidnight, afterMidnight + 1, u"a.example"_s)))->asMap()),
        WebHistoryRecord::fromJson(
            *platform::parseJson(QByteArrayView(visitLine(lateEvening + 5, lateEvening + 9, u"a.example"_s)))
                 ->asMap())};
    const Table rows = WebHistoryService::tableRows(visits);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].start, afterMidnight);
    // All three visits share one site and, in UTC, one day; only the Berlin day splits them into
    // two rows.
    EXPECT_EQ(rows[1].pages.size(), 2u);
    EXPECT_EQ(rows[1].end, lateEvening + 9);
}

}  // namespace

namespace {

// A storage whose listing of today's folder never ends by itself: its next-page token
// comes back, or changes for ever. Every page names the same chunk.
struct ListingLoopCase {
    const char* name;
    // Gets the token the page was asked with, unset for the first page, and returns the token for
    // the page after it.
    std::function<QString(const std::optional<QString>& token)> next;
    int pages;   // asked of today's folder
    bool shown;  // the chunk reaches the table
};

// Lets a failing test print the name of its case; without it GoogleTest would show the raw bytes
// of the struct.
void PrintTo(const ListingLoopCase& c, std::ostream* os) { *os << c.name; }

class WebHistoryListingLoopTest : public WebHistoryServiceTest,
                                  public ::testing::WithParamInterface<ListingLoopCase> {};

TEST_P(WebHistoryListingLoopTest, EndsTheListingAndShowsEachVisitOnce) {
    const ListingLoopCase& c = GetParam();
    const QString today = WebHistoryService::dayFolder(u"acc-1"_s, kHistoryToday);
    const QString chunk = putChunk(kHistoryToday, {visitLine(kHistoryToday + 10, kHistoryToday + 20, u"a.example"_s)});
    // Takes over all listings: other days answer with one empty page and no token, so only today's
    // folder can loop. It refers to locals of the test, which must outlive each listing.
    files_->pages = [&](const QString& prefix, const std::optional<QString>& token) {
        if (prefix != today) return WebHistoryListPage{};
        return WebHistoryListPage{{chunk}, c.next(token)};
    };

    const auto load = openAndFinish();
    EXPECT_EQ(files_->lists.value(today), c.pages);
    if (c.shown) {
        ASSERT_EQ(load->emissions.back().size(), 1u);
        // The chunk is named on every page, yet its visit appears once.
        EXPECT_EQ(load->emissions.back()[0].pages.size(), 1u);
        EXPECT_TRUE(logged().isEmpty());
    } else {
        EXPECT_TRUE(load->emissions.back().empty());
        // Running into the page limit counts as a failed listing, so even the chunk named on each
        // page is left out.
        EXPECT_EQ(logged(), QStringList{u"list "_s + today + u" failed: more than 1000 pages"_s});
    }
}

// A token seen before ends the listing without an error. With the same token, page 1 gives t and
// page 2 gives t again: 2 pages. With two in turn, the pages give a, b and a again: 3 pages.
// Tokens that count 1, 2, 3 and so on never repeat, so only the page limit stops them.
INSTANTIATE_TEST_SUITE_P(Storage, WebHistoryListingLoopTest,
                         ::testing::Values(ListingLoopCase{"TheSameTokenAgain", [](const auto&) { return u"t"_s; }, 2,
                                                           true},
                                           ListingLoopCase{"TwoTokensInTurn",
                                                           [](const std::optional<QString>& token) {
                                                               return token == u"a"_s ? u"b"_s : u"a"_s;
                                                           },
                                                           3, true},
                                           ListingLoopCase{"ANewTokenEveryPage",
                                                           [](const std::optional<QString>& token) {
                                                               return QString::number(token ? token->toInt() + 1 : 1);
                                                           },
                                                           WebHistoryService::kMaxListPages, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebHistoryServiceTest, AListingThatNamesFilesOutsideTheDayIsNotFollowed) {
    const QString today = WebHistoryService::dayFolder(u"acc-1"_s, kHistoryToday);
    const QString own = putChunk(kHistoryToday, {visitLine(kHistoryToday + 10, kHistoryToday + 20, u"own.example"_s)});
    const QString name = own.section(u'/', -1);
    const QString otherAccount = putChunk(
        kHistoryToday, {visitLine(kHistoryToday + 30, kHistoryToday + 40, u"other.example"_s)}, u"a"_s, u"acc-2"_s);
    const QString nested = today + u"nested/"_s + name;
    // The nested copy holds a readable visit, so only its place below the day folder can keep it
    // out.
    files_->bytes[nested] = files_->bytes.value(own);
    files_->pages = [&](const QString& prefix, const std::optional<QString>&) {
        if (prefix != today) return WebHistoryListPage{};
        // Only the first name lies directly in today's folder. The others belong to another
        // account, to a folder below the day and to the folder above it.
        return WebHistoryListPage{{own, otherAccount, nested, u"web_history/v1/acc-1/"_s + name}, std::nullopt};
    };

    const auto load = openAndFinish();
    EXPECT_EQ(load->lastDomains(), QStringList{u"own.example"_s});
    EXPECT_EQ(files_->downloads.keys(), QStringList{own});
}

// Chunks written to flood the app (many tiny lines, many chunks) cannot fill its memory:
// the cache drops its oldest chunks beyond its visits, and a load stops taking chunks
// once its table is full, saying so.
TEST_F(WebHistoryServiceTest, TheVisitsHeldInMemoryAreBounded) {
    // Chunks hold two visits and come in batches of five, so a batch brings 10. After the first
    // batch the load is below 12 and goes on; after the second it holds 20, so it stops and the
    // last five chunks are never downloaded. The limit is thus checked between batches and can be
    // passed by part of one.
    makeService({.maxCachedVisits = 10, .maxLoadedVisits = 12});
    for (int i = 0; i < 15; ++i)
        putChunk(kHistoryToday,
                 {visitLine(kHistoryToday + 2 * i, kHistoryToday + 2 * i + 1, u"a.example"_s),
                  visitLine(kHistoryToday + 2 * i + 1, kHistoryToday + 2 * i + 1, u"a.example"_s)},
                 QString::number(i));

    const auto load = openAndFinish();
    ASSERT_EQ(load->emissions.back().size(), 1u);
    EXPECT_EQ(load->emissions.back()[0].pages.size(), 20u);  // two batches of five chunks
    EXPECT_EQ(files_->downloads.size(), 10);
    EXPECT_EQ(logged(), QStringList{u"the web history holds more than 12 visits in the range; the rest is left out"_s});
    // Ten cached visits are five chunks of two, so the second batch has pushed out the first.
    EXPECT_EQ(service_->cachedChunkCount(), 5u);
}

}  // namespace
