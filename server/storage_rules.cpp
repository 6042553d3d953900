#include "server/storage_rules.h"

#include "platform/storage/storage.h"

#include <QStringList>

#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace server {

namespace {

constexpr std::array kStorageRules{
    StorageRule{u"distribution/localisations/**", StorageReader::Anyone},  // the translation manifest and exports
    StorageRule{u"activity/**", StorageReader::Anyone},                     // the public image gallery
    StorageRule{u"kestrova_logs/{account}/**", StorageReader::AccountMember},
    StorageRule{u"web_history/v1/{account}/**", StorageReader::AccountMember},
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

bool isMember(const platform::IdTokenResult* caller, const std::optional<QString>& account) {
    if (!caller || !account || account->isEmpty()) return false;
    const QString* claimed = caller->claims.value(u"account_id").asText();
    return claimed && *claimed == *account;
}

}  // namespace

std::span<const StorageRule> storageRules() { return kStorageRules; }

bool StorageRules::allowsRead(const platform::StorageReadRequest& request) const {
    const QStringList path = request.path.split(u'/');
    for (const StorageRule& rule : rules_) {
        const auto found = storageMatch(QStringView(rule.pattern), path);
        if (!found) continue;
        switch (rule.reader) {
        case StorageReader::Anyone: return true;
        case StorageReader::AccountMember: return isMember(request.caller, found->account);
        }
    }
    return false;
}

void installStorageRules(platform::Storage& storage) { storage.setAccessPolicy(std::make_shared<StorageRules>()); }

}  // namespace server
