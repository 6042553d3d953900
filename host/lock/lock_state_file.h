#pragma once

#include "platform/core/expected.h"

#include <QString>

// Remembers, across a restart of the program, that the App asked for the screens to be
// locked in this log-in session: a small file readable by its owner only (0600, in a
// folder of its own that is 0700). The file names the session it was written in, so a
// new log-in (or a new boot) does not start locked. Each data folder has its own file:
// a lock belongs to the family whose App asked for it, not to every copy of the program.
class LockStateFile {
public:
    // The largest file that is read; anything longer is not ours.
    static constexpr qint64 kMaximumSize = 4096;

    LockStateFile(QString path, QString sessionKey);

    // The file of `dataFolder` in the user's runtime folder, which the system empties when
    // the user logs out for good.
    static QString defaultPathFor(const QString& dataFolder);
    // The file of `dataFolder` in `folder`: named after the folder's canonical path (a
    // digest, so the name says nothing of it), so every spelling of one folder finds it.
    static QString pathFor(const QString& folder, const QString& dataFolder);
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
