/*
 * Logs the file changes SQLite and the object storage make in one folder, and replays a prefix of
 * that log to build the folder a power cut would leave. The constructor registers a VFS that wraps
 * the system's; SQLite's calls pass through it to the real file, and those that change or sync a
 * file in the folder also append an event. Object and folder syncs arrive through the FileSync
 * overrides and join the same list, so their order relative to SQLite's writes is kept. rebuild
 * then walks that list up to the cut, separating synced bytes from pending ones.
 */
#include "tests/platform/backend/power_cut_recorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <random>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace testing_support {

namespace {

// pAppData holds the system's VFS from the constructor on. Forwarded calls must pass that VFS, not
// ours, as their first argument.
sqlite3_vfs* systemVfsOf(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

// A file as the recording VFS opens it: the system's file right after it in memory.
struct RecordedFile {
    // Must stay the first member: SQLite sees only a sqlite3_file*, and recordedOf casts that
    // pointer back to the whole struct.
    sqlite3_file base;
    PowerCutRecorder* recorder;  // null when the file is outside the folder
    QString name;
    sqlite3_file* real;
};

// Rounded up to a multiple of 8 so that the system's file behind it is aligned: 44 bytes would
// become (44 + 7) / 8 * 8 = 48.
constexpr int kRecordedFileBytes = int((sizeof(RecordedFile) + 7) / 8 * 8);

RecordedFile* recordedOf(sqlite3_file* file) { return reinterpret_cast<RecordedFile*>(file); }
sqlite3_file* realOf(sqlite3_file* file) { return recordedOf(file)->real; }

// Called only after the real operation succeeded, so the log holds what reached the file and not
// what was attempted. For a truncation `offset` carries the new size.
void recordFileEvent(sqlite3_file* file, PowerCutRecorder::Event::Kind kind, qint64 offset = 0, QByteArray bytes = {}) {
    RecordedFile* recorded = recordedOf(file);
    if (!recorded->recorder) return;
    PowerCutRecorder::Event event{kind, recorded->name, offset, std::move(bytes), 0, {}};
    recorded->recorder->record(std::move(event));
}

int recordedClose(sqlite3_file* file) {
    // The real file goes first, since it is found through the struct that the next line destroys.
    const int rc = realOf(file)->pMethods ? realOf(file)->pMethods->xClose(realOf(file)) : SQLITE_OK;
    // SQLite hands out and frees raw memory, so the QString inside needs this explicit destructor
    // call.
    recordedOf(file)->~RecordedFile();
    return rc;
}
int recordedRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
    return realOf(file)->pMethods->xRead(realOf(file), out, amount, offset);
}
int recordedWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    const int rc = realOf(file)->pMethods->xWrite(realOf(file), data, amount, offset);
    if (rc == SQLITE_OK)
        recordFileEvent(file, PowerCutRecorder::Event::Write, offset,
                        QByteArray(static_cast<const char*>(data), amount));
    return rc;
}
int recordedTruncate(sqlite3_file* file, sqlite3_int64 size) {
    const int rc = realOf(file)->pMethods->xTruncate(realOf(file), size);
    if (rc == SQLITE_OK) recordFileEvent(file, PowerCutRecorder::Event::Truncate, size);
    return rc;
}
int recordedSync(sqlite3_file* file, int flags) {
    // Files outside the folder are the test's own (a rebuilt folder, read once and
    // thrown away): what they would lose in a power cut does not matter, and not
    // syncing them keeps hundreds of rebuilds quick.
    if (!recordedOf(file)->recorder) return SQLITE_OK;
    // Logged only on success: a Sync event makes all earlier writes to this file durable in
    // rebuild, which a failed sync must not do.
    const int rc = realOf(file)->pMethods->xSync(realOf(file), flags);
    if (rc == SQLITE_OK) recordFileEvent(file, PowerCutRecorder::Event::Sync);
    return rc;
}
int recordedFileSize(sqlite3_file* file, sqlite3_int64* size) {
    return realOf(file)->pMethods->xFileSize(realOf(file), size);
}
int recordedLock(sqlite3_file* file, int level) { return realOf(file)->pMethods->xLock(realOf(file), level); }
int recordedUnlock(sqlite3_file* file, int level) { return realOf(file)->pMethods->xUnlock(realOf(file), level); }
int recordedCheckReservedLock(sqlite3_file* file, int* out) {
    return realOf(file)->pMethods->xCheckReservedLock(realOf(file), out);
}
int recordedFileControl(sqlite3_file* file, int op, void* arg) {
    return realOf(file)->pMethods->xFileControl(realOf(file), op, arg);
}
int recordedSectorSize(sqlite3_file* file) { return realOf(file)->pMethods->xSectorSize(realOf(file)); }
int recordedDeviceCharacteristics(sqlite3_file* file) {
    return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file));
}
int recordedShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    return realOf(file)->pMethods->xShmMap(realOf(file), region, size, extend, out);
}
int recordedShmLock(sqlite3_file* file, int offset, int n, int flags) {
    return realOf(file)->pMethods->xShmLock(realOf(file), offset, n, flags);
}
void recordedShmBarrier(sqlite3_file* file) { realOf(file)->pMethods->xShmBarrier(realOf(file)); }
int recordedShmUnmap(sqlite3_file* file, int deleteFlag) {
    return realOf(file)->pMethods->xShmUnmap(realOf(file), deleteFlag);
}
int recordedFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    return realOf(file)->pMethods->xFetch(realOf(file), offset, amount, out);
}
int recordedUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* pointer) {
    return realOf(file)->pMethods->xUnfetch(realOf(file), offset, pointer);
}

