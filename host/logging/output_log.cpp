#include "host/logging/output_log.h"

#include "platform/core/error_codes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

bool outputLogWriteAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

int outputLogOpen(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    // A file left by an older copy with wider rights is narrowed.
    if (fd >= 0) ::fchmod(fd, 0600);
    return fd;
}

}  // namespace

OutputLog::OutputLog(QString path, qint64 maximumBytes) : path_(std::move(path)), maximumBytes_(maximumBytes) {}

OutputLog::~OutputLog() { stop(); }

QString OutputLog::defaultPath() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(state)) state = QDir::homePath() + u"/.local/state"_s;
    return state + u"/kestrova/kestrova.log"_s;
}

platform::Expected<void> OutputLog::start() {
    if (file_ >= 0) return {};
    const QString folder = QFileInfo(path_).path();
    if (!QDir().mkpath(folder))
        return platform::Error{platform::errc::kUnavailable, u"Cannot create the log folder %1."_s.arg(folder)};
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    file_ = outputLogOpen(path_);
    folder_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (file_ < 0) return platform::Error{platform::errc::kUnavailable, u"Cannot open the log file %1."_s.arg(path_)};

    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1}, stopPipe[2] = {-1, -1};
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0 || ::pipe2(stopPipe, O_CLOEXEC) != 0) {
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], stopPipe[0], stopPipe[1]})
            if (fd >= 0) ::close(fd);
        ::close(std::exchange(file_, -1));
        if (folder_ >= 0) ::close(std::exchange(folder_, -1));
        return platform::Error{platform::errc::kUnavailable, u"Cannot copy the output to the log file."_s};
    }
    stopRead_ = stopPipe[0];
    stopWrite_ = stopPipe[1];
    std::fflush(stdout);
    std::fflush(stderr);
    originalOut_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    originalErr_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    readOut_ = outPipe[0];
    readErr_ = errPipe[0];
    // Lines reach the file as they are written, as they would reach a terminal.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    copier_ = std::thread([this] { copyLoop(); });
    return {};
}

void OutputLog::stop() {
    if (file_ < 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    // The streams take back their own files. A child process may still hold a pipe's
    // write end, so the copier is told to end rather than waiting for the pipes to close.
    ::dup2(originalOut_, STDOUT_FILENO);
    ::dup2(originalErr_, STDERR_FILENO);
    const char stopByte = 0;
    outputLogWriteAll(stopWrite_, &stopByte, 1);
    if (copier_.joinable()) copier_.join();
    for (int* fd : {&originalOut_, &originalErr_, &readOut_, &readErr_, &stopRead_, &stopWrite_, &file_, &folder_})
        if (*fd >= 0) ::close(std::exchange(*fd, -1));
}

void OutputLog::copyLoop() {
    pollfd watched[3] = {{readOut_, POLLIN, 0}, {readErr_, POLLIN, 0}, {stopRead_, POLLIN, 0}};
    const int originals[2] = {originalOut_, originalErr_};
    bool stopping = false;
    char buffer[4096];
    for (;;) {
        // Once told to stop, only what is already written is copied.
        const int ready = ::poll(watched, 3, stopping ? 0 : -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        if (watched[2].revents != 0) {
            stopping = true;
            watched[2].fd = -1;
        }
        bool copied = false;
        for (int i = 0; i < 2; ++i) {
            if (watched[i].fd < 0 || watched[i].revents == 0) continue;
            const ssize_t count = ::read(watched[i].fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) {
                watched[i].fd = -1;
                continue;
            }
            copied = true;
            outputLogWriteAll(originals[i], buffer, size_t(count));
            append(buffer, size_t(count));
        }
        if (watched[0].fd < 0 && watched[1].fd < 0) return;
        if (stopping && !copied) return;
    }
}

void OutputLog::append(const char* bytes, size_t size) {
    if (file_ < 0) return;
    // Another copy of the program (a start at log-in that ends quietly, a copy on another
    // data folder) may write and rotate the same file. The folder is locked while a copy
    // follows the file by its name, checks its size, rotates it and writes, so two copies
    // never both find room for their lines or rotate the same full file twice.
    if (folder_ >= 0) ::flock(folder_, LOCK_EX);
    followNamedFile();
    struct stat info {};
    const qint64 fileSize = ::fstat(file_, &info) == 0 ? qint64(info.st_size) : 0;
    if (fileSize > 0 && fileSize + qint64(size) > maximumBytes_) rotate();
    // A single write larger than the bound keeps only its end.
    if (qint64(size) > maximumBytes_) {
        bytes += size - size_t(maximumBytes_);
        size = size_t(maximumBytes_);
    }
    outputLogWriteAll(file_, bytes, size);
    if (folder_ >= 0) ::flock(folder_, LOCK_UN);
}

void OutputLog::followNamedFile() {
    struct stat named {
    }, open{};
    if (::stat(QFile::encodeName(path_).constData(), &named) != 0 || ::fstat(file_, &open) != 0) return;
    if (named.st_ino == open.st_ino && named.st_dev == open.st_dev) return;
    if (const int reopened = outputLogOpen(path_); reopened >= 0) ::close(std::exchange(file_, reopened));
}

void OutputLog::rotate() {
    // The file becomes the one older file; the new one starts empty.
    const QString older = path_ + u".1"_s;
    const int reopened = ::rename(QFile::encodeName(path_).constData(), QFile::encodeName(older).constData()) == 0
                             ? outputLogOpen(path_)
                             : -1;
    if (reopened >= 0)
        ::close(std::exchange(file_, reopened));
    else
        // Without an older file the bound still holds: the file starts again.
        (void)::ftruncate(file_, 0);
}
