/*
 * Checks how the tracker counts streams and reads, when it writes a line and when it forgets a
 * stream. FakeQuery delivers snapshots and errors on command, Recorder keeps what the tracker
 * reports, and the fake clock moves time by exact steps, so limits can be tested to the
 * millisecond. The tracker's state is static and shared, which is why the fixture plugs its
 * reporter and memory reading in before each test and takes them out afterwards.
 */
#include "app/utils/firestore_listener_tracker.h"
#include "platform/core/callback_awaiter.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_support.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using platform::Expected;
using Tracker = FirestoreListenerTracker;

namespace {

// Offers the parts of a snapshot that show up in the tracker's lines: the number of documents and
// whether they came from the cache.
struct FakeSnapshot {
    qint64 count = 0;
    bool cached = false;
    struct Meta {
        bool fromCache;
    };
    qint64 size() const { return count; }
    Meta metadata() const { return {cached}; }
};

// A live query stand-in: remembers its listener, counts subscriptions.
struct FakeQuery {
    // Holds the latest listener only and is not cleared on cancel. It is set when the source is
    // opened, so emit and fail need a listener attached first.
    Tracker::Callback<FakeSnapshot> listener;
    int listens = 0;
    int cancels = 0;
    // The source and the subscription it returns both capture this, so the query must outlive them
    // whenever they are used.
    Tracker::Source<FakeSnapshot> source() {
        return [this](Tracker::Callback<FakeSnapshot> cb) {
            ++listens;
            listener = std::move(cb);
            return platform::Subscription([this] { ++cancels; });
        };
    }
    void emit(qint64 docs) { listener(FakeSnapshot{docs, false}); }
    void fail(const QString& code) { listener(platform::Error{code, u"boom"_s}); }
};

// Keeps each handover in order, repeats included, so a test can check how often a key was written
// as well as its last value.
struct Recorder : Tracker::CrashReporter {
    std::vector<std::pair<QString, platform::Value>> keys;
    QStringList lines;
    void setCustomKey(const QString& key, const platform::Value& value) override { keys.emplace_back(key, value); }
    void log(const QString& line) override { lines.append(line); }
    QStringList linesStarting(const QString& prefix) const {
        QStringList out;
        for (const auto& l : lines)
            if (l.startsWith(prefix)) out.append(l);
        return out;
    }
    // Searches from the back because keys are appended and not replaced; the newest match wins,
    // and a key that was never handed over gives nullopt.
    std::optional<platform::Value> lastKey(const QString& key) const {
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
            if (it->first == key) return it->second;
        return std::nullopt;
    }
};

class TrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tracker::setCrashReporter(&reporter);
        // Reporting is forced on because the desktop edition, which this build is, would otherwise
        // write nothing.
        Tracker::setCrashReportingForTesting(true);
        // The tracker is given bytes and prints megabytes: 100 here is handed over as 104,857,600.
        // The field is read at each call, so a test can change rssMb halfway.
        Tracker::setRssProviderForTesting([this] { return rssMb * 1'048'576; });
    }
    // The reporter and the memory reading go with the fixture, the tracker's counts later.
    void TearDown() override {
        // Both hooks point into this fixture and the tracker is static, so they must be removed
        // before the fixture is destroyed.
        Tracker::setCrashReporter(nullptr);
        Tracker::setRssProviderForTesting({});
    }

    testing_support::FakeClock clock{QDateTime(QDate(2025, 1, 1), QTime(12, 0), QTimeZone::utc())};
    Recorder reporter;
    qint64 rssMb = 100;
};

}  // namespace

TEST_F(TrackerTest, NothingTrackedForNothing) {
    // An empty source gives an empty function and a missing read gives nullopt, with nothing
    // counted and no sampler started.
    EXPECT_FALSE(Tracker::track<FakeSnapshot>(u"A.none"_s, {}));
    EXPECT_FALSE(Tracker::trackFuture<FakeSnapshot>(u"A.none"_s, std::nullopt));
    EXPECT_FALSE(Tracker::stats().samplerArmed);
    EXPECT_EQ(Tracker::stats().inflightGets, 0);
    EXPECT_TRUE(reporter.keys.empty());
}

