#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// An application as its XDG desktop entry describes it.
struct DesktopEntry {
    QString id;       // the desktop-file id: the path below applications/, "/" turned into "-"
    QString path;     // the file it was read from
    QString name;     // the Name a person sees in menus
    QString program;  // the file name of the program that Exec (or TryExec) starts
    QString command;  // that program as the entry names it: a path, or a name looked up on PATH
};

// The installed applications: the desktop entries of type Application that menus show,
// from the XDG data folders in their order of precedence (an id found first hides the
// same id in later folders).
class DesktopEntries {
public:
    // $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS/applications, with the
    // defaults the XDG base-directory rules give.
    static QStringList applicationFolders();

    static std::vector<DesktopEntry> read(const QStringList& applicationFolders);

    // One entry file; nothing when it is no shown application or cannot be read.
    static std::optional<DesktopEntry> readFile(const QString& path, const QString& id);
};
