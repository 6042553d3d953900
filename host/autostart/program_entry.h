#pragma once

#include "platform/core/expected.h"

#include <QString>

#include <optional>

// The program's own desktop entry, kestrova.desktop in the user's applications folder:
// the notification service finds the program's name and icon through it (the
// notifications name it in their "desktop-entry" hint). It is kept out of menus
// (NoDisplay), so it neither adds a launcher nor makes the program one of the user's
// listed applications.
class ProgramEntry {
public:
    // The entry's id, as the notifications name it.
    static constexpr QLatin1StringView kEntryId{"kestrova"};

    // `applicationsFolder` is usually defaultFolder(); the paths are absolute.
    ProgramEntry(QString applicationsFolder, QString programPath, std::optional<QString> dataFolder = std::nullopt);

    // $XDG_DATA_HOME/applications.
    static QString defaultFolder();

    // Writes the entry, owner-only, unless it already reads exactly so.
    platform::Expected<void> write() const;
    QString entryPath() const;
    QByteArray entryText() const;

private:
    QString folder_;
    QString programPath_;
    std::optional<QString> dataFolder_;
};