TEST_F(TrackerTest, SignificantSnapshotsAndRationedLines) {
    FakeQuery query;
    auto tracked = Tracker::track<FakeSnapshot>(u"UserService.usersStream"_s, query.source());
    // Tracking is enough to start the sampler; nobody listens yet.
    EXPECT_TRUE(Tracker::stats().samplerArmed);
    std::vector<qint64> seen;
    auto sub = tracked([&](const Expected<FakeSnapshot>& s) { seen.push_back(s->count); });
    EXPECT_EQ(reporter.linesStarting(u"fs + "_s), QStringList{u"fs + UserService.usersStream starts=1 (active=1, rss=100MB)"_s});

    // A line needs two things: twice the change must reach the size of the previous snapshot, and
    // 5,000 ms must have passed since the last line. The size compared is that of the previous
    // snapshot even if it got no line: 7 is measured against 14, where 2×7 is enough, while
    // against the logged 10 the change would be 3 and 2×3 too little.
    query.emit(10);  // first: significant, logged
    clock.advance(6s);
    query.emit(14);  // 2×4 < 10: not significant
    query.emit(7);   // 2×7 ≥ 14: significant, 6 s after the last line
    clock.advance(4999ms);
    query.emit(60);  // significant, but 4,999 ms after the last line
    clock.advance(1ms);
    query.emit(0);   // significant (2×60 ≥ 60), 5,000 ms after
    clock.advance(6s);
    query.emit(3);   // after an empty snapshot always significant
    // The rationing concerns the lines alone; the listener receives all six snapshots.
    EXPECT_EQ(seen, (std::vector<qint64>{10, 14, 7, 60, 0, 3}));
    EXPECT_EQ(reporter.linesStarting(u"fs # "_s),
              (QStringList{u"fs # UserService.usersStream docs=10 fromCache=false rss=100MB"_s,
                           u"fs # UserService.usersStream docs=7 fromCache=false rss=100MB"_s,
                           u"fs # UserService.usersStream docs=0 fromCache=false rss=100MB"_s,
                           u"fs # UserService.usersStream docs=3 fromCache=false rss=100MB"_s}));
    // The maximum includes the snapshot of 60, although it got no line.
    EXPECT_EQ(Tracker::stats().maxSnapshotDocs, 60);
    EXPECT_EQ(Tracker::stats().maxSnapshotName, u"UserService.usersStream"_s);
    // The total uses the latest snapshot of the active stream, 3, and does not add up earlier
    // ones.
    EXPECT_TRUE(reporter.lastKey(u"fs_docs_total"_s)->identicalTo(qint64(3)));
    EXPECT_TRUE(reporter.lastKey(u"fs_active"_s)->identicalTo(u"UserService.usersStream x1(3)"_s));
}

TEST_F(TrackerTest, ErrorsAreCountedAndLoggedAtMostEveryFiveSeconds) {
    FakeQuery a;
    FakeQuery b;
    auto trackedA = Tracker::track<FakeSnapshot>(u"A.s"_s, a.source());
    auto trackedB = Tracker::track<FakeSnapshot>(u"B.s"_s, b.source());
    int errorsSeen = 0;
    auto subA = trackedA([&](const Expected<FakeSnapshot>& s) { errorsSeen += s ? 0 : 1; });
    auto subB = trackedB([](const Expected<FakeSnapshot>&) {});
    a.fail(u"permission-denied"_s);
    clock.advance(3s);
    a.fail(u"unavailable"_s);
    // The limit is kept per stream: at this same moment the second error of A.s is held back,
    // while the first of B.s is written.
    b.fail(u"not-found"_s);
    EXPECT_EQ(errorsSeen, 2);  // passed on, the source stays open
    EXPECT_EQ(reporter.linesStarting(u"fs ! "_s),
              (QStringList{u"fs ! A.s err=permission-denied errors=1"_s, u"fs ! B.s err=not-found errors=1"_s}));
    // Errors without a line are still counted: two of A.s and one of B.s.
    EXPECT_EQ(Tracker::stats().totalErrors, 3);
    EXPECT_EQ(Tracker::stats().errorsByName.at(u"A.s"_s), 2);
    // The key shows the latest code, so A.s has unavailable although its only line says
    // permission-denied.
    EXPECT_TRUE(reporter.lastKey(u"fs_errors_by"_s)->identicalTo(u"A.s x2(unavailable), B.s x1(not-found)"_s));
}