// Version 3 tells SQLite that the shared-memory methods, which WAL needs, and the fetch methods
// are present. The entries are positional and must follow the order of sqlite3_io_methods.
const sqlite3_io_methods kRecordedMethods = {
    3,
    recordedClose,
    recordedRead,
    recordedWrite,
    recordedTruncate,
    recordedSync,
    recordedFileSize,
    recordedLock,
    recordedUnlock,
    recordedCheckReservedLock,
    recordedFileControl,
    recordedSectorSize,
    recordedDeviceCharacteristics,
    recordedShmMap,
    recordedShmLock,
    recordedShmBarrier,
    recordedShmUnmap,
    recordedFetch,
    recordedUnfetch,
};

PowerCutRecorder* recorderOf(sqlite3_vfs* vfs);

// Builds our file in SQLite's buffer, opens the system's file right behind it, and sets
// base.pMethods last. SQLite calls xClose only if that pointer is set, so it decides who cleans up
// after a failed open.
int recordingOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    // SQLite supplies szOsFile bytes of raw memory; the struct is constructed in place there.
    auto* recorded = new (file) RecordedFile{};
    recorded->base.pMethods = nullptr;
    recorded->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRecordedFileBytes);
    // Cleared first so that, after a failed open, a pointer that is set can only come from the
    // system's VFS.
    recorded->real->pMethods = nullptr;
    // SQLite passes a null name for temporary files; they count as outside the folder and are not
    // recorded.
    const QString relative = name ? recorderOf(vfs)->relative(QFile::decodeName(name)) : QString();
    if (!relative.isEmpty()) {
        recorded->recorder = recorderOf(vfs);
        recorded->name = relative;
    }
    const int rc = systemVfsOf(vfs)->xOpen(systemVfsOf(vfs), name, recorded->real, flags, outFlags);
    // Nothing was opened, so SQLite will not call xClose and the struct has to be destroyed here.
    if (rc != SQLITE_OK && !recorded->real->pMethods) {
        recorded->~RecordedFile();
        return rc;
    }
    // Even a failed open that left a file to close is closed through us.
    recorded->base.pMethods = &kRecordedMethods;
    return rc;
}
// A deletion is logged only once it has succeeded; rebuild then treats it as final at once,
// whatever syncFolder says.
int recordingDelete(sqlite3_vfs* vfs, const char* name, int syncFolder) {
    const int rc = systemVfsOf(vfs)->xDelete(systemVfsOf(vfs), name, syncFolder);
    if (rc == SQLITE_OK) {
        const QString relative = recorderOf(vfs)->relative(QFile::decodeName(name));
        if (!relative.isEmpty())
            recorderOf(vfs)->record(PowerCutRecorder::Event{PowerCutRecorder::Event::Delete, relative, 0, {}, 0, {}});
    }
    return rc;
}
int recordingAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    return systemVfsOf(vfs)->xAccess(systemVfsOf(vfs), name, flags, out);
}
int recordingFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return systemVfsOf(vfs)->xFullPathname(systemVfsOf(vfs), name, size, out);
}
void* recordingDlOpen(sqlite3_vfs* vfs, const char* name) { return systemVfsOf(vfs)->xDlOpen(systemVfsOf(vfs), name); }
void recordingDlError(sqlite3_vfs* vfs, int size, char* out) {
    systemVfsOf(vfs)->xDlError(systemVfsOf(vfs), size, out);
}
void (*recordingDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
    return systemVfsOf(vfs)->xDlSym(systemVfsOf(vfs), handle, symbol);
}
void recordingDlClose(sqlite3_vfs* vfs, void* handle) { systemVfsOf(vfs)->xDlClose(systemVfsOf(vfs), handle); }
int recordingRandomness(sqlite3_vfs* vfs, int size, char* out) {
    return systemVfsOf(vfs)->xRandomness(systemVfsOf(vfs), size, out);
}
int recordingSleep(sqlite3_vfs* vfs, int microseconds) {
    return systemVfsOf(vfs)->xSleep(systemVfsOf(vfs), microseconds);
}
int recordingCurrentTime(sqlite3_vfs* vfs, double* out) {
    return systemVfsOf(vfs)->xCurrentTime(systemVfsOf(vfs), out);
}
int recordingGetLastError(sqlite3_vfs* vfs, int size, char* out) {
    return systemVfsOf(vfs)->xGetLastError(systemVfsOf(vfs), size, out);
}
int recordingCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
    return systemVfsOf(vfs)->xCurrentTimeInt64(systemVfsOf(vfs), out);
}

