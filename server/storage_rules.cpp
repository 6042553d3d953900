#include "server/storage_rules.h"

#include "platform/auth/auth_types.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/references.h"
#include "platform/firestore/snapshots.h"
#include "platform/storage/storage.h"

#include <QDebug>
#include <QStringList>

#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace server {

namespace {

// A family's own files: its members read, list, write and delete them.
constexpr unsigned kFamilyRead = kStorageMember;
// Pictures and reports whose path names no family: anyone signed in adds a new one, and
// it stays its writer's family's; one stored without an owner is staff's.
constexpr unsigned kOwnedWrite = kStorageUnowned | kStorageOwner;

constexpr std::array kStorageRules{
    // The translation manifest and exports every App downloads: written by staff and the
    // back end only.
    StorageRule{u"distribution/localisations/**", kStorageAnyone, kStorageNobody, kStorageNobody, kStorageNobody},
    // The staff demo page's picture, published by the back end.
    StorageRule{u"distribution/demo/**", kStorageAnyone, kStorageNobody, kStorageNobody, kStorageNobody},
    StorageRule{u"kestrova_logs/{account}/**", kFamilyRead, kStorageMember, kStorageMember, kStorageMember},
    StorageRule{u"web_history/v1/{account}/**", kFamilyRead, kStorageMember, kStorageMember, kStorageMember},
    // A family's activity pictures: their addresses carry no token (the App hands one
    // out before the upload ends), so the family reads them by who they are, and no one
    // else does.
    StorageRule{u"activity/**", kStorageOwner, kStorageNobody, kOwnedWrite, kStorageOwner},
    StorageRule{u"avatar/**", kStorageOwner, kStorageNobody, kOwnedWrite, kStorageOwner},
    StorageRule{u"quiz/**", kStorageOwner, kStorageNobody, kOwnedWrite, kStorageOwner},
    // A report's attachments, under its family's folder: only that family writes there.
    StorageRule{u"report_issue/{account}/**", kFamilyRead, kStorageNobody, kStorageMember, kStorageMember},
    // Attachments stored before the folders: read as before, no new ones.
    StorageRule{u"report_issue/**", kStorageOwner, kStorageNobody, kStorageNobody, kStorageOwner},
    StorageRule{u"automation/**", kStorageOwner, kStorageNobody, kOwnedWrite, kStorageOwner},
};

struct StorageMatch {
    std::optional<QString> account;
};

// The path against one pattern; the account id the pattern names, when it names one.
std::optional<StorageMatch> storageMatch(QStringView pattern, const QStringList& path) {
    const QList<QStringView> parts = pattern.split(u'/');
    StorageMatch found;
    qsizetype i = 0;
    for (; i < parts.size(); ++i) {
        if (parts[i] == u"**") return path.size() > i ? std::optional(found) : std::nullopt;
        if (i >= path.size()) return std::nullopt;
        if (parts[i] == u"{account}")
            found.account = path[i];
        else if (parts[i] != path[i])
            return std::nullopt;
    }
    return i == path.size() ? std::optional(found) : std::nullopt;
}

const QString* accountOf(const platform::StorageCaller& caller) {
    const platform::Value* account = caller.claims.find(u"account_id");
    const QString* text = account ? account->asText() : nullptr;
    return text && !text->isEmpty() ? text : nullptr;
}

bool isStaff(const platform::StorageCaller* caller) {
    const platform::Value* staff = caller ? caller->claims.find(platform::kStaffClaim) : nullptr;
    return staff && staff->isBool() && staff->asBool().value_or(false);
}

bool isMember(const platform::StorageCaller* caller, const std::optional<QString>& account) {
    if (!caller || !account || account->isEmpty()) return false;
    const QString* claimed = accountOf(*caller);
    return claimed && *claimed == *account;
}

unsigned grantsOf(const StorageRule& rule, platform::StorageRequest::Operation operation) {
    using Op = platform::StorageRequest::Operation;
    switch (operation) {
    case Op::Read: return rule.read;
    case Op::List: return rule.list;
    case Op::Write: return rule.write;
    case Op::Delete: return rule.remove;
    }
    return kStorageNobody;
}

}  // namespace

