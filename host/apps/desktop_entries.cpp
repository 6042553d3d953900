/*
 * Finds the installed applications by scanning folders for .desktop files and parsing them into
 * DesktopEntry values. applicationFolders builds the search list from the environment; read walks
 * such a list, turns each file's relative path into an id and passes the first file of each id to
 * readFile. readFile keeps shown applications and has desktopEntryCommand reduce the Exec line to
 * the program it starts. No state is kept between calls, so a repeated read looks at the disk
 * again.
 */
#include "host/apps/desktop_entries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// Desktop entries are a few KiB; anything far larger is not one.
constexpr qint64 kDesktopEntryMaxBytes = 256 * 1024;
// Menus nest a few folders deep at most; the bound also stops link loops.
constexpr int kDesktopEntryMaxDepth = 4;

// The program an Exec line starts: its first word, unquoted, past an "env VAR=…" prefix.
QString desktopEntryCommand(const QString& exec) {
    // Blanks split words unless quoted, and a backslash takes the next character literally. For
    // env A=1 "/opt/My App/run" %U the words are env, A=1, /opt/My App/run and %U; the first two
    // are skipped and /opt/My App/run is returned.
    QStringList words;
    QString word;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == u'"') {
            quoted = !quoted;
        } else if (c == u'\\' && i + 1 < exec.size()) {
            word += exec[++i];
        } else if (c.isSpace() && !quoted) {
            if (!word.isEmpty()) words.append(std::exchange(word, {}));
        } else {
            word += c;
        }
    }
    if (!word.isEmpty()) words.append(word);
    qsizetype first = 0;
    if (!words.isEmpty() && QFileInfo(words[0]).fileName() == u"env") {
        first = 1;
        while (first < words.size() && words[first].contains(u'=')) ++first;
    }
    return first < words.size() ? words[first] : QString();
}

}  // namespace

QStringList DesktopEntries::applicationFolders() {
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty()) dataHome = QDir::homePath() + u"/.local/share"_s;
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) dataDirs = u"/usr/local/share:/usr/share"_s;
    QStringList folders{dataHome + u"/applications"_s};
    // An empty part, as in "/a::/b", would otherwise add the folder /applications.
    for (const QString& dir : dataDirs.split(u':', Qt::SkipEmptyParts)) folders.append(dir + u"/applications"_s);
    return folders;
}

std::optional<DesktopEntry> DesktopEntries::readFile(const QString& path, const QString& id) {
    QFile file(path);
    if (file.size() > kDesktopEntryMaxBytes || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QString text = QString::fromUtf8(file.read(kDesktopEntryMaxBytes));

    DesktopEntry entry{id, path, {}, {}};
    QString type, exec, tryExec;
    bool inMainGroup = false, shown = true;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            // Only the main group describes the application; actions follow it.
            if (inMainGroup) break;
            inMainGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) continue;
        const QStringView key = line.first(equals).trimmed();
        // The split is at the first '=', so Exec=env A=1 app keeps A=1 in its value. Localised
        // keys such as Name[de] match no branch below, which leaves the plain Name in place.
        const QString value = line.sliced(equals + 1).trimmed().toString();
        if (key == u"Type")
            type = value;
        else if (key == u"Name")
            entry.name = value;
        else if (key == u"Exec")
            exec = value;
        else if (key == u"TryExec")
            tryExec = value;
        else if ((key == u"NoDisplay" || key == u"Hidden") && value == u"true")
            shown = false;
    }
    if (type != u"Application" || !shown || entry.name.isEmpty()) return std::nullopt;
    // TryExec is taken whole, without splitting into words; with neither key set, command and
    // program stay empty.
    entry.command = tryExec.isEmpty() ? desktopEntryCommand(exec) : tryExec;
    entry.program = QFileInfo(entry.command).fileName();
    return entry;
}

std::vector<DesktopEntry> DesktopEntries::read(const QStringList& applicationFolders) {
    std::vector<DesktopEntry> entries;
    QSet<QString> seen;
    for (const QString& folder : applicationFolders) {
        const QDir root(folder);
        if (!root.exists()) continue;
        QStringList paths;
        QDirIterator it(folder, {u"*.desktop"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The count is of separators below the root: a/b/c/d.desktop has three and is kept,
            // while a file one folder deeper has four and is dropped.
            if (root.relativeFilePath(path).count(u'/') < kDesktopEntryMaxDepth) paths.append(path);
        }
        paths.sort();  // the same listing order on every run
        for (const QString& path : paths) {
            const QString id = root.relativeFilePath(path).replace(u'/', u'-');
            // The first folder that has an id decides it, shown or not.
            if (seen.contains(id)) continue;
            // Marked before the file is read, so a file that readFile turns down still blocks the
            // same id in later folders.
            seen.insert(id);
            if (auto entry = readFile(path, id)) entries.push_back(std::move(*entry));
        }
    }
    return entries;
}