TEST_F(TrackerTest, EmissionWindowKeepsFiveSeconds) {
    FakeQuery q;
    auto tracked = Tracker::track<FakeSnapshot>(u"Q"_s, q.source());
    auto sub = tracked([](const Expected<FakeSnapshot>&) {});
    q.emit(4);
    clock.advance(1ms);
    q.emit(6);
    clock.advance(4999ms);
    // The pair is the number of snapshots and the sum of their documents. The first is now 1 +
    // 4,999 = 5,000 ms old and still inside, giving 2 and 4 + 6 = 10.
    EXPECT_EQ(Tracker::_emitStats(), (std::pair<qint64, qint64>(2, 10)));  // 5,000 ms old stays
    clock.advance(1ms);
    EXPECT_EQ(Tracker::_emitStats(), (std::pair<qint64, qint64>(1, 6)));
}

TEST_F(TrackerTest, ListenersShareTheSourceAndReuseTheEntry) {
    FakeQuery q;
    auto tracked = Tracker::track<FakeSnapshot>(u"Q.s"_s, q.source());
    clock.advance(10s);
    auto first = tracked([](const Expected<FakeSnapshot>&) {});
    auto second = tracked([](const Expected<FakeSnapshot>&) {});
    // The second listener joins the subscription opened by the first.
    EXPECT_EQ(q.listens, 1);
    q.emit(5);
    first.cancel();
    // The source is cancelled with its last listener, not its first.
    EXPECT_EQ(q.cancels, 0);
    clock.advance(20s);
    second.cancel();
    EXPECT_EQ(q.cancels, 1);
    EXPECT_EQ(Tracker::stats().active, 0);
    auto third = tracked([](const Expected<FakeSnapshot>&) {});
    EXPECT_EQ(q.listens, 2);
    // The age runs from the call to track, not from the first listener: 10 s before listening plus
    // 20 s after make 30.
    EXPECT_EQ(reporter.linesStarting(u"fs - "_s), QStringList{u"fs - Q.s after 30s docs=5 (active=0, rss=100MB)"_s});
    // Listening again after everyone had left reopens the source under the same entry, so the
    // starts go on to 2.
    EXPECT_EQ(reporter.linesStarting(u"fs + "_s).last(), u"fs + Q.s starts=2 (active=1, rss=100MB)"_s);
    EXPECT_EQ(Tracker::stats().startsByName.at(u"Q.s"_s), 2);
}

