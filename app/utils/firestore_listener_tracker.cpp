/*
 * Keeps the counts behind the tracker and turns them into crash-report keys and log lines. The
 * wrappers in the header call the hooks: wrap registers a stream, start and stop move it in and
 * out of the active map, snapshot and error update its figures, and unwrap forgets it. Nearly
 * every hook ends in publish, which recomputes the keys and sends those that changed. A timer
 * repeats that every 30 s, so memory growth shows even when no stream emits. All of it lives in
 * one TrackerState taken from the current process state.
 */
#include "app/utils/firestore_listener_tracker.h"

#include "app/utils/device_clock.h"
#include "app/utils/process_state.h"
#include "app/utils/secure_platform.h"

#include <QFile>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <deque>
#include <unistd.h>

using namespace Qt::StringLiterals;
using platform::Value;

namespace {

// One tracked stream. Both maps point to the same object, so a figure changed through one is seen
// through the other, and the figures survive a stop and a later start.
struct ListenerEntry {
    qint64 id = 0;
    QString name;
    qint64 lastDocs = 0;
    qint64 emits = 0;
    qint64 lastLogAtMs = 0;
    // Set once, when the stream is tracked, so the age logged by stop counts from there.
    QDateTime startedAt;
};

struct Emission {
    qint64 atMs;
    qint64 docs;
};

// The tracker's counts, a piece of the process state.
struct TrackerState {
    std::map<qint64, std::shared_ptr<ListenerEntry>> wrapped;  // every tracked stream still held, by id
    std::map<qint64, std::shared_ptr<ListenerEntry>> entries;  // those with a listener now
    std::map<QString, qint64> startsByName;
    std::map<QString, qint64> errorsByName;
    std::map<QString, QString> lastErrorCodeByName;
    std::map<QString, qint64> lastErrorLogAtMs;
    std::map<QString, Value> lastPublished;
    // Appended in time order, which lets _emitStats drop old entries from the front alone.
    std::deque<Emission> emitWindow;
    qint64 inflightGets = 0;
    qint64 totalErrors = 0;
    qint64 maxSnapshotDocs = 0;
    QString maxSnapshotName = u"none"_s;
    qint64 peakRssMb = 0;
    qint64 lastRssMb = 0;
    bool samplerArmed = false;
    // The armed sample runs only while this lives: a reset or the state's end cancels it.
    std::shared_ptr<int> samplerToken = std::make_shared<int>();
    // Not owned: whoever sets it must keep it alive, or set null, for as long as the tracker may
    // write.
    FirestoreListenerTracker::CrashReporter* reporter = nullptr;
    std::optional<bool> supportedOverride;
    std::function<qint64()> rssProvider;
};

// Looks the state up at each use instead of keeping a reference, so the code follows whichever
// process state is current.
TrackerState& S() { return ProcessState::current().get<TrackerState>(); }

// Stream ids are unique in the process, across states and resets, so a stream tracked
// before one never touches a later entry.
qint64 nextStreamId() {
    static std::atomic<qint64> next{0};
    return next++;
}

// The entry of a tracked stream; none for a stream tracked before a reset.
ListenerEntry* wrappedEntry(qint64 id) {
    const auto it = S().wrapped.find(id);
    return it != S().wrapped.end() ? it->second.get() : nullptr;
}

// Rounds down for times before the epoch too, where plain division would round towards zero: -1 µs
// gives -1 ms, and -1001 µs gives -2 ms.
qint64 nowMs() {
    const qint64 micros = DeviceClock::nowMicros();
    return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
}

QString truncate(const QString& text, qsizetype n) { return text.size() > n ? text.left(n) : text; }

// A forced setting wins over the platform check, which is how tests can exercise the reporting on
// a desktop.
bool crashlyticsSupported() {
    if (S().supportedOverride) return *S().supportedOverride;
    return !(SecurePlatform::isMacOS() || SecurePlatform::isWindows() || SecurePlatform::isLinux());
}

// The second field of statm is the resident size in pages, so it is multiplied by the page size:
// 25600 pages of 4096 bytes make 104857600 bytes, or 100 MB. A file that can't be opened or parsed
// gives 0.
qint64 rssBytes() {
    if (S().rssProvider) return S().rssProvider();
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2) return 0;
    bool ok = false;
    const qint64 pages = fields[1].trimmed().toLongLong(&ok);
    return ok ? pages * qint64(sysconf(_SC_PAGESIZE)) : 0;
}

