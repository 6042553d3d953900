#pragma once

#include "platform/core/expected.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// Asks where to save a file; gives the chosen path, or none when the user cancelled.
using SaveFileChooser = std::function<std::optional<QString>(const QString& suggestedName)>;

// The platform's save-file dialog.
std::optional<QString> chooseSaveFile(const QString& suggestedName);

// Asks which file to open, offering those the filter names ("JSON (*.json)"); gives
// the chosen path, or none when the user cancelled.
using OpenFileChooser = std::function<std::optional<QString>(const QString& nameFilter)>;

// The platform's open-file dialog.
std::optional<QString> chooseOpenFile(const QString& nameFilter);

// The name with every character that file systems refuse (< > : " / \ | ? *)
// replaced by "-".
QString cleanFileName(const QString& name);

// Saves bytes the application produced (a backup) to a file the user chooses: true
// when a file was written, false when the user cancelled, an error ("Can't save
// file: …") for the caller to log when it could not be written.
// The file is readable by its owner only.
QCoro::Task<platform::Expected<bool>> saveJsonBytes(QByteArray bytes, QString fileName,
                                                    SaveFileChooser chooser = chooseSaveFile);

class SystemTimezoneUtils {
public:
    // The operating system's time-zone name (Europe/Berlin …), or an error for the
    // caller to log when it cannot be read.
    static QCoro::Task<platform::Expected<QString>> read();
};
