/*
 * Records a workload against a documents store and a storage while a recorder counts file events,
 * then rebuilds the data folder as it stood at chosen event counts and checks what survived.
 * PowerCutWriter runs the steps and notes the event count before each one and at its answer.
 * powerCutPoints picks the cuts from those notes, and checkPowerCutFolder holds every rebuilt
 * folder against them. The workload runs once per case, so all cuts of a case come from one
 * recording. A step must be there once its answer lies at or before the cut, and an unanswered one
 * must not be there in part.
 */
#include "platform/firestore/firestore.h"
#include "platform/firestore/local_store.h"
#include "platform/storage/storage.h"
#include "tests/platform/backend/power_cut_recorder.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <set>

using namespace Qt::StringLiterals;
using namespace platform;
using testing_support::PowerCutRecorder;
using testing_support::run;

namespace {

// The writer and the checker both use this bucket, so an object is looked up where it was put.
const QString kPowerCutBucket = u"kestrova-app"_s;

// One acknowledged (or failed) step of a writer, and the events around it.
struct PowerCutStep {
    qint64 started = 0;       // events before it began
    qint64 acknowledged = 0;  // events when its answer came
    enum Kind { Set, Batch, Delete, Increment, Object, Tick } kind = Set;
    QStringList paths;  // documents, or the object
    // Stays 0 for deletions and objects, whose checks do not read it.
    qint64 value = 0;   // the documents' "n" (a tick's seconds, the counter after it)
    QByteArray bytes;   // an object's
};

// A data folder written under the recorder: the documents store and the storage, as the
// back end opens them, and the steps it acknowledged.
class PowerCutWriter {
public:
    // Opening the store and the storage happens before the first step, so a cut can fall where no
    // step has begun yet.
    explicit PowerCutWriter(const QString& folder)
        : recorder_(folder), storage_(QDir(folder).filePath(u"storage"_s), kPowerCutBucket) {
        firestore::Firestore::Options options;
        // A scheduled sweep could write on its own, and its events would be credited to whichever
        // step was running.
        options.scheduleExpirySweeps = false;
        auto opened = firestore::Firestore::open(QDir(folder).filePath(u"documents.sqlite"_s), options);
        // A constructor cannot use the ASSERT macros, so a failed open is thrown, and gtest
        // reports it as a failure of the test.
        if (!opened) throw std::runtime_error(opened.error().message.toStdString());
        store_ = std::move(*opened);
        // Handed over before open(), so that syncs made while opening can go through the recorder
        // too.
        storage_.setFileSync(recorder_);
        if (!storage_.open()) throw std::runtime_error("cannot open the storage");
    }

    // Steps run one after another; each is noted with the events it spans.
    void set(const QString& path, qint64 n) {
        step(PowerCutStep::Set, {path}, n, [&] { return run(store_->doc(path).set(ValueMap{{u"n"_s, n}})); });
    }
    void batch(const QStringList& paths, qint64 n) {
        step(PowerCutStep::Batch, paths, n, [&] {
            auto batch = store_->batch();
            // The checker does not read "of"; it takes the size of the batch from the step's
            // paths.
            for (const QString& path : paths)
                batch.set(store_->doc(path), ValueMap{{u"n"_s, n}, {u"of"_s, paths.size()}});
            return run(batch.commit());
        });
    }
    void remove(const QString& path) {
        step(PowerCutStep::Delete, {path}, 0, [&] { return run(store_->doc(path).remove()); });
    }
    void increment(const QString& path) {
        // The expected value is raised before the transaction runs. There is one counter_ per
        // writer, so it fits the document only while all increments go to the same path.
        step(PowerCutStep::Increment, {path}, ++counter_, [&] {
            auto result =
                run(store_->runTransaction<qint64>([&](firestore::Transaction& tx) -> QCoro::Task<Expected<qint64>> {
                    auto read = co_await tx.get(store_->doc(path));
                    if (!read) co_return read.error();
                    // An absent document counts as 0, so the first increment writes 1 and the
                    // twelfth writes 12.
                    const qint64 now = read->exists() ? read->data().value(u"n").asInteger().value_or(0) : 0;
                    tx.set(store_->doc(path), ValueMap{{u"n"_s, now + 1}});
                    co_return now + 1;
                }));
            return result ? Expected<void>() : Expected<void>(result.error());
        });
    }
    void putObject(const QString& path, const QByteArray& bytes) {
        step(
            PowerCutStep::Object, {path}, 0,
            [&] {
                auto put = run(storage_.put(kPowerCutBucket, path, bytes));
                return put ? Expected<void>() : Expected<void>(put.error());
            },
            bytes);
    }
    // A tracking tick: the session in progress, with the seconds charged so far.
    void tick(const QString& session, qint64 seconds) {
        // These documents have no "n"; the checker falls back to usedSeconds for them.
        step(PowerCutStep::Tick, {session}, seconds, [&] {
            return run(store_->doc(session).set(ValueMap{{u"deviceId"_s, u"d1"_s},
                                                         {u"appId"_s, u"org.example.editor"_s},
                                                         {u"title"_s, u"Homework - Editor"_s},
                                                         {u"usedSeconds"_s, seconds},
                                                         {u"finished"_s, false}}));
        });
    }

