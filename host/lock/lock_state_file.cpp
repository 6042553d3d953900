/*
 * Keeps one yes-or-no answer on disk: a file holding a fixed header and a session key means
 * locked, and no file means unlocked. Writing first makes sure of the folder, then saves the file
 * for its owner only; reading checks those same rights before it compares the key. Whatever goes
 * wrong while reading counts as not locked, whereas a failed write or removal is returned as an
 * error.
 */
#include "host/lock/lock_state_file.h"

#include "platform/core/error_codes.h"
#include "platform/core/file_saving.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

constexpr QByteArrayView kLockStateHeader = "locked\n";

// Reads errno, so call it before anything else can change that.
QString lockStateErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The folder must be a real folder of ours that nobody else can read or write; one that
// is missing is made so.
platform::Expected<void> ensureLockStateFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    // An existing entry is no failure here; the checks below decide whether it will do. Only the
    // last level is made, so the parent must exist.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return platform::Error{platform::errc::kUnavailable,
                               u"Cannot create the folder %1: %2"_s.arg(folder, lockStateErrnoText())};
    struct stat status {};
    // lstat does not follow a link, so a link to a folder is refused by the S_ISDIR test below.
    if (::lstat(path.constData(), &status) != 0)
        return platform::Error{platform::errc::kUnavailable,
                               u"Cannot read the folder %1: %2"_s.arg(folder, lockStateErrnoText())};
    // Any right for group or others refuses the folder: 0750 & 077 leaves 050, while 0700 leaves
    // 0.
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0)
        return platform::Error{
            platform::errc::kPermissionDenied,
            u"The folder %1 is not this user's alone; the lock state is not kept there."_s.arg(folder)};
    return {};
}

}  // namespace

LockStateFile::LockStateFile(QString path, QString sessionKey)
    : path_(std::move(path)), sessionKey_(std::move(sessionKey)) {}

QString LockStateFile::defaultPathFor(const QString& dataFolder) {
    return pathFor(QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath(u"kestrova"_s),
                   dataFolder);
}

QString LockStateFile::pathFor(const QString& folder, const QString& dataFolder) {
    QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    // The canonical path is empty while the folder does not exist; the cleaned absolute path then
    // stands in, with ".." removed but links not resolved.
    if (canonical.isEmpty()) canonical = QDir::cleanPath(QDir(dataFolder).absolutePath());
    // 32 hex digits are the first 16 bytes of the digest.
    const QByteArray digest = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QDir(folder).filePath(u"lock-state-"_s + QString::fromLatin1(digest));
}

QString LockStateFile::currentSessionKey() {
    QString boot;
    QFile bootId(u"/proc/sys/kernel/random/boot_id"_s);
    if (bootId.open(QIODevice::ReadOnly)) boot = QString::fromLatin1(bootId.read(64)).trimmed();
    // A part that cannot be read or is not set stays empty; the slash is always there.
    return boot + u'/' + qEnvironmentVariable("XDG_SESSION_ID");
}

bool LockStateFile::lockedInThisSession() const {
    // Opened without following a link, and read only when it is a small file of ours that
    // nobody else can write: anything else was not written here.
    const int descriptor = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return false;
    QFile file;
    // Once this succeeds, the QFile closes the descriptor on every return below; when it fails,
    // the descriptor is still ours to close.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return false;
    }
    struct stat status {};
    // Asked of the open descriptor, not the path, so the file checked is the file read. Exactly
    // 4096 bytes still passes and is read whole.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & 077) != 0 || status.st_size > kMaximumSize)
        return false;
    const QByteArray content = file.read(kMaximumSize);
    // From "locked\nabc/3\n" the header's 7 bytes are dropped and the final newline trimmed,
    // leaving "abc/3". The session key itself must therefore not begin or end with white space.
    return content.startsWith(kLockStateHeader) &&
           QString::fromUtf8(content.mid(kLockStateHeader.size())).trimmed() == sessionKey_;
}

platform::Expected<void> LockStateFile::setLocked(bool locked) const {
    if (!locked) {
        // A file that was already gone counts as removed, so unlocking twice succeeds.
        if (QFile::remove(path_) || !QFileInfo::exists(path_)) return {};
        return platform::Error{platform::errc::kUnavailable, u"Cannot remove %1."_s.arg(path_)};
    }
    if (auto folder = ensureLockStateFolder(QFileInfo(path_).absolutePath()); !folder) return folder;
    const QByteArray content = kLockStateHeader.toByteArray() + sessionKey_.toUtf8() + '\n';
    // Wider rights would make lockedInThisSession refuse the file.
    return platform::saveFile(path_, content, platform::FileAccess::OwnerOnly);
}
