/*
 * Wraps the Qt file dialogs, writes exported bytes to a chosen file and reads the system time
 * zone. Saving runs in order: clean the suggested name, ask for a path, then write, and a
 * cancelled dialog ends it before anything is written.
 */
#include "app/utils/file_helpers.h"

#include "platform/core/file_saving.h"

#include <QFileDialog>
#include <QTimeZone>

using namespace Qt::StringLiterals;

std::optional<QString> chooseSaveFile(const QString& suggestedName) {
    const QString path = QFileDialog::getSaveFileName(nullptr, QString(), suggestedName);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> chooseOpenFile(const QString& nameFilter) {
    const QString path = QFileDialog::getOpenFileName(nullptr, QString(), QString(), nameFilter);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

QString cleanFileName(const QString& name) {
    QString cleaned = name;
    for (QChar c : {u'<', u'>', u':', u'"', u'/', u'\\', u'|', u'?', u'*'}) cleaned.replace(c, u'-');
    return cleaned;
}

QCoro::Task<platform::Expected<bool>> saveJsonBytes(QByteArray bytes, QString fileName, SaveFileChooser chooser) {
    // Only the suggestion is cleaned, so "a/b:c" is offered as "a-b-c"; the path that comes back
    // is used unchanged, since its separators are real.
    const auto path = chooser(cleanFileName(fileName));
    if (!path) co_return false;
    if (auto saved = platform::saveFile(*path, bytes, platform::FileAccess::OwnerOnly); !saved)
        co_return platform::Error{saved.error().code, u"Can't save file: "_s + saved.error().message};
    co_return true;
}

QCoro::Task<platform::Expected<QString>> SystemTimezoneUtils::read() {
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (id.isEmpty())
        co_return platform::Error{u"unknown-time-zone"_s, u"Can't read system timezone: the system names no time zone"_s};
    co_return QString::fromUtf8(id);
}
