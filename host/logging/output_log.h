#pragma once

#include "platform/core/expected.h"

#include <QString>

#include <thread>

// Keeps what the program writes to standard output and standard error in a log file as
// well, for a user who started it from a menu and has no terminal: both streams still go
// where they went, and each line is also appended to the file. The file is readable by
// its owner only; once it would grow past its bound it becomes the one older file
// (`<name>.1`, replacing the previous one), so the two never take more than twice the bound.
// Several copies of the program may share the file: each follows it by its name, and the
// one that finds it full rotates it.
class OutputLog {
public:
    static constexpr qint64 kDefaultMaximumBytes = 1024 * 1024;

    explicit OutputLog(QString path, qint64 maximumBytes = kDefaultMaximumBytes);
    ~OutputLog();
    OutputLog(const OutputLog&) = delete;
    OutputLog& operator=(const OutputLog&) = delete;

    // $XDG_STATE_HOME/kestrova/kestrova.log (~/.local/state/kestrova/kestrova.log).
    static QString defaultPath();

    // Starts copying both streams into the file. Fails, leaving the streams as they were,
    // when the file cannot be opened.
    platform::Expected<void> start();
    // Puts the streams back and writes what is still on its way. Also done on destruction.
    void stop();

    const QString& path() const { return path_; }

private:
    void copyLoop();
    void append(const char* bytes, size_t size);
    void followNamedFile();
    void rotate();

    QString path_;
    qint64 maximumBytes_;
    int file_ = -1;
    // The file's folder, locked while a copy checks the file's size and writes.
    int folder_ = -1;
    // The original streams, and the read ends of the pipes that took their places.
    int originalOut_ = -1, originalErr_ = -1;
    int readOut_ = -1, readErr_ = -1;
    // Tells the copier to end.
    int stopRead_ = -1, stopWrite_ = -1;
    std::thread copier_;
};