// The recorder behind each recording VFS (one at a time in practice).
std::mutex powerCutRecordersMutex;
// The C callbacks receive only a sqlite3_vfs*, and this map leads them back to the recorder
// object.
std::map<sqlite3_vfs*, PowerCutRecorder*> powerCutRecorders;

PowerCutRecorder* recorderOf(sqlite3_vfs* vfs) {
    std::lock_guard lock(powerCutRecordersMutex);
    // at() throws for an unregistered VFS. That does not happen while SQLite can reach it, as the
    // entry is added before registration and removed after it ends.
    return powerCutRecorders.at(vfs);
}

// Replays one Write or Truncate on a file's bytes in memory; the other kinds must not be passed
// in.
void applyRecordedEvent(QByteArray& content, const PowerCutRecorder::Event& event) {
    if (event.kind == PowerCutRecorder::Event::Truncate) {
        content.resize(event.offset);
        return;
    }
    const qint64 end = event.offset + event.bytes.size();
    // A write past the end fills the gap with zeros, as a file system does: 2 bytes at offset 6 of
    // a 4-byte file give 8 bytes, with bytes 4 and 5 zero.
    if (content.size() < end) content.resize(end, '\0');
    std::copy(event.bytes.begin(), event.bytes.end(), content.begin() + event.offset);
}

}  // namespace