    const std::vector<PowerCutStep>& steps() const { return steps_; }
    const PowerCutRecorder& recorder() const { return recorder_; }
    qint64 events() const { return recorder_.events(); }

private:
    // Notes the event count, runs the body to its answer and notes the count again. A failing body
    // throws before the step is appended, so steps_ holds successful steps only. Steps must not
    // overlap, because every event between the two counts is taken to belong to this step.
    void step(PowerCutStep::Kind kind, QStringList paths, qint64 value, const std::function<Expected<void>()>& body,
              QByteArray bytes = {}) {
        // The 0 holds the place of the acknowledged count, which is known only after the body has
        // run.
        PowerCutStep noted{recorder_.events(), 0, kind, std::move(paths), value, std::move(bytes)};
        if (auto done = body(); !done) throw std::runtime_error(done.error().message.toStdString());
        noted.acknowledged = recorder_.events();
        steps_.push_back(std::move(noted));
    }

    // Declared before store_ and storage_, so it is built before them and destroyed after them,
    // while storage_ may still use it for its syncs.
    PowerCutRecorder recorder_;
    std::unique_ptr<firestore::Firestore> store_;
    Storage storage_;
    std::vector<PowerCutStep> steps_;
    qint64 counter_ = 0;
};

// Parents' edits: single sets, batches of ten, transactions on one counter, deletions
// and storage objects.
void writeFamilyEdits(PowerCutWriter& writer) {
    // Twelve rounds give 46 steps: 12 sets, 12 batches, 12 increments, 4 deletions and 6 objects.
    // The checker relies on the paths: each child and mode document is set once, and only child
    // documents are deleted.
    for (int i = 0; i < 12; ++i) {
        writer.set(u"children/c%1"_s.arg(i), i);
        QStringList batch;
        for (int j = 0; j < 10; ++j) batch << u"modes/m%1-%2"_s.arg(i).arg(j);
        writer.batch(batch, i);
        writer.increment(u"counters/edits"_s);
        // Removes the child set one round earlier: rounds 2, 5, 8 and 11 remove c1, c4, c7 and
        // c10, which are not set again.
        if (i % 3 == 2) writer.remove(u"children/c%1"_s.arg(i - 1));
        // Sizes run from 3000 to 10000 bytes, and each object is filled with its own letter, so a
        // shortened or mixed-up object differs from the expected bytes.
        if (i % 2 == 0) writer.putObject(u"avatars/a%1.png"_s.arg(i), QByteArray(3000 + i * 700, char('a' + i)));
    }
}

// A tracked stretch of a day: a tick every twenty seconds, a new session every thirty
// ticks; enough writes for the store's log to be checkpointed into the file.
void writeTrackedDay(PowerCutWriter& writer) {
    // Gives 11 sessions, s0 to s10, each rising from 20 to 600 seconds. Tick 29 charges 600 to s0,
    // and tick 30 starts s1 at 20.
    for (int tick = 0; tick < 330; ++tick)
        writer.tick(u"accounts/a1/sessions/s%1"_s.arg(tick / 30), (tick % 30 + 1) * 20);
}

// Returns the first row of SQLite's check, which is "ok" for a sound file, or SQLite's error
// message if no row could be read. Opening for writing lets SQLite recover from a log left by the
// cut; without the create flag, a file that is not there is an error.
QString powerCutIntegrity(const QString& file) {
    sqlite3* db = nullptr;
    QString verdict;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        // The statement has to go before the connection: sqlite3_close refuses to close while one
        // is left.
        sqlite3_finalize(s);
    }
    if (verdict.isEmpty()) verdict = QString::fromUtf8(sqlite3_errmsg(db));
    // Needed after a failed open as well, since SQLite usually hands out a handle even then.
    sqlite3_close(db);
    return verdict;
}

