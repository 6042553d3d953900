#pragma once

#include "platform/core/expected.h"

#include <QString>

// Launch at login: an XDG autostart entry for the program in the user's autostart
// folder. Its command line is fixed, the program's own path and kAutomaticStartOption,
// so nothing the program is told can end up in what the session runs at login.
class LaunchAtLogin {
public:
    static constexpr QLatin1StringView kEntryFileName{"kestrova.desktop"};

    // `autostartFolder` is usually defaultFolder(); `programPath` the program's absolute path.
    LaunchAtLogin(QString autostartFolder, QString programPath);

    // The user's autostart folder ($XDG_CONFIG_HOME/autostart).
    static QString defaultFolder();

    // Writes the entry (owner-only) unless it already reads exactly so.
    platform::Expected<void> enable() const;
    QString entryPath() const;
    // The entry's text.
    QByteArray entryText() const;

    // The program path quoted for an entry's Exec key.
    static QString quotedExec(const QString& programPath);

private:
    QString folder_;
    QString programPath_;
};