// The canonical path is stored because relative() compares by prefix, and a symbolic link in the
// given path would otherwise never match.
PowerCutRecorder::PowerCutRecorder(QString folder)
    : folder_(QDir(folder).canonicalPath()), vfs_(std::make_unique<sqlite3_vfs>()) {
    // canonicalPath() is empty for a folder that does not exist. Existing files are refused
    // because the log would not know their content.
    if (folder_.isEmpty() || !QDir(folder_).isEmpty())
        throw std::logic_error("the recorded folder must exist and be empty");
    // Looked up before ours becomes the default; afterwards this call would return our own VFS and
    // each call would forward to itself.
    sqlite3_vfs* system = sqlite3_vfs_find(nullptr);
    *vfs_ = sqlite3_vfs{};
    // Version 2 adds xCurrentTimeInt64; the system call hooks of version 3 are not offered.
    vfs_->iVersion = 2;
    // Room for our struct and the system's file behind it, in the single block SQLite allocates
    // per open file.
    vfs_->szOsFile = kRecordedFileBytes + system->szOsFile;
    vfs_->mxPathname = system->mxPathname;
    vfs_->zName = "kestrova-power-cut";
    vfs_->pAppData = system;
    vfs_->xOpen = recordingOpen;
    vfs_->xDelete = recordingDelete;
    vfs_->xAccess = recordingAccess;
    vfs_->xFullPathname = recordingFullPathname;
    vfs_->xDlOpen = recordingDlOpen;
    vfs_->xDlError = recordingDlError;
    vfs_->xDlSym = recordingDlSym;
    vfs_->xDlClose = recordingDlClose;
    vfs_->xRandomness = recordingRandomness;
    vfs_->xSleep = recordingSleep;
    vfs_->xCurrentTime = recordingCurrentTime;
    vfs_->xGetLastError = recordingGetLastError;
    vfs_->xCurrentTimeInt64 = recordingCurrentTimeInt64;
    {
        std::lock_guard lock(powerCutRecordersMutex);
        // Must come before the registration below, since an open may call recorderOf at once.
        powerCutRecorders[vfs_.get()] = this;
    }
    // The 1 makes it the default, so databases opened without a VFS name are recorded too.
    sqlite3_vfs_register(vfs_.get(), 1);
}

// Connections opened through this VFS keep a pointer to it, so they must be closed before the
// recorder is destroyed.
PowerCutRecorder::~PowerCutRecorder() {
    sqlite3_vfs_unregister(vfs_.get());
    std::lock_guard lock(powerCutRecordersMutex);
    powerCutRecorders.erase(vfs_.get());
}

QString PowerCutRecorder::relative(const QString& path) const {
    // The folder holding it exists (the file may not yet): its canonical name is compared.
    const QFileInfo info(path);
    // With the folder /tmp/r, "/tmp/r/auth/accounts.sqlite" gives "auth/accounts.sqlite". Only the
    // parent is resolved, so the file itself need not exist.
    const QString absolute = QFileInfo(info.absolutePath()).canonicalFilePath() + u'/' + info.fileName();
    // The added slash keeps a neighbour such as /tmp/r2 out. It also makes the folder itself give
    // an empty result, which is why syncFolder tests for that one separately.
    if (!absolute.startsWith(folder_ + u'/')) return {};
    return absolute.mid(folder_.size() + 1);
}

void PowerCutRecorder::record(Event event) {
    // The lock turns events from several threads into one sequence, whose order is what a cut
    // refers to.
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

qint64 PowerCutRecorder::events() const {
    std::lock_guard lock(mutex_);
    return qint64(events_.size());
}

platform::Expected<void> PowerCutRecorder::syncFile(int fd, const QString& path) {
    // The real sync comes first; if it fails, nothing is recorded and the caller gets the error.
    if (auto synced = FileSync::syncFile(fd, path); !synced) return synced;
    struct stat info {};
    if (::fstat(fd, &info) != 0) return platform::Error{u"unavailable"_s, u"Cannot stat %1"_s.arg(path)};
    QFile file(path);  // `fd` is open for writing only
    if (!file.open(QIODevice::ReadOnly)) return platform::Error{u"unavailable"_s, u"Cannot read back %1"_s.arg(path)};
    QByteArray bytes = file.readAll();
    // The inode ties these bytes to the file, so one that is renamed after its sync is still found
    // under its new name.
    record(Event{Event::ObjectSync, relative(path), 0, std::move(bytes), quint64(info.st_ino), {}});
    return {};
}

platform::Expected<void> PowerCutRecorder::syncFolder(const QString& folder) {
    if (auto synced = FileSync::syncFolder(folder); !synced) return synced;
    // The recorded folder itself is stored under an empty name.
    const bool top = QDir(folder).canonicalPath() == folder_;
    if (!top && relative(folder).isEmpty()) return {};  // not ours
    Event event{Event::FolderSync, top ? QString() : relative(folder), 0, {}, 0, {}};
    // A snapshot of all files present now, not just new ones: rebuild replaces the earlier list by
    // it, so a file removed since then drops out.
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        struct stat info {};
        // A file that vanished between the listing and this call is simply left out.
        if (::stat(QFile::encodeName(entry.absoluteFilePath()).constData(), &info) == 0)
            event.names[entry.fileName()] = quint64(info.st_ino);
    }
    record(std::move(event));
    return {};
}

