#pragma once

#include "platform/core/expected.h"

#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

// A file the user chose: its path, its name and its extension as the picker reports it
// (without the dot, as written).
struct PlatformFile {
    QString path;
    QString name;
    QString extension;

    static PlatformFile fromPath(const QString& path);
};

// Lets the user choose files. The program's own opens the desktop's file dialog; tests
// put their own in its place.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    // The chosen files (empty when the user cancelled) among those with one of
    // `extensions` (without dots).
    virtual QCoro::Task<platform::Expected<std::vector<PlatformFile>>> pickFiles(QStringList extensions) = 0;
};

// The desktop's native file dialog, opened window-modal with open() over the active
// window: no nested event loop.
class NativeFilePicker final : public FilePicker {
public:
    QCoro::Task<platform::Expected<std::vector<PlatformFile>>> pickFiles(QStringList extensions) override;
};