// A family runs the program for months: screens come and go, and each builds its
// streams afresh. What the tracker keeps for a stream must end with the stream.
TEST_F(TrackerTest, ForgetsAStreamOnceItsSourceAndListenersAreGone) {
    // The count belongs to the static tracker, so the test compares with its value at the start
    // instead of assuming zero.
    const qint64 baseline = Tracker::stats().tracked;
    FakeQuery q;
    // At the end of each round the listener is destroyed first and then the tracked source, in
    // reverse order of declaration, and that must remove the entry.
    for (int i = 0; i < 50; ++i) {
        auto tracked = Tracker::track<FakeSnapshot>(u"Screen.stream"_s, q.source());
        auto listener = tracked([](const Expected<FakeSnapshot>&) {});
        q.emit(i);
        q.fail(u"unavailable"_s);
    }
    {
        // Tracked but never listened to.
        auto unused = Tracker::track<FakeSnapshot>(u"Screen.unused"_s, q.source());
        // An entry exists from the call to track, even if nobody ever listens.
        EXPECT_EQ(Tracker::stats().tracked, baseline + 1);
    }
    EXPECT_EQ(Tracker::stats().tracked, baseline);
    // Totals per name outlive the streams: 50 rounds leave 50 starts and 50 errors with no entry
    // remaining.
    EXPECT_EQ(Tracker::stats().startsByName.at(u"Screen.stream"_s), 50);
    EXPECT_EQ(Tracker::stats().errorsByName.at(u"Screen.stream"_s), 50);

    // A listener that outlives the source it came from keeps the stream until it leaves.
    platform::Subscription outliving;
    std::vector<qint64> seen;
    {
        auto tracked = Tracker::track<FakeSnapshot>(u"Screen.kept"_s, q.source());
        outliving = tracked([&](const Expected<FakeSnapshot>& s) { seen.push_back(s->count); });
    }
    // The tracked function went with the block, so the listener alone now keeps the entry.
    EXPECT_EQ(Tracker::stats().tracked, baseline + 1);
    q.emit(7);
    EXPECT_EQ(seen, std::vector<qint64>{7});
    // The largest snapshot came from the last round, where i was 49; the 7 does not exceed it.
    EXPECT_EQ(Tracker::stats().maxSnapshotDocs, 49);
    outliving.cancel();
    EXPECT_EQ(Tracker::stats().tracked, baseline);
    EXPECT_EQ(Tracker::stats().active, 0);
    EXPECT_EQ(reporter.linesStarting(u"fs - Screen.kept"_s).size(), 1);
}

TEST_F(TrackerTest, AStreamThatOutlivesAResetIsHarmless) {
    FakeQuery q;
    auto tracked = Tracker::track<FakeSnapshot>(u"Old.stream"_s, q.source());
    auto listener = tracked([](const Expected<FakeSnapshot>&) {});
    // Drops the tracker's entries while the old source and its listener are still alive and able
    // to call in.
    Tracker::resetForTesting();
    // The source captures a query that dies at the end of this statement, so fresh may be tracked
    // here but not listened to.
    auto fresh = Tracker::track<FakeSnapshot>(u"New.stream"_s, FakeQuery().source());
    q.emit(3);
    q.fail(u"unavailable"_s);
    listener.cancel();
    // Lets go of the last handle on the old stream. Its late snapshot, error, cancel and removal
    // must leave the entry of the new stream alone, hence the count of 1 below.
    tracked = {};
    EXPECT_EQ(Tracker::stats().tracked, 1);
}

TEST_F(TrackerTest, OneShotReadsCountWhileInFlight) {
    // A read that completes when the test says so.
    std::function<void(Expected<FakeSnapshot>)> complete;
    const auto read = [&]() -> QCoro::Task<Expected<FakeSnapshot>> {
        co_return co_await platform::awaitCallback<Expected<FakeSnapshot>>(
            [&](std::function<void(Expected<FakeSnapshot>)> done) { complete = std::move(done); });
    };
    std::optional<Expected<FakeSnapshot>> result;
    // Named, so its captures outlive the suspended coroutines.
    const auto store = [&](QCoro::Task<Expected<FakeSnapshot>> t) -> QCoro::Task<void> { result = co_await std::move(t); };
    auto ok = Tracker::trackFuture<FakeSnapshot>(u"AccountService.accountsFuture"_s, read());
    auto waiter = store(std::move(*ok));
    EXPECT_EQ(Tracker::stats().inflightGets, 1);
    EXPECT_TRUE(reporter.lastKey(u"fs_inflight_gets"_s)->identicalTo(qint64(1)));
    clock.advance(250ms);
    // Resumes the waiting coroutines within this call, so the result can be checked without
    // running the event loop. The clock moved 250 ms since the read began, which is the time in
    // its line.
    complete(FakeSnapshot{3, false});
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->count, 3);
    EXPECT_EQ(Tracker::stats().inflightGets, 0);

    auto failing = Tracker::trackFuture<FakeSnapshot>(u"X.get"_s, read());
    auto waiter2 = store(std::move(*failing));
    complete(platform::Error{u"unavailable"_s, u"down"_s});
    ASSERT_TRUE(result && !*result);
    EXPECT_EQ(result->error().code, u"unavailable"_s);
    // A failed read must leave the in-flight count too, or the count would grow with each failure.
    EXPECT_EQ(Tracker::stats().inflightGets, 0);
    EXPECT_EQ(Tracker::stats().errorsByName.at(u"X.get"_s), 1);
    EXPECT_EQ(reporter.linesStarting(u"fs get "_s),
              (QStringList{u"fs get AccountService.accountsFuture docs=3 took=250ms rss=100MB"_s, u"fs get X.get failed"_s}));
}

