/*
 * Keeps a JSON preferences file and its memory copy in step. A change goes into entries_ at once
 * while its key's earlier state goes into pending_; a zero timer then hands that batch and a copy
 * of the entries to a worker thread. When the write ends, finish tells the waiting tasks, after
 * first putting the earlier states back if it failed. The members are used without locks, so calls
 * belong on the thread that owns the timer.
 */
#include "platform/preferences/preference_file.h"

#include "platform/core/callback_awaiter.h"
#include "platform/core/file_saving.h"
#include "platform/value/value_json.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace platform {

PreferenceFile::PreferenceFile(QString path) : path_(std::move(path)) {
    writeTimer_.setSingleShot(true);
    writeTimer_.setInterval(0);  // the next pass of the event loop
    QObject::connect(&writeTimer_, &QTimer::timeout, [this] { startWrite(); });
    QObject::connect(&writeWatcher_, &QFutureWatcherBase::finished, [this] { writeFinished(); });
    // The timer is the connection's context, so the connection ends with this object and quitting
    // later does not call into a destroyed one.
    if (QCoreApplication* application = QCoreApplication::instance())
        // A failed last write is told to the tasks it held; nobody else is left to hear it.
        QObject::connect(application, &QCoreApplication::aboutToQuit, &writeTimer_, [this] { (void)flush(); });
}

PreferenceFile::~PreferenceFile() { (void)flush(); }  // as at quitting

Expected<void> PreferenceFile::ensureLoaded() {
    if (entries_) return {};
    QFile file(path_);
    if (!file.exists()) {
        entries_.emplace();
        return {};
    }
    if (!file.open(QIODevice::ReadOnly))
        return Error{u"unavailable"_s, u"Cannot read the preferences file %1: %2"_s.arg(path_, file.errorString())};
    const QByteArray text = file.readAll();
    auto parsed = parseJson(QByteArrayView(text));
    if (!parsed)
        return Error{u"FormatException"_s, u"The preferences file %1 is damaged: %2"_s.arg(path_, parsed.error().message)};
    const ValueMap* map = parsed->asMap();
    if (!map) return Error{u"FormatException"_s, u"The preferences file %1 does not hold a map"_s.arg(path_)};
    // Filled aside and moved into entries_ only when complete, so a failed read leaves entries_
    // absent. Order numbers follow the file: on a first read three keys get 0, 1 and 2, and the
    // next new key gets 3.
    QHash<QString, Entry> entries;
    entries.reserve(map->size());
    for (const auto& [key, value] : *map) entries.insert(key, Entry{value, nextOrder_++});
    entries_ = std::move(entries);
    return {};
}

ValueMap PreferenceFile::ordered(const Entries& entries) {
    std::vector<std::pair<quint64, ValueMap::Entry>> byOrder;
    byOrder.reserve(size_t(entries.size()));
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        byOrder.emplace_back(it->order, ValueMap::Entry{it.key(), it->value});
    std::sort(byOrder.begin(), byOrder.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ValueMap::Entry> ordered;
    ordered.reserve(byOrder.size());
    for (auto& [order, entry] : byOrder) ordered.push_back(std::move(entry));
    return ValueMap::fromEntries(std::move(ordered));
}

Expected<ValueMap> PreferenceFile::load() {
    if (auto loaded = ensureLoaded(); !loaded) return loaded.error();
    return ordered(*entries_);
}

Expected<std::optional<Value>> PreferenceFile::value(const QString& key) {
    if (auto loaded = ensureLoaded(); !loaded) return loaded.error();
    const auto found = entries_->constFind(key);
    if (found == entries_->cend()) return std::optional<Value>();
    return std::optional<Value>(found->value);
}

Expected<void> PreferenceFile::apply(const std::vector<Change>& changes) {
    if (auto loaded = ensureLoaded(); !loaded) return loaded;
    for (const auto& [key, value] : changes) {
        const auto found = entries_->find(key);
        const bool present = found != entries_->end();
        if (!value && !present) continue;  // nothing to remove, nothing to write
        // Keeps only the first state per batch, which is what a failed write must return to: a key
        // holding 1 that is set to 2 and then 3 keeps 1 here. An empty optional records that the
        // key was absent.
        if (!pending_.undo.contains(key)) pending_.undo.insert(key, present ? std::optional<Entry>(*found) : std::nullopt);
        if (!value)
            entries_->erase(found);
        else if (present)
            found->value = *value;
        else
            entries_->insert(key, Entry{*value, nextOrder_++});
    }
    if (!pending_.undo.isEmpty() && !writeTimer_.isActive()) writeTimer_.start();
    return {};
}

QCoro::Task<Expected<void>> PreferenceFile::store(std::vector<Change> changes) {
    if (auto applied = apply(changes); !applied) co_return applied.error();
    // The test is on the whole batch, not on this call: removing an absent key while other changes
    // are pending waits for their write.
    if (pending_.undo.isEmpty()) co_return Expected<void>{};  // nothing changed, nothing to wait for
    auto stored = awaitCallback<Expected<void>>([this](Done done) { pending_.waiting.push_back(std::move(done)); });
    co_return co_await std::move(stored);
}

Expected<void> PreferenceFile::write(const QString& path, const Entries& entries) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return Error{u"unavailable"_s, u"Cannot create the folder of %1"_s.arg(path)};
    if (auto saved = saveFile(path, toJson(Value(ordered(entries)), JsonStyle::Indented)); !saved)
        return Error{u"unavailable"_s, u"Cannot write the preferences file %1: %2"_s.arg(path, saved.error().message)};
    return {};
}