qint64 rssMb() {
    const qint64 bytes = rssBytes();
    return bytes > 0 ? bytes / 1'048'576 : 0;
}

// Swallows what the reporter throws, so a failing log line never interrupts the read being
// tracked.
void log(const QString& line) {
    if (!crashlyticsSupported() || !S().reporter) return;
    try {
        S().reporter->log(line);
    } catch (...) {
    }
}

// Skips a value identical to the last one sent, because publish offers every key on each event.
// The value is remembered only when a reporter is present, so keys offered before one was set are
// still sent afterwards. Exceptions are left to the callers to catch.
void setKey(const QString& key, const Value& value) {
    if (!crashlyticsSupported() || !S().reporter) return;
    auto it = S().lastPublished.find(key);
    if (it != S().lastPublished.end() && it->second.identicalTo(value)) return;
    S().lastPublished[key] = value;
    S().reporter->setCustomKey(key, value);
}

QString topStarts() {
    std::vector<std::pair<QString, qint64>> items(S().startsByName.begin(), S().startsByName.end());
    // The map yields names in alphabetical order and the stable sort keeps that order among ties:
    // a=2, b=5, c=2 gives "b x5, a x2, c x2". A steady order also keeps setKey from seeing a
    // change where there is none.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList parts;
    for (size_t i = 0; i < items.size() && i < 8; ++i) parts.append(items[i].first + u" x" + QString::number(items[i].second));
    return parts.join(u", ");
}

QString topErrors() {
    std::vector<std::pair<QString, qint64>> items(S().errorsByName.begin(), S().errorsByName.end());
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList parts;
    for (size_t i = 0; i < items.size() && i < 5; ++i) {
        const auto code = S().lastErrorCodeByName.find(items[i].first);
        parts.append(items[i].first + u" x" + QString::number(items[i].second) + u'(' +
                     (code != S().lastErrorCodeByName.end() ? code->second : u"?"_s) + u')');
    }
    return parts.join(u", ");
}

// An exception ends this round and the remaining keys wait for the next one; it does not reach the
// hook that called.
void publish() {
    try {
        const qint64 rss = rssMb();
        S().peakRssMb = std::max(S().peakRssMb, rss);
        qint64 docsTotal = 0;
        // Sums the active entries only, so a stopped stream no longer adds its last count.
        for (const auto& [id, entry] : S().entries) docsTotal += entry->lastDocs;
        const auto [emits, emittedDocs] = FirestoreListenerTracker::_emitStats();
        setKey(u"fs_listeners"_s, qint64(S().entries.size()));
        setKey(u"fs_docs_total"_s, docsTotal);
        setKey(u"fs_active"_s, truncate(FirestoreListenerTracker::_activeSummary(), 1000));
        setKey(u"fs_inflight_gets"_s, S().inflightGets);
        setKey(u"fs_emits_5s"_s, emits);
        setKey(u"fs_docs_emitted_5s"_s, emittedDocs);
        setKey(u"fs_max_snapshot_docs"_s, S().maxSnapshotDocs);
        setKey(u"fs_max_snapshot_name"_s, S().maxSnapshotName);
        setKey(u"fs_starts"_s, truncate(topStarts(), 1000));
        setKey(u"fs_errors"_s, S().totalErrors);
        setKey(u"fs_errors_by"_s, truncate(topErrors(), 1000));
        setKey(u"mem_rss_mb"_s, rss);
        setKey(u"mem_rss_peak_mb"_s, S().peakRssMb);
    } catch (...) {
    }
}

void recordError(const QString& name, const QString& code) {
    ++S().totalErrors;
    const qint64 errors = ++S().errorsByName[name];
    S().lastErrorCodeByName[name] = code;
    const qint64 now = nowMs();
    const auto last = S().lastErrorLogAtMs.find(name);
    // At most one line per name in 5 s, while every error is counted. Errors at 10000, 12000 and
    // 15000 ms log the first and the third, and the third line says errors=3.
    if (now - (last != S().lastErrorLogAtMs.end() ? last->second : 0) >= 5000) {
        S().lastErrorLogAtMs[name] = now;
        log(u"fs ! "_s + name + u" err=" + code + u" errors=" + QString::number(errors));
    }
    publish();
}

