#pragma once

#include "platform/core/expected.h"

#include <QString>
#include <QStringList>

#include <optional>

// Launch at login: an XDG autostart entry for the program in the user's autostart
// folder. Its command line is the program's own path, the data folder it was started
// with and kAutomaticStartOption, each quoted as one argument, so nothing else the program
// is told can end up in what the session runs at login.
class LaunchAtLogin {
public:
    static constexpr QLatin1StringView kEntryFileName{"kestrova.desktop"};

    // `autostartFolder` is usually defaultFolder(); `programPath` the program's absolute
    // path; `dataFolder` the absolute data folder it was told to use, if any.
    LaunchAtLogin(QString autostartFolder, QString programPath, std::optional<QString> dataFolder = std::nullopt);

    // The user's autostart folder ($XDG_CONFIG_HOME/autostart).
    static QString defaultFolder();

    // Writes the entry (owner-only) when there is none. An entry in place keeps the
    // user's own keys and only has its command line brought up to date; one the user
    // turned off (Hidden=true) is left as it is.
    platform::Expected<void> enable() const;
    QString entryPath() const;
    // The data folder the entry in place starts the program on (`defaultDataFolder` when
    // its command names none); nothing when there is no entry, it cannot be read or it
    // has no command line.
    std::optional<QString> entryDataFolder(const QString& defaultDataFolder) const;
    // The arguments of an Exec value as the session splits them; nothing when its quoting
    // is broken.
    static std::optional<QStringList> execArguments(const QString& value);
    // The text of a new entry.
    QByteArray entryText() const;
    // The Exec value: the program and its arguments, quoted.
    QString execValue() const;

    // A path or argument quoted for an entry's Exec key.
    static QString quotedExec(const QString& programPath);
    // False for what cannot be one argument of an entry's command line.
    static bool isPlainArgument(const QString& argument);
    // The program started on `dataFolder`, if any, as the start of an Exec value; both
    // must be plain arguments (plainCommand).
    static QString programCommand(const QString& programPath, const std::optional<QString>& dataFolder);
    static bool plainCommand(const QString& programPath, const std::optional<QString>& dataFolder);
    // The text of a program entry running `exec`, with `lastKeys` (whole lines) after the
    // keys every entry of the program has.
    static QByteArray programEntryText(const QString& exec, QStringView lastKeys);

private:
    QString folder_;
    QString programPath_;
    std::optional<QString> dataFolder_;
};