// What a folder rebuilt after a cut holds: every acknowledged step, in-flight ones whole
// or not at all. Empty when it is so; else what is wrong.
QString checkPowerCutFolder(const QString& folder, const std::vector<PowerCutStep>& steps, qint64 cut) {
    // The file itself is checked first, then whether the store and the storage open, then the
    // steps one by one, and last the totals for the counter and the sessions. The first fault
    // found is returned.
    const QString documents = QDir(folder).filePath(u"documents.sqlite"_s);
    if (QFileInfo::exists(documents))  // else the cut came before the store made its file
        if (const QString verdict = powerCutIntegrity(documents); verdict != u"ok")
            return u"integrity_check: "_s + verdict;
    // After a very early cut there is no file yet, and this open must still succeed for the cut to
    // pass.
    auto store = firestore::LocalStore::open(documents);
    if (!store) return u"the store does not open: "_s + store.error().message;
    // Gives nothing for an absent document and -1 for one with neither field. No step writes -1,
    // so such a document shows up as a fault. A failed read throws instead of passing for an
    // absent document.
    const auto n = [&](const QString& path) -> std::optional<qint64> {
        auto document = (*store)->get(path);
        if (!document) throw std::runtime_error(document.error().message.toStdString());
        if (!*document) return std::nullopt;
        const Value* field = (*document)->data.find(u"n");
        if (!field) field = (*document)->data.find(u"usedSeconds");
        return field ? field->asInteger() : std::optional<qint64>(-1);
    };
    Storage storage(QDir(folder).filePath(u"storage"_s), kPowerCutBucket);
    // A cut before the storage folder was made is no fault, so open() is tried only where the
    // folder exists.
    if (QDir(folder).exists(u"storage"_s) && !storage.open()) return u"the storage does not open"_s;

    std::map<QString, qint64> ticked;  // session → the seconds its last acknowledged tick charged
    qint64 incrementsDone = 0, incrementsStarted = 0;
    for (const PowerCutStep& step : steps) {
        // For a step that started at 100 and was answered at 112, cut 100 finds it not begun, cuts
        // 101 to 111 find it in flight, and cut 112 finds it done. Cut 112 is also where the next
        // step starts, and that one is not begun yet.
        const bool done = step.acknowledged <= cut;
        const bool begun = step.started < cut;
        switch (step.kind) {
        case PowerCutStep::Set:
        case PowerCutStep::Batch: {
            int present = 0;
            for (const QString& path : step.paths) {
                const auto value = n(path);
                // A deletion still in flight may already have taken effect, so having begun is
                // enough to excuse an absent document. This relies on no path being set again
                // after its deletion.
                const bool deletedSince = std::any_of(steps.begin(), steps.end(), [&](const PowerCutStep& later) {
                    return later.kind == PowerCutStep::Delete && later.started < cut && later.paths.contains(path);
                });
                // Holds for in-flight steps too. It relies on the workload writing a path once: a
                // second set with another value would be reported here.
                if (value && *value != step.value)
                    return u"%1 holds %2, not %3"_s.arg(path).arg(*value).arg(step.value);
                if (value) ++present;
                if (done && !value && !deletedSince) return u"%1 was acknowledged but is missing"_s.arg(path);
                if (!begun && value) return u"%1 is there before it was written"_s.arg(path);
            }
            // Zero is fine here because a loss after the answer was already caught above. A batch
            // document deleted later would make the count fall short, so batches and deletions
            // must keep to different paths.
            if (step.kind == PowerCutStep::Batch && present != 0 && present != step.paths.size())
                return u"a batch is there in part: %1 of %2"_s.arg(present).arg(step.paths.size());
            break;
        }
        case PowerCutStep::Delete:
            // While a deletion is in flight, the document may be there or not, so only an answered
            // one is checked.
            if (done && n(step.paths.first())) return u"%1 was deleted but is back"_s.arg(step.paths.first());
            break;
        case PowerCutStep::Increment:
            if (done) ++incrementsDone;
            if (begun) ++incrementsStarted;
            break;
        case PowerCutStep::Object: {
            auto bytes = storage.getNow(kPowerCutBucket, step.paths.first(), 1 << 20);
            // An object without an answer may be absent, but if it can be read its bytes must be
            // complete.
            if (bytes && *bytes != step.bytes)
                return u"the object %1 is cut short or damaged"_s.arg(step.paths.first());
            if (done && !bytes)
                return u"the object %1 was acknowledged but: %2"_s.arg(step.paths.first(), bytes.error().message);
            break;
        }
        case PowerCutStep::Tick:
            // Later ticks overwrite earlier ones, so the last answered tick of each session
            // remains, which is also its highest.
            if (done) ticked[step.paths.first()] = step.value;
            break;
        }
    }
    if (incrementsStarted > 0) {
        const qint64 counter = n(u"counters/edits"_s).value_or(0);
        // With 5 increments answered and a sixth in flight, the counter may be 5 or 6; 4 would be
        // a lost increment and 7 one too many.
        if (counter < incrementsDone || counter > incrementsStarted)
            return u"the counter is %1 after %2 acknowledged increments (%3 begun)"_s.arg(counter)
                .arg(incrementsDone)
                .arg(incrementsStarted);
    }
    // Only a lower bound is checked, because a tick in flight may have landed. After an answered
    // 200, both 200 and 220 pass, and 180 is lost time.
    for (const auto& [session, seconds] : ticked)
        if (n(session).value_or(0) < seconds)
            return u"%1 lost charged time: %2 s of %3 s"_s.arg(session).arg(n(session).value_or(0)).arg(seconds);
    return {};
}