void scheduleNext(int delayMs) {
    S().samplerArmed = true;
    // The timer holds the token weakly, so it does not keep the state alive. The token is checked
    // before S() is used, since by then S() may be a fresh state whose own timer must not be
    // marked as fired.
    QTimer::singleShot(delayMs, [token = std::weak_ptr<int>(S().samplerToken)] {
        if (token.expired()) return;  // reset meanwhile
        S().samplerArmed = false;
        FirestoreListenerTracker::_sample();
    });
}

// Takes the memory baseline before the first sample, so that sample measures growth since tracking
// began and not from 0. Once armed, _sample keeps the timer going and later calls do nothing.
void ensureSampler() {
    if (S().samplerArmed) return;
    S().lastRssMb = rssMb();
    scheduleNext(30'000);
}

}  // namespace

// Groups active listeners by name and puts the largest document total first. Two "a" with 3 and 4
// documents and one "b" with 10 give "b x1(10), a x2(7)".
QString FirestoreListenerTracker::_activeSummary() {
    struct Group {
        QString name;
        qint64 count = 0;
        qint64 docs = 0;
    };
    std::vector<Group> groups;
    for (const auto& [id, entry] : S().entries) {
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.name == entry->name; });
        if (it == groups.end()) it = groups.insert(groups.end(), Group{entry->name});
        ++it->count;
        it->docs += entry->lastDocs;
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.docs > b.docs; });
    QStringList parts;
    for (const auto& g : groups)
        parts.append(g.name + u" x" + QString::number(g.count) + u'(' + QString::number(g.docs) + u')');
    return parts.join(u", ");
}

// Prunes the window as it reads it; publish calls this after each snapshot, which keeps the window
// from growing. An emission exactly 5000 ms old still counts.
std::pair<qint64, qint64> FirestoreListenerTracker::_emitStats() {
    const qint64 cutoff = nowMs() - 5000;
    auto& window = S().emitWindow;
    while (!window.empty() && window.front().atMs < cutoff) window.pop_front();
    qint64 docs = 0;
    for (const auto& e : window) docs += e.docs;
    return {qint64(window.size()), docs};
}

void FirestoreListenerTracker::setCurrentRoute(const std::optional<QString>& route) {
    try {
        setKey(u"ui_route"_s, route.value_or(QString()));
    } catch (...) {
    }
}

void FirestoreListenerTracker::setCrashReporter(CrashReporter* reporter) { S().reporter = reporter; }

