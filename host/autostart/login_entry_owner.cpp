#include "host/autostart/login_entry_owner.h"

#include "platform/backend/data_folder_lock.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// The folder as the operating system finds it, so two spellings of one folder compare equal.
QString loginEntryFolderKey(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical;
}

}  // namespace

std::optional<QString> LoginEntryOwner::keepsOtherFolder(const std::optional<QString>& entryFolder,
                                                         const QString& ownFolder, const FactsOf& factsOf) {
    if (!entryFolder || loginEntryFolderKey(*entryFolder) == loginEntryFolderKey(ownFolder)) return std::nullopt;
    const FolderFacts facts = factsOf(*entryFolder);
    if (facts.heldElsewhere)
        return u"The log-in entry keeps starting Kestrova on %1, which another running copy holds; this copy on %2 "
               "does not change it."_s.arg(*entryFolder, ownFolder);
    if (facts.signedIn)
        return u"The log-in entry keeps starting Kestrova on %1, where a device is signed in; this copy on %2 does not "
               "change it. Sign out there first to move the family to another data folder."_s.arg(*entryFolder,
                                                                                                  ownFolder);
    return std::nullopt;
}

LoginEntryOwner::FolderFacts LoginEntryOwner::factsOf(const QString& folder) {
    FolderFacts facts;
    facts.signedIn = hasSignedInUser(folder);
    // Asking the lock is the one sure way to know whether a copy runs there; a claim that
    // succeeds is let go at once (a lock file left by a copy that ended is taken over).
    if (QFileInfo(folder).isDir()) {
        auto claim = platform::DataFolderLock::acquire(folder);
        facts.heldElsewhere = !claim && claim.error().code == QStringView(platform::DataFolderLock::kInUse);
    }
    return facts;
}

QString LoginEntryOwner::signedInUserFile(const QString& folder) {
    return QDir(folder).filePath(u"auth/session.json"_s);
}

bool LoginEntryOwner::hasSignedInUser(const QString& folder) {
    const QFileInfo file(signedInUserFile(folder));
    return file.isFile() && file.size() > 0;
}
