#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// Where an exported file goes: the user places it, then the bytes are written.
// Tests replace it; the program uses the native save dialog.
class CsvFileSaver {
public:
    virtual ~CsvFileSaver() = default;
    // `done` gets an error text when writing failed; nothing when saved or cancelled. It
    // is never called once `parent` is destroyed.
    virtual void save(QWidget* parent, const QString& proposedName, const QByteArray& bytes,
                      std::function<void(std::optional<QString> error)> done) = 0;
};

// The system's save dialog, opened window-modal with open(), and a QSaveFile that
// replaces the chosen file only once every byte is written.
class NativeCsvFileSaver : public CsvFileSaver {
public:
    void save(QWidget* parent, const QString& proposedName, const QByteArray& bytes,
              std::function<void(std::optional<QString> error)> done) override;
    // Writes `bytes` to `path` as a whole, readable by its owner only.
    static std::optional<QString> writeFile(const QString& path, const QByteArray& bytes);
};