void PowerCutRecorder::rebuild(qint64 cut, const QString& target, Unsynced unsynced, quint32 seed) const {
    // Held to the end because `pending` points into events_, and an append could move its
    // elements.
    std::lock_guard lock(mutex_);
    // Seeded, and drawn from in a fixed order, so equal arguments rebuild the same folder and a
    // failing cut can be repeated.
    std::mt19937 random(seed);
    struct DatabaseFile {
        QByteArray durable;
        std::vector<const Event*> pending;
    };
    std::map<QString, DatabaseFile> databases;
    std::map<quint64, QByteArray> objectBytes;              // inode → its last synced bytes
    std::map<QString, std::map<QString, quint64>> folders;  // folder → what its last sync named
    QSet<QString> databaseNames;                            // files SQLite wrote, whenever
    // Looks at all events, also those after the cut: a folder sync may list a database file before
    // its first write is logged, and it must not be taken for an object.
    for (const Event& event : events_)
        if (event.kind != Event::ObjectSync && event.kind != Event::FolderSync) databaseNames.insert(event.file);
    // Only the first `cut` events count; a larger number replays them all. For Write, Sync, Write
    // and a cut of 3, the first write is durable and the second still pending.
    for (qint64 i = 0; i < cut && i < qint64(events_.size()); ++i) {
        const Event& event = events_[size_t(i)];
        switch (event.kind) {
        case Event::Write:
        case Event::Truncate: databases[event.file].pending.push_back(&event); break;
        case Event::Sync: {
            DatabaseFile& file = databases[event.file];
            // A sync makes everything pending for this file durable, in the order it was written;
            // other files are untouched.
            for (const Event* pending : file.pending) applyRecordedEvent(file.durable, *pending);
            file.pending.clear();
            break;
        }
        // Drops synced and pending bytes alike; a later write to the same name starts from an
        // empty file.
        case Event::Delete: databases.erase(event.file); break;
        case Event::ObjectSync: objectBytes[event.inode] = event.bytes; break;
        case Event::FolderSync: folders[event.file] = event.names; break;
        }
    }
    const QDir into(target);
    for (auto& [name, file] : databases) {
        if (name.endsWith(u"-shm"_s)) continue;
        QByteArray content = file.durable;
        // Each pending write or truncation is kept or dropped by its own draw, so a later one may
        // survive an earlier one. The kept ones are still applied in order.
        if (unsynced == Unsynced::RandomPart)
            for (const Event* pending : file.pending)
                if (random() % 2) applyRecordedEvent(content, *pending);
        QDir().mkpath(QFileInfo(into.filePath(name)).absolutePath());
        QFile out(into.filePath(name));
        // A short write is an error too: a rebuilt file that lacks bytes would look like loss
        // caused by the cut.
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
            throw std::runtime_error("cannot write a rebuilt file");
    }
    // Objects come from the folder syncs alone: one that was synced itself but never named by a
    // folder sync before the cut does not appear.
    for (const auto& [folder, names] : folders) {
        QDir().mkpath(into.filePath(folder));
        for (const auto& [name, inode] : names) {
            // Database files were written by the loop above; opening them here again would empty
            // them.
            if (databaseNames.contains(folder.isEmpty() ? name : folder + u'/' + name) || name.endsWith(u"-shm"_s))
                continue;
            QFile out(QDir(into.filePath(folder)).filePath(name));
            // An inode without a synced content before the cut still gets its file, but an empty
            // one: the name lasted and the bytes did not.
            const auto bytes = objectBytes.find(inode);
            if (!out.open(QIODevice::WriteOnly) ||
                (bytes != objectBytes.end() && out.write(bytes->second) != bytes->second.size()))
                throw std::runtime_error("cannot write a rebuilt file");
        }
    }
}

}  // namespace testing_support
