#include "app/services/file_picker.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include <qcoro/qcorosignal.h>

using namespace Qt::StringLiterals;

PlatformFile PlatformFile::fromPath(const QString& path) {
    const QFileInfo info(path);
    return {path, info.fileName(), info.suffix()};
}

QCoro::Task<platform::Expected<std::vector<PlatformFile>>> NativeFilePicker::pickFiles(QStringList extensions) {
    QStringList patterns;
    for (const QString& extension : extensions) patterns.append(u"*."_s + extension);
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(patterns.join(u' '));
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    std::vector<PlatformFile> chosen;
    if (!dialog) co_return chosen;
    if (result == QDialog::Accepted)
        for (const QString& path : dialog->selectedFiles()) chosen.push_back(PlatformFile::fromPath(path));
    dialog->deleteLater();
    co_return chosen;
}