TEST_F(TrackerTest, MemoryJumpsOfFiftyMegabytes) {
    FakeQuery q;
    auto tracked = Tracker::track<FakeSnapshot>(u"Q"_s, q.source());  // arms the sampler at 100 MB
    rssMb = 149;
    Tracker::_sample();
    EXPECT_TRUE(reporter.linesStarting(u"fs mem jump"_s).isEmpty());
    rssMb = 199;
    Tracker::_sample();
    // Each sample is compared with the one before, not with the level at the start: 100 to 149 is
    // 49 and stays silent, 149 to 199 is 50 and is written. The list after active= is empty
    // because nobody listens.
    EXPECT_EQ(reporter.linesStarting(u"fs mem jump"_s), QStringList{u"fs mem jump 149->199MB active="_s});
    rssMb = 100;
    Tracker::_sample();
    // A fall of 99 MB writes no line, and the peak below keeps its 199.
    EXPECT_EQ(reporter.linesStarting(u"fs mem jump"_s).size(), 1);
    EXPECT_TRUE(reporter.lastKey(u"mem_rss_peak_mb"_s)->identicalTo(qint64(199)));
    EXPECT_TRUE(Tracker::stats().samplerArmed);
}

TEST_F(TrackerTest, KeysAreHandedOverOnlyWhenChanged) {
    Tracker::setCurrentRoute(std::nullopt);
    Tracker::setCurrentRoute(std::nullopt);
    Tracker::setCurrentRoute(u"/main"_s);
    int routes = 0;
    for (const auto& [key, value] : reporter.keys) routes += key == u"ui_route" ? 1 : 0;
    // Three calls, two keys: the first nullopt is handed over, its repeat is not, and the new
    // route is.
    EXPECT_EQ(routes, 2);
    EXPECT_TRUE(reporter.lastKey(u"ui_route"_s)->identicalTo(u"/main"_s));
}

TEST_F(TrackerTest, DesktopCountsButWritesNothing) {
    // Clears the override from SetUp but leaves the reporter attached, so the empty keys and lines
    // below show that the tracker held back by itself.
    Tracker::setCrashReportingForTesting(std::nullopt);  // this build is the desktop edition
    FakeQuery q;
    auto tracked = Tracker::track<FakeSnapshot>(u"Q"_s, q.source());
    auto sub = tracked([](const Expected<FakeSnapshot>&) {});
    q.emit(5);
    q.fail(u"x"_s);
    Tracker::setCurrentRoute(u"/main"_s);
    EXPECT_TRUE(reporter.keys.empty());
    EXPECT_TRUE(reporter.lines.isEmpty());
    // The counters do not depend on reporting and go on as usual.
    EXPECT_EQ(Tracker::stats().active, 1);
    EXPECT_EQ(Tracker::stats().totalErrors, 1);
}
