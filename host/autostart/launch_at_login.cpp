/*
 * Writes and maintains the autostart entry that starts the program at login, and reads such an
 * entry back. enable checks the paths, then either saves the text from entryText or edits the Exec
 * line of the file in place. The command is built by programCommand through quotedExec, and
 * execValue adds the automatic-start option. execArguments undoes that quoting, which lets
 * entryDataFolder recover the data folder from the entry, so the two directions must stay in step.
 * No entry text is cached; the file is looked at afresh on each call.
 */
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
    // Lines before the first header, or in another group such as an action's, are passed over, and
    // the first match wins if a key is repeated.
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
    // This loop must run before the doubling, which has to cover the backslashes added here. The
    // path /a$b becomes /a\$b in the loop and /a\\$b after the doubling; a backslash in the path
    // itself ends up as four.
    for (const QChar c : programPath) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    quoted.replace(u'\\', u"\\\\"_s);
    quoted.replace(u'%', u"%%"_s);
    return u'"' + quoted + u'"';
}

bool LaunchAtLogin::isPlainArgument(const QString& argument) {
    // A line break would end the Exec line and let the rest of the path be read as another line of
    // the entry.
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
    // A single arg call substitutes once, so the %% that quotedExec writes comes through
    // unchanged. lastKeys is appended afterwards, so a % in it is not taken for a place marker.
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

std::optional<QStringList> LaunchAtLogin::execArguments(const QString& value) {
    // The file format's escapes first (quotedExec doubles every backslash), then the
    // command line's quoting, then the field codes' `%%`.
    QString command;
    // For "/a\\$b" this pass yields "/a\$b" and the next one /a$b. An unknown escape gives the
    // character after the backslash, and a lone backslash at the end is kept.
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            command += value[i];
            continue;
        }
        const QChar next = value[++i];
        command += next == u's'   ? QChar(u' ')
                   : next == u'n' ? QChar(u'\n')
                   : next == u't' ? QChar(u'\t')
                   : next == u'r' ? QChar(u'\r')
                                  : next;
    }
    QStringList arguments;
    QString current;
    bool inArgument = false, quoted = false;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < command.size()) {
                current += command[++i];
            } else {
                current += c;
            }
        } else if (c == u'"') {
            // The quote itself starts an argument, so "" counts as an empty one, while a run of
            // blanks adds none.
            quoted = inArgument = true;
        } else if (c == u' ' || c == u'\t') {
            if (inArgument) arguments << current.replace(u"%%"_s, u"%"_s);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (quoted) return std::nullopt;
    // The last argument has no blank after it to close it in the loop.
    if (inArgument) arguments << current.replace(u"%%"_s, u"%"_s);
    return arguments;
}

std::optional<QString> LaunchAtLogin::entryDataFolder(const QString& defaultDataFolder) const {
    QFile entry(entryPath());
    if (!entry.exists() || entry.size() > kLaunchAtLoginLargestEntry || !entry.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<QString> exec = launchEntryValue(QString::fromUtf8(entry.readAll()).split(u'\n'), u"Exec");
    if (!exec) return std::nullopt;
    const std::optional<QStringList> arguments = execArguments(*exec);
    if (!arguments || arguments->isEmpty()) return std::nullopt;
    for (qsizetype i = 1; i < arguments->size(); ++i) {
        const QString& argument = arguments->at(i);
        // Both spellings are accepted, --data-dir /d and --data-dir=/d; 11 is the length of
        // "--data-dir=". The bare option as the last word has no value and falls through to the
        // default.
        if (argument == u"--data-dir" && i + 1 < arguments->size()) return arguments->at(i + 1);
        if (argument.startsWith(u"--data-dir="_s)) return argument.mid(11);
    }
    return defaultDataFolder;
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
            // The first Exec of the main group takes the new command and later ones become blank
            // lines, so one command remains; Exec lines in other groups are untouched.
            lines[i] = replaced ? QString() : exec;
            replaced = true;
        }
    }
    // Without a main group there is no place for the command, so the whole file is replaced by a
    // new entry.
    if (mainHeader < 0) return platform::saveFile(entryPath(), entryText(), platform::FileAccess::OwnerOnly);
    // Directly below the header the line is sure to fall in the main group; appended at the end it
    // could land in an action's group.
    if (!replaced) lines.insert(mainHeader + 1, exec);
    const QString after = lines.join(u'\n');
    // An entry that is already current is not written again.
    if (after == before) return {};
    return platform::saveFile(entryPath(), after.toUtf8(), platform::FileAccess::OwnerOnly);
}
