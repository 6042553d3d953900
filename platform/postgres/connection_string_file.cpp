/*
 * Reads a one-line secret from a file, refusing it on the file's type, permissions and size before
 * opening it, and on its content afterwards. Errors carry the path and the reason, not the text
 * that was read.
 */
#include "platform/postgres/connection_string_file.h"

#include "platform/core/error_codes.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace platform::postgres {

namespace {
constexpr qint64 kConnectionStringFileLimit = 4096;
}

Expected<QString> readConnectionStringFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return Error{QString(errc::kInvalidArgument), u"The connection string file %1 does not exist."_s.arg(path)};
    // One of these bits is enough to refuse: mode 600 passes, 640 and 601 do not.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (info.permissions() & others)
        return Error{QString(errc::kPermissionDenied),
                     u"The connection string file %1 may be read by others than its owner: "
                     u"make it readable by its owner only (chmod 600)."_s.arg(path)};
    if (info.size() > kConnectionStringFileLimit)
        return Error{QString(errc::kInvalidArgument), u"The connection string file %1 is too large."_s.arg(path)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error{QString(errc::kInvalidArgument),
                     u"The connection string file %1 cannot be read: %2"_s.arg(path, file.errorString())};
    // The read is bounded by itself, in case the file grew after its size was checked. Trimming
    // lets a final newline through, as editors leave one.
    const QString text = QString::fromUtf8(file.read(kConnectionStringFileLimit + 1)).trimmed();
    if (text.isEmpty())
        return Error{QString(errc::kInvalidArgument), u"The connection string file %1 is empty."_s.arg(path)};
    // Line ends around the text are gone by now, so a newline here stands between two lines.
    if (text.contains(u'\n'))
        return Error{QString(errc::kInvalidArgument), u"The connection string file %1 must hold one line."_s.arg(path)};
    return text;
}

}  // namespace platform::postgres
