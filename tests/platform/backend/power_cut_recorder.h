#pragma once

#include "platform/core/file_sync.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

struct sqlite3_vfs;

namespace testing_support {

// Records, in one sequence, what reaches the files under one folder and when it is
// synced: every write, truncation, sync and deletion SQLite makes there (through a VFS
// of its own, registered as the default while the recorder lives: a thin layer over the
// system's that passes every call on, as SQLite's own crash tests do), and the syncs of
// storage objects (as their FileSync). From that it rebuilds the folder as a power cut
// after any number of those events leaves it: what was synced stays, what was not is
// lost, or (with a seed) a random part of it stays.
//
// The model: a database file, its log and every folder exist once made (SQLite syncs a
// new log's folder itself; folders are made once, at a first start); their bytes last
// up to the file's last sync. An object file is named in its folder only from the last
// sync of that folder before the cut, with the bytes of its own last sync (none: empty).
// The shared-memory index (-shm) is not kept: it is rebuilt at open. Files elsewhere
// (the rebuilt folders) are not synced at all.
class PowerCutRecorder : public platform::FileSync {
public:
    // `folder` must be empty and stay where it is.
    explicit PowerCutRecorder(QString folder);
    ~PowerCutRecorder() override;
    PowerCutRecorder(const PowerCutRecorder&) = delete;
    PowerCutRecorder& operator=(const PowerCutRecorder&) = delete;

    // The events so far: a power cut "at n" comes after the first n of them.
    qint64 events() const;

    enum class Unsynced { Lost, RandomPart };
    // Writes the folder as a cut at `cut` leaves it into the empty folder `target`.
    // RandomPart keeps each unsynced write with even odds, drawn from `seed`.
    void rebuild(qint64 cut, const QString& target, Unsynced unsynced, quint32 seed) const;

    platform::Expected<void> syncFile(int fd, const QString& path) override;
    platform::Expected<void> syncFolder(const QString& folder) override;

    // The VFS's calls; public for its C entry points only.
    struct Event;
    void record(Event event);
    // The name under the folder of `path`, or empty when it is outside it.
    QString relative(const QString& path) const;

private:
    QString folder_;
    std::unique_ptr<sqlite3_vfs> vfs_;
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

struct PowerCutRecorder::Event {
    enum Kind { Write, Truncate, Sync, Delete, ObjectSync, FolderSync } kind;
    QString file;                      // relative to the folder (a folder for FolderSync)
    qint64 offset = 0;                 // Write: where; Truncate: the new size
    QByteArray bytes;                  // Write, ObjectSync: the bytes
    quint64 inode = 0;                 // ObjectSync: the file synced
    std::map<QString, quint64> names;  // FolderSync: the files it names, by inode
};

}  // namespace testing_support
