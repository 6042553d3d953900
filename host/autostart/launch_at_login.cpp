#include "host/autostart/launch_at_login.h"

#include "host/automatic_start.h"

#include "platform/core/error_codes.h"
#include "platform/core/file_saving.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

LaunchAtLogin::LaunchAtLogin(QString autostartFolder, QString programPath)
    : folder_(std::move(autostartFolder)), programPath_(std::move(programPath)) {}

QString LaunchAtLogin::defaultFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(u"autostart"_s);
}

QString LaunchAtLogin::entryPath() const { return QDir(folder_).filePath(kEntryFileName); }

QString LaunchAtLogin::quotedExec(const QString& programPath) {
    // The desktop-entry rules: inside double quotes, `"`, `` ` ``, `$` and `\` take a
    // backslash; the file format then doubles every backslash once more, and a `%`
    // (a field code) is written `%%`.
    QString quoted;
    for (const QChar c : programPath) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    quoted.replace(u'\\', u"\\\\"_s);
    quoted.replace(u'%', u"%%"_s);
    return u'"' + quoted + u'"';
}

QByteArray LaunchAtLogin::entryText() const {
    QString text =
        u"[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Kestrova\n"
        "Comment=Family screen time\n"
        "Exec=%1 %2\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n"_s.arg(quotedExec(programPath_), QString(kAutomaticStartOption));
    return text.toUtf8();
}

platform::Expected<void> LaunchAtLogin::enable() const {
    if (!QDir::isAbsolutePath(programPath_) || programPath_.contains(u'\n') || programPath_.contains(u'\r'))
        return platform::Error{platform::errc::kInvalidArgument,
                               u"Launch at login needs the program's absolute path on one line."_s};
    if (!QDir().mkpath(folder_))
        return platform::Error{platform::errc::kUnavailable, u"Cannot create the autostart folder %1."_s.arg(folder_)};
    const QByteArray text = entryText();
    QFile existing(entryPath());
    if (existing.open(QIODevice::ReadOnly) && existing.size() == text.size() && existing.readAll() == text) return {};
    existing.close();
    return platform::saveFile(entryPath(), text, platform::FileAccess::OwnerOnly);
}
