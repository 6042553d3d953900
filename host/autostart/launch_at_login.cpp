#include "host/autostart/launch_at_login.h"

#include "host/automatic_start.h"

#include "platform/core/error_codes.h"
#include "platform/core/file_saving.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// An entry larger than this is no entry of ours: it is left alone rather than read whole.
constexpr qint64 kLaunchAtLoginLargestEntry = 64 * 1024;

// The value of `key` in the main group of an entry's lines, if it is set there.
std::optional<QString> launchEntryValue(const QStringList& lines, QStringView key) {
    bool inMain = false;
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'[')) {
            inMain = trimmed == u"[Desktop Entry]";
            continue;
        }
        if (!inMain) continue;
        const qsizetype equals = trimmed.indexOf(u'=');
        if (equals > 0 && QStringView(trimmed).left(equals).trimmed() == key) return trimmed.mid(equals + 1).trimmed();
    }
    return std::nullopt;
}

}  // namespace

LaunchAtLogin::LaunchAtLogin(QString autostartFolder, QString programPath, std::optional<QString> dataFolder)
    : folder_(std::move(autostartFolder)), programPath_(std::move(programPath)), dataFolder_(std::move(dataFolder)) {}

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

bool LaunchAtLogin::isPlainArgument(const QString& argument) {
    return QDir::isAbsolutePath(argument) && !argument.contains(u'\n') && !argument.contains(u'\r');
}

bool LaunchAtLogin::plainCommand(const QString& programPath, const std::optional<QString>& dataFolder) {
    return isPlainArgument(programPath) && (!dataFolder || isPlainArgument(*dataFolder));
}

QString LaunchAtLogin::programCommand(const QString& programPath, const std::optional<QString>& dataFolder) {
    QString exec = quotedExec(programPath);
    if (dataFolder) exec += u" --data-dir "_s + quotedExec(*dataFolder);
    return exec;
}

QByteArray LaunchAtLogin::programEntryText(const QString& exec, QStringView lastKeys) {
    QString text =
        u"[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Kestrova\n"
        "Comment=Family screen time\n"
        "Exec=%1\n"
        "Terminal=false\n"_s.arg(exec);
    text += lastKeys;
    return text.toUtf8();
}

QString LaunchAtLogin::execValue() const {
    return programCommand(programPath_, dataFolder_) + u' ' + QString(kAutomaticStartOption);
}

QByteArray LaunchAtLogin::entryText() const {
    return programEntryText(execValue(), u"X-GNOME-Autostart-enabled=true\n");
}

platform::Expected<void> LaunchAtLogin::enable() const {
    if (!plainCommand(programPath_, dataFolder_))
        return platform::Error{platform::errc::kInvalidArgument,
                               u"Launch at login needs the program's and the data folder's absolute paths, each on "
                               u"one line."_s};
    if (!QDir().mkpath(folder_))
        return platform::Error{platform::errc::kUnavailable, u"Cannot create the autostart folder %1."_s.arg(folder_)};

    QFile existing(entryPath());
    if (!existing.exists()) return platform::saveFile(entryPath(), entryText(), platform::FileAccess::OwnerOnly);
    if (existing.size() > kLaunchAtLoginLargestEntry || !existing.open(QIODevice::ReadOnly))
        return platform::Error{platform::errc::kUnavailable,
                               u"The autostart entry %1 cannot be read; it was left as it is."_s.arg(entryPath())};
    const QString before = QString::fromUtf8(existing.readAll());
    existing.close();
    QStringList lines = before.split(u'\n');
    // The user turned it off: the session runs nothing of it, and that is the user's word.
    if (launchEntryValue(lines, u"Hidden") == u"true") return {};

    // Only the command line is ours to keep current; every other line stays as the user left it.
    const QString exec = u"Exec="_s + execValue();
    bool inMain = false, replaced = false;
    qsizetype mainHeader = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        if (trimmed.startsWith(u'[')) {
            inMain = trimmed == u"[Desktop Entry]";
            if (inMain && mainHeader < 0) mainHeader = i;
            continue;
        }
        const qsizetype equals = trimmed.indexOf(u'=');
        if (inMain && equals > 0 && QStringView(trimmed).left(equals).trimmed() == u"Exec") {
            lines[i] = replaced ? QString() : exec;
            replaced = true;
        }
    }
    if (mainHeader < 0) return platform::saveFile(entryPath(), entryText(), platform::FileAccess::OwnerOnly);
    if (!replaced) lines.insert(mainHeader + 1, exec);
    const QString after = lines.join(u'\n');
    if (after == before) return {};
    return platform::saveFile(entryPath(), after.toUtf8(), platform::FileAccess::OwnerOnly);
}
