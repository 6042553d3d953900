/*
 * Shows a file dialog and suspends the coroutine until the user answers or the dialog is
 * destroyed. Both endings feed one shared callback that fires once, after which the selection is
 * read and the dialog released.
 */
#include "app/services/file_picker.h"

#include "platform/core/callback_awaiter.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include <memory>

using namespace Qt::StringLiterals;

PlatformFile PlatformFile::fromPath(const QString& path) {
    const QFileInfo info(path);
    // The suffix is what follows the last dot: "a.tar.gz" gives "gz".
    return {path, info.fileName(), info.suffix()};
}

QCoro::Task<platform::Expected<std::vector<PlatformFile>>> NativeFilePicker::pickFiles(QStringList extensions) {
    QStringList patterns;
    // "png" and "jpg" become the single filter "*.png *.jpg".
    for (const QString& extension : extensions) patterns.append(u"*."_s + extension);
    // The parent window may delete the dialog during the wait; the QPointer then turns null, which
    // is checked after the await.
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(patterns.join(u' '));
    dialog->open();
    // Answered once: when the user closes the dialog, or when its window takes it down.
    auto closing = platform::awaitCallback<int>([raw = dialog.data()](std::function<void(int)> done) {
        auto once = std::make_shared<std::function<void(int)>>(std::move(done));
        const auto answer = [once](int result) {
            if (!*once) return;
            // The callback is taken out and the slot cleared before the call, so a second signal,
            // even one raised during the call, finds nothing to run.
            auto callback = std::move(*once);
            *once = nullptr;
            callback(result);
        };
        QObject::connect(raw, &QFileDialog::finished, raw, answer);
        QObject::connect(raw, &QObject::destroyed, [answer] { answer(QDialog::Rejected); });
    });
    const int result = co_await std::move(closing);
    std::vector<PlatformFile> chosen;
    if (!dialog) co_return chosen;
    if (result == QDialog::Accepted)
        for (const QString& path : dialog->selectedFiles()) chosen.push_back(PlatformFile::fromPath(path));
    // Deletion is left to the event loop because this code may be running inside the dialog's own
    // finished signal. The later destroyed signal finds the callback already spent.
    dialog->deleteLater();
    co_return chosen;
}