void FirestoreListenerTracker::_sample() {
    publish();
    const qint64 rss = rssMb();
    // Compares with the previous sample and reports growth only: 100 to 150 MB is logged, 100 to
    // 149 or a fall is not.
    if (rss - S().lastRssMb >= 50)
        log(u"fs mem jump "_s + QString::number(S().lastRssMb) + u"->" + QString::number(rss) + u"MB active=" +
            truncate(_activeSummary(), 200));
    S().lastRssMb = rss;
    // No managed-heap reading exists on the desktop: sample again in 30 s.
    scheduleNext(30'000);
}

FirestoreListenerTracker::Stats FirestoreListenerTracker::stats() {
    return Stats{qint64(S().entries.size()), qint64(S().wrapped.size()), S().inflightGets,      S().totalErrors,
                 S().maxSnapshotDocs,           S().maxSnapshotName,         S().startsByName, S().errorsByName,
                 S().samplerArmed};
}

void FirestoreListenerTracker::setCrashReportingForTesting(std::optional<bool> supported) { S().supportedOverride = supported; }

void FirestoreListenerTracker::setRssProviderForTesting(std::function<qint64()> bytes) { S().rssProvider = std::move(bytes); }

void FirestoreListenerTracker::resetForTesting() {
    CrashReporter* reporter = S().reporter;
    // Replacing the state drops the sampler token, which cancels the pending timer, and clears the
    // test overrides, so set those after a reset. Only the reporter is carried over.
    S() = TrackerState{};
    S().reporter = reporter;
}

qint64 FirestoreListenerTracker::Hooks::wrap(const QString& name) {
    ensureSampler();
    auto entry = std::make_shared<ListenerEntry>();
    entry->id = nextStreamId();
    entry->name = name;
    entry->startedAt = DeviceClock::now();
    S().wrapped[entry->id] = entry;
    return entry->id;
}

void FirestoreListenerTracker::Hooks::start(qint64 id) {
    const auto it = S().wrapped.find(id);
    if (it == S().wrapped.end()) return;
    const auto entry = it->second;
    S().entries[id] = entry;
    const qint64 starts = ++S().startsByName[entry->name];
    publish();
    log(u"fs + "_s + entry->name + u" starts=" + QString::number(starts) + u" (active=" +
        QString::number(S().entries.size()) + u", rss=" + QString::number(rssMb()) + u"MB)");
}

void FirestoreListenerTracker::Hooks::snapshot(qint64 id, qint64 docs, bool cached) {
    ListenerEntry* entry = wrappedEntry(id);
    if (!entry) return;
    // Must be worked out before the entry is updated, as it compares with the previous snapshot. A
    // change of at least half the last count matters: from 10 documents, 15 qualifies (2*5 >= 10)
    // and 14 does not (8 < 10). From 0 every count qualifies.
    const bool significant = entry->emits == 0 || docs >= 50 || 2 * std::abs(docs - entry->lastDocs) >= entry->lastDocs;
    ++entry->emits;
    entry->lastDocs = docs;
    const qint64 now = nowMs();
    S().emitWindow.push_back({now, docs});
    if (docs > S().maxSnapshotDocs) {
        S().maxSnapshotDocs = docs;
        S().maxSnapshotName = entry->name;
    }
    publish();
    // Later significant snapshots are also held to one line in 5 s per stream; those left out
    // still count in the keys.
    if (significant && (entry->emits == 1 || now - entry->lastLogAtMs >= 5000)) {
        entry->lastLogAtMs = now;
        log(u"fs # "_s + entry->name + u" docs=" + QString::number(docs) + u" fromCache=" +
            (cached ? u"true"_s : u"false"_s) + u" rss=" + QString::number(rssMb()) + u"MB");
    }
}

// Leaves the stream among the active ones; only stop or unwrap takes it out.
void FirestoreListenerTracker::Hooks::error(qint64 id, const QString& code) {
    if (const ListenerEntry* entry = wrappedEntry(id)) recordError(entry->name, code);
}

void FirestoreListenerTracker::Hooks::stop(qint64 id) {
    const ListenerEntry* entry = wrappedEntry(id);
    if (!entry) return;
    // The entry pointer stays valid after this, because the wrapped map still holds the object;
    // that also lets the stream start again.
    S().entries.erase(id);
    const qint64 age = (DeviceClock::now().toMSecsSinceEpoch() - entry->startedAt.toMSecsSinceEpoch()) / 1000;
    publish();
    log(u"fs - "_s + entry->name + u" after " + QString::number(age) + u"s docs=" + QString::number(entry->lastDocs) +
        u" (active=" + QString::number(S().entries.size()) + u", rss=" + QString::number(rssMb()) + u"MB)");
}

void FirestoreListenerTracker::Hooks::unwrap(qint64 id) {
    // Listening ended before: the entry is no longer among the active ones.
    S().entries.erase(id);
    S().wrapped.erase(id);
}

// Returns the start time for getSucceeded to measure from. Each call needs one getDone, whatever
// the outcome, or the in-flight count stays raised.
qint64 FirestoreListenerTracker::Hooks::getStarted() {
    ensureSampler();
    ++S().inflightGets;
    publish();
    return nowMs();
}

void FirestoreListenerTracker::Hooks::getSucceeded(const QString& name, qint64 docs, qint64 startedAtMs) {
    log(u"fs get "_s + name + u" docs=" + QString::number(docs) + u" took=" + QString::number(nowMs() - startedAtMs) +
        u"ms rss=" + QString::number(rssMb()) + u"MB");
}

void FirestoreListenerTracker::Hooks::getFailed(const QString& name, const QString& code) {
    recordError(name, code);
    // Written for every failed read, unlike the line in recordError, which is limited per name.
    log(u"fs get "_s + name + u" failed");
}

void FirestoreListenerTracker::Hooks::getDone() {
    --S().inflightGets;
    publish();
}
