/*
 * Asks for a path without blocking, then writes the bytes through a temporary file that replaces
 * the target on commit.
 */
#include "app/widget/table/csv_file_saver.h"

#include <QFileDialog>
#include <QSaveFile>

using namespace Qt::StringLiterals;

void NativeCsvFileSaver::save(QWidget* parent, const QString& proposedName, const QByteArray& bytes,
                              std::function<void(std::optional<QString> error)> done) {
    auto* dialog = new QFileDialog(parent, QString(), proposedName, u"CSV (*.csv)"_s);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // save() returns before the user chooses, so the lambda holds its own copies. With the dialog
    // as context, destroying it also drops the connection.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [bytes, done](const QString& path) { done(writeFile(path, bytes)); });
    QObject::connect(dialog, &QFileDialog::rejected, dialog, [done] { done(std::nullopt); });
    dialog->open();
}

std::optional<QString> NativeCsvFileSaver::writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        // After this the temporary file is discarded and a file already at the path stays as it
        // was.
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}
