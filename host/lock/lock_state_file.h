#pragma once

#include "platform/core/expected.h"

#include <QString>

// Remembers, across a restart of the program, that the App asked for the screens to be
// locked in this log-in session: a small file readable by its owner only (0600, in a
// folder of its own that is 0700). The file names the session it was written in, so a
// new log-in (or a new boot) does not start locked.
class LockStateFile {
public:
    // The largest file that is read; anything longer is not ours.
    static constexpr qint64 kMaximumSize = 4096;

    LockStateFile(QString path, QString sessionKey);

    // In the user's runtime folder, which the system empties when the user logs out for good.
    static QString defaultPath();
    // The boot and the log-in session the program runs in ("<boot id>/<session id>").
    static QString currentSessionKey();

    const QString& path() const { return path_; }
    // True when the file exists, is sound and was written for this session.
    bool lockedInThisSession() const;
    // Writes the file (locked) or removes it (unlocked).
    platform::Expected<void> setLocked(bool locked) const;

private:
    QString path_;
    QString sessionKey_;
};