void PreferenceFile::startWrite() {
    if (inFlight_ || pending_.undo.isEmpty()) return;  // a finished write starts the next
    // The worker writes a copy of the entries (shared until memory changes again).
    inFlight_.emplace(InFlight{std::exchange(pending_, {}), QtConcurrent::run(&PreferenceFile::write, path_, *entries_)});
    // The watcher signals through the event loop of its own thread, so the batch is finished there
    // and not on the worker.
    writeWatcher_.setFuture(inFlight_->written);
}

void PreferenceFile::writeFinished() {
    // A write that flush() settled meanwhile reports nothing more.
    if (!inFlight_ || !inFlight_->written.isFinished()) return;
    // inFlight_ is emptied before finish runs, because finish looks at it to decide whether the
    // next write may be scheduled.
    InFlight done = std::move(*std::exchange(inFlight_, std::nullopt));
    finish(std::move(done.batch), done.written.result());
}

void PreferenceFile::settleWrite() {
    if (!inFlight_) return;
    InFlight done = std::move(*std::exchange(inFlight_, std::nullopt));
    done.written.waitForFinished();
    finish(std::move(done.batch), done.written.result());
}

void PreferenceFile::finish(Batch batch, const Expected<void>& written) {
    if (!written) {
        // Example: the disk holds 1, the failed write carried 2 and a pending change set 3. The
        // pending undo says 2, which never reached the disk, so it becomes 1 while memory stays 3.
        // Without a later change, memory itself goes back to 1.
        for (auto it = batch.undo.cbegin(); it != batch.undo.cend(); ++it) {
            if (const auto later = pending_.undo.find(it.key()); later != pending_.undo.end()) {
                *later = *it;  // changed again since: that change stays, over what the disk holds
            } else if (*it) {
                entries_->insert(it.key(), **it);
            } else {
                entries_->remove(it.key());
            }
        }
        // Told to every waiting task as well; this is for changes nobody awaits.
        qWarning("%s", qPrintable(written.error().message));
    }
    // Comes after the rollback, so that the tasks told of a failure read the restored values.
    for (const Done& done : batch.waiting) done(written);
    // Picks up changes made during the write, for which startWrite returned early.
    if (!pending_.undo.isEmpty() && !inFlight_ && !writeTimer_.isActive()) writeTimer_.start();
}

Expected<void> PreferenceFile::flush() {
    writeTimer_.stop();
    // The older write has to end first: it could otherwise replace the file after the newer one,
    // and its failure must be folded into the pending undo.
    settleWrite();
    if (pending_.undo.isEmpty()) return {};
    Batch batch = std::exchange(pending_, {});
    const Expected<void> written = write(path_, *entries_);
    finish(std::move(batch), written);
    return written;
}

Expected<void> PreferenceFile::reload() {
    // Flushing comes before the memory copy is dropped, or pending changes would be lost. If it
    // fails the file is still read again, and the flush error is returned.
    const Expected<void> flushed = flush();
    auto previous = std::exchange(entries_, std::nullopt);
    if (auto loaded = ensureLoaded(); !loaded) {
        entries_ = std::move(previous);  // keep serving what was read before
        return loaded;
    }
    return flushed;
}

Expected<void> PreferenceFile::discard() {
    writeTimer_.stop();
    settleWrite();  // so that no write puts the file back
    if (QFile::exists(path_) && !QFile::remove(path_)) {
        // The timer was stopped above, so changes still pending need it started again.
        if (!pending_.undo.isEmpty()) writeTimer_.start();
        return Error{u"unavailable"_s, u"Cannot remove the preferences file %1"_s.arg(path_)};
    }
    entries_.emplace();
    // The batch is taken out before its tasks are told, so a change made in response starts a new
    // batch. Its undo states are dropped, as the store is now empty.
    const Batch dropped = std::exchange(pending_, {});
    for (const Done& done : dropped.waiting)
        done(Error{u"aborted"_s, u"The preferences file %1 was removed before the change was stored"_s.arg(path_)});
    return {};
}

Expected<QString> PreferenceFile::keepAside() {
    writeTimer_.stop();
    settleWrite();  // so that no write puts a file back before it is moved
    const QFileInfo info(path_);
    // The stamp names the file for people, so it is the wall-clock time of the machine.
    const QString stem = info.dir().filePath(u"%1.damaged-%2"_s.arg(
        info.completeBaseName(), QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s)));
    QString kept = stem + u".json"_s;
    // Files set aside within the same second share a stamp, so the second gets the ending -2 and
    // the third -3.
    for (int n = 2; QFile::exists(kept); ++n) kept = u"%1-%2.json"_s.arg(stem).arg(n);
    if (QFile::exists(path_) && !QFile::rename(path_, kept)) {
        if (!pending_.undo.isEmpty()) writeTimer_.start();
        return Error{u"unavailable"_s, u"Cannot keep the damaged preferences file %1 aside"_s.arg(path_)};
    }
    // The file has been moved away by now, so this empties memory and ends waiting tasks with
    // "aborted".
    if (auto emptied = discard(); !emptied) return emptied.error();
    return kept;
}

bool PreferenceFile::isStorable(const Value& value) {
    switch (value.kind()) {
    case Value::Kind::Bool:
    case Value::Kind::Integer:
    case Value::Kind::Text:
        return true;
    case Value::Kind::Double:
        return std::isfinite(*value.asDouble());  // JSON has no NaN or infinity
    case Value::Kind::List:
        // An empty list passes; a single element that is not text refuses the whole list.
        for (const auto& element : *value.asList())
            if (!element.isText()) return false;
        return true;
    default:
        return false;
    }
}

}  // namespace platform