// With `everyEvent` every event is a cut point. Else each step's answer, and in every
// fifth step also after its first write and before its answer; and every event of a
// step that wrote much more than a commit does (a checkpoint of the log into the file).
std::vector<qint64> powerCutPoints(const PowerCutWriter& writer, bool everyEvent) {
    // The set sorts the cuts and merges duplicates, since the answer of one step is the start of
    // the next. The untouched state and the complete recording are always among them.
    std::set<qint64> cuts{0, writer.events()};
    for (size_t i = 0; i < writer.steps().size(); ++i) {
        const PowerCutStep& step = writer.steps()[i];
        const bool all = everyEvent || step.acknowledged - step.started > 40;
        const bool inside = i % 5 == 0;
        // A sampled step from 100 to 106 gives cuts 101, 105 and 106 at index 5, but only 106 at
        // index 6. A step from 100 to 141 spans 41 events, so each count from 100 to 141 becomes a
        // cut.
        for (qint64 at = step.started; at <= step.acknowledged; ++at)
            if (all || at == step.acknowledged || (inside && (at == step.started + 1 || at + 1 == step.acknowledged)))
                cuts.insert(at);
    }
    return {cuts.begin(), cuts.end()};
}

// The name becomes the suffix of the test's name, so it may hold only letters, digits and
// underscores and must be unique within its suite.
struct PowerCutCase {
    const char* name;
    std::function<void(PowerCutWriter&)> write;
    PowerCutRecorder::Unsynced unsynced;
    bool everyEvent;
};

class PowerCutTest : public ::testing::TestWithParam<PowerCutCase> {};

TEST_P(PowerCutTest, EveryAcknowledgedWriteOutlivesACutAtAnyPoint) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = QDir(dir.path()).filePath(u"data"_s);
    ASSERT_TRUE(QDir().mkpath(data));
    // Stays alive through the loop below: its recorder supplies the rebuilds and its steps the
    // expectations.
    PowerCutWriter writer(data);
    GetParam().write(writer);

    const std::vector<qint64> cuts = powerCutPoints(writer, GetParam().everyEvent);
    std::vector<QString> failures;
    int rebuilt = 0;
    for (qint64 cut : cuts) {
        const QString after = QDir(dir.path()).filePath(u"cut-%1"_s.arg(cut));
        ASSERT_TRUE(QDir().mkpath(after));
        // The last argument depends on the cut alone, so the same cut is rebuilt with the same
        // value in each run.
        writer.recorder().rebuild(cut, after, GetParam().unsynced, quint32(cut));
        // Faults are collected rather than asserted, so one run tells how many cuts fail; the
        // first five are printed in full below.
        if (const QString fault = checkPowerCutFolder(after, writer.steps(), cut); !fault.isEmpty())
            failures.push_back(u"cut at event %1 of %2: %3"_s.arg(cut).arg(writer.events()).arg(fault));
        // Removed in each round, so that only one rebuilt copy takes up disk space at a time.
        ASSERT_TRUE(QDir(after).removeRecursively());
        ++rebuilt;
    }
    // The answers alone give one cut per step, and cut 0 comes on top: 46 steps make at least 47
    // cuts.
    EXPECT_GT(rebuilt, int(writer.steps().size()));  // at least each answer
    for (size_t i = 0; i < std::min<size_t>(failures.size(), 5); ++i) ADD_FAILURE() << failures[i].toStdString();
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << cuts.size()
                                  << " cut points lose an acknowledged write";
}

// Two suites, so that they run side by side.
INSTANTIATE_TEST_SUITE_P(FamilyEdits, PowerCutTest,
                         ::testing::Values(PowerCutCase{"UnsyncedLost", writeFamilyEdits,
                                                        PowerCutRecorder::Unsynced::Lost, true},
                                           PowerCutCase{"UnsyncedKeptInPart", writeFamilyEdits,
                                                        PowerCutRecorder::Unsynced::RandomPart, true}),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(TrackedDay, PowerCutTest,
                         ::testing::Values(PowerCutCase{"UnsyncedLost", writeTrackedDay,
                                                        PowerCutRecorder::Unsynced::Lost, false},
                                           PowerCutCase{"UnsyncedKeptInPart", writeTrackedDay,
                                                        PowerCutRecorder::Unsynced::RandomPart, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
