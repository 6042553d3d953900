#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace platform {

// The one file that keeps the device's preferences: a JSON object from key to value.
// Both preference stores work on the one copy of it kept here in memory, so they never
// overwrite each other's keys (which is also why a file has one such object only).
// A change takes effect in memory at once. The changes of one pass of the event loop
// reach the disk together, in one atomic replace of the file that a worker thread
// writes from the next pass on (one write at a time; changes made meanwhile go into
// the next). What is still pending when the application quits or this object goes is
// written then, before it returns.
class PreferenceFile {
public:
    // A change of one key: a value to store, or nothing to remove the key.
    using Change = std::pair<QString, std::optional<Value>>;

    explicit PreferenceFile(QString path);
    ~PreferenceFile();
    PreferenceFile(const PreferenceFile&) = delete;
    PreferenceFile& operator=(const PreferenceFile&) = delete;

    const QString& path() const { return path_; }

    // Reads the file unless it was read already; fails as `load` does.
    Expected<void> ensureLoaded();
    // Every stored key, in the order the keys were first stored. The file is read on
    // first use: a missing file is an empty store; a file that cannot be parsed is an
    // Error with code "FormatException" (the file is left as it is and read again next
    // time, so the caller decides whether to discard it).
    Expected<ValueMap> load();
    // The value under key, absent when the key is not stored.
    Expected<std::optional<Value>> value(const QString& key);

    // Applies the changes in memory, in order, for the next write to store. Fails,
    // changing nothing, when the file is damaged.
    Expected<void> apply(const std::vector<Change>& changes);
    // Applies the changes (before it returns) and completes once the write that holds
    // them is done, with that write's outcome. A write the disk cannot take fails every
    // task it held and undoes their changes: memory stays what the file holds.
    QCoro::Task<Expected<void>> store(std::vector<Change> changes);

    // Finishes the write under way and writes the pending changes now, on this thread
    // (their tasks are told as well); the outcome of that last write.
    Expected<void> flush();
    // Writes the pending changes, then reads the file again.
    Expected<void> reload();
    // Removes the file.
    Expected<void> discard();
    // The repair after a format error that loses nothing: the damaged file is renamed
    // beside itself with the time it was set aside ("preferences.damaged-20260314-101500.json")
    // and the store starts empty. The name it was kept under.
    Expected<QString> keepAside();

    // Preferences hold booleans, integers, doubles, texts and lists of texts.
    static bool isStorable(const Value& value);

private:
    struct Entry {
        Value value;
        quint64 order = 0;  // when the key was first stored, for the file's key order
    };
    using Done = std::function<void(Expected<void>)>;
    using Entries = QHash<QString, Entry>;
    // The changes that one write stores: each changed key's state before them, and the
    // tasks waiting for them.
    struct Batch {
        QHash<QString, std::optional<Entry>> undo;
        std::vector<Done> waiting;
    };

    static ValueMap ordered(const Entries& entries);
    static Expected<void> write(const QString& path, const Entries& entries);
    void startWrite();
    void writeFinished();
    void settleWrite();
    void finish(Batch batch, const Expected<void>& written);

    QString path_;
    std::optional<Entries> entries_;  // absent until the file is read
    quint64 nextOrder_ = 0;
    Batch pending_;  // changed since the last write began
    struct InFlight {
        Batch batch;
        QFuture<Expected<void>> written;
    };
    std::optional<InFlight> inFlight_;
    QFutureWatcher<Expected<void>> writeWatcher_;
    QTimer writeTimer_;
};

}  // namespace platform