std::span<const StorageRule> storageRules() { return kStorageRules; }

StorageDocumentOwners::Owner StorageDocumentOwners::ownerOf(const QString& path) const {
    const QStringList parts = path.split(u'/');
    if (parts.size() != 2 || parts[0] != u"avatar" || parts[1].isEmpty()) return {};
    // "<id>.<extension>", or the bare id when the picked file had no extension.
    const qsizetype dot = parts[1].lastIndexOf(u'.');
    const QString id = (dot > 0 ? parts[1].left(dot) : parts[1]).toLower();
    const std::lock_guard lock(mutex_);
    if (!loaded_) return {Known::NotYet, {}};
    const auto found = avatarAccounts_.constFind(id);
    if (found == avatarAccounts_.cend() || found->isEmpty()) return {};
    if (found->size() > 1) return {Known::Several, {}};
    return {Known::Family, *found->cbegin()};
}

void StorageDocumentOwners::setAvatars(const QStringList& paths) {
    QHash<QString, QSet<QString>> accounts;
    for (const QString& path : paths) {
        const QStringList parts = path.split(u'/');
        if (parts.size() != 4 || parts[0] != u"accounts" || parts[2] != u"avatars") continue;
        accounts[parts[3].toLower()].insert(parts[1]);
    }
    const std::lock_guard lock(mutex_);
    avatarAccounts_ = std::move(accounts);
    loaded_ = true;
}

QString StorageRules::ownerOf(const platform::StorageCaller& caller) const {
    if (const QString* account = accountOf(caller)) return u"account:"_s + *account;
    return u"user:"_s + caller.uid;
}

bool StorageRules::allows(const platform::StorageRequest& request) const {
    if (isStaff(request.caller)) return true;
    // A listing is judged as an object directly in the folder: "a/b/" → "a", "b", "".
    const QStringList path = request.path.split(u'/');
    // An object without a recorded owner whose path names a family's document is that
    // family's: knowing another family's picture name must not let anyone take it over.
    std::optional<QString> owner = request.owner ? std::optional(*request.owner) : std::nullopt;
    bool ownerUnknown = false;
    if (!owner && documents_ && request.operation != platform::StorageRequest::Operation::List) {
        const auto named = documents_->ownerOf(request.path);
        using Known = StorageDocumentOwners::Known;
        if (named.known == Known::Family) owner = u"account:"_s + named.account;
        ownerUnknown = named.known == Known::NotYet || named.known == Known::Several;
    }
    for (const StorageRule& rule : rules_) {
        const auto found = storageMatch(QStringView(rule.pattern), path);
        if (!found) continue;
        const unsigned grants = grantsOf(rule, request.operation);
        if ((grants & kStorageAnyone) != 0) return true;
        if ((grants & kStorageSignedIn) != 0 && request.caller) return true;
        if ((grants & kStorageMember) != 0 && isMember(request.caller, found->account)) return true;
        if ((grants & kStorageOwner) != 0 && request.caller && owner && *owner == ownerOf(*request.caller)) return true;
        if ((grants & kStorageUnowned) != 0 && request.caller && !owner && !ownerUnknown && !request.exists &&
            request.operation == platform::StorageRequest::Operation::Write)
            return true;
        return false;  // the first matching rule decides
    }
    return false;
}

platform::Subscription installStorageRules(platform::Storage& storage, platform::firestore::Firestore& documents) {
    auto owners = std::make_shared<StorageDocumentOwners>();
    storage.setAccessPolicy(std::make_shared<StorageRules>(storageRules(), owners));
    // A family has a handful of avatars; their ids are all that is kept.
    return documents.collectionGroup(u"avatars"_s)
        .snapshots([owners](const platform::Expected<platform::firestore::QuerySnapshot>& snapshot) {
            if (!snapshot) {
                qWarning().noquote() << u"The avatars that name pictures could not be read: "_s +
                                            snapshot.error().message;
                return;
            }
            QStringList paths;
            for (const auto& document : snapshot->docs()) paths.append(document.reference().path());
            owners->setAvatars(paths);
        });
}

}  // namespace server
