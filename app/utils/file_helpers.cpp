#include "app/utils/file_helpers.h"

#include "app/services/log_service.h"

#include <QFileDialog>
#include "platform/core/file_saving.h"
#include <QTimeZone>

using namespace Qt::StringLiterals;

std::optional<QString> chooseSaveFile(const QString& suggestedName) {
    const QString path = QFileDialog::getSaveFileName(nullptr, QString(), suggestedName);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

QString cleanFileName(const QString& name) {
    QString cleaned = name;
    for (QChar c : {u'<', u'>', u':', u'"', u'/', u'\\', u'|', u'?', u'*'}) cleaned.replace(c, u'-');
    return cleaned;
}

QCoro::Task<bool> saveJsonBytes(QByteArray bytes, QString fileName, SaveFileChooser chooser) {
    const auto path = chooser(cleanFileName(fileName));
    if (!path) co_return false;
    if (auto saved = platform::saveFile(*path, bytes); !saved) {
        LogService::instance().error(u"Can't save file: "_s + saved.error().message,
                                     platform::ValueMap{{u"methodName"_s, u"saveJsonBytes"}});
        co_return false;
    }
    co_return true;
}

QCoro::Task<std::optional<QString>> SystemTimezoneUtils::read() {
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (id.isEmpty()) {
        LogService::instance().warnN(u"Can't read system timezone: the system names no time zone"_s);
        co_return std::nullopt;
    }
    co_return QString::fromUtf8(id);
}
