#include "server/storage_rules.h"

#include "platform/auth/auth_types.h"
#include "platform/storage/storage.h"

#include <QStringList>

#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace server {

namespace {

// A family's own files: its members read, list, write and delete them.
constexpr unsigned kFamilyRead = kStorageMember;
// Pictures and reports whose path names no family: anyone signed in adds one, and it
// stays its writer's family's.
constexpr unsigned kOwnedWrite = kStorageUnowned | kStorageOwner;

constexpr std::array kStorageRules{
    // The translation manifest and exports every App downloads: written by staff and the
    // back end only.
    StorageRule{u"distribution/localisations/**", kStorageAnyone, kStorageNobody, kStorageNobody, kStorageNobody},
    StorageRule{u"kestrova_logs/{account}/**", kFamilyRead, kStorageMember, kStorageMember, kStorageMember},
    StorageRule{u"web_history/v1/{account}/**", kFamilyRead, kStorageMember, kStorageMember, kStorageMember},
    // The public image gallery: shown to anyone.
    StorageRule{u"activity/**", kStorageAnyone, kStorageNobody, kOwnedWrite, kStorageOwner},
    StorageRule{u"avatar/**", kStorageOwner, kStorageNobody, kOwnedWrite, kStorageOwner},
    StorageRule{u"quiz/**", kStorageOwner, kStorageNobody, kOwnedWrite, kStorageOwner},
    StorageRule{u"report_issue/**", kStorageOwner, kStorageNobody, kOwnedWrite, kStorageOwner},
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
        if (parts[i] == u"{account}") found.account = path[i];
        else if (parts[i] != path[i]) return std::nullopt;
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

QString StorageRules::ownerOf(const platform::StorageCaller& caller) const {
    if (const QString* account = accountOf(caller)) return u"account:"_s + *account;
    return u"user:"_s + caller.uid;
}

bool StorageRules::allows(const platform::StorageRequest& request) const {
    if (isStaff(request.caller)) return true;
    // A listing is judged as an object directly in the folder: "a/b/" → "a", "b", "".
    const QStringList path = request.path.split(u'/');
    for (const StorageRule& rule : rules_) {
        const auto found = storageMatch(QStringView(rule.pattern), path);
        if (!found) continue;
        const unsigned grants = grantsOf(rule, request.operation);
        if ((grants & kStorageAnyone) != 0) return true;
        if ((grants & kStorageSignedIn) != 0 && request.caller) return true;
        if ((grants & kStorageMember) != 0 && isMember(request.caller, found->account)) return true;
        if ((grants & kStorageOwner) != 0 && request.caller && request.owner &&
            *request.owner == ownerOf(*request.caller))
            return true;
        if ((grants & kStorageUnowned) != 0 && request.caller && !request.owner &&
            request.operation == platform::StorageRequest::Operation::Write)
            return true;
        return false;  // the first matching rule decides
    }
    return false;
}

void installStorageRules(platform::Storage& storage) { storage.setAccessPolicy(std::make_shared<StorageRules>()); }

}  // namespace server
