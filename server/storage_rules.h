#pragma once

#include "platform/storage/storage_access.h"

#include <QString>

#include <span>

namespace platform {
class Storage;
}

namespace server {

// Who may read an object over its download address without the object's token.
enum class StorageReader {
    Anyone,         // published content
    AccountMember,  // a caller whose "account_id" claim is the account the path names
};

// One row of the rules: a path pattern of slash-separated segments, where "{account}"
// stands for one whole segment (the account id) and a last "**" for one or more
// further segments.
struct StorageRule {
    const char16_t* pattern;
    StorageReader reader;
};

// The rules of the service's buckets, first match wins; a path that matches none is
// read with its token only.
std::span<const StorageRule> storageRules();

// The access check over a table of rules.
class StorageRules final : public platform::StorageAccessPolicy {
public:
    explicit StorageRules(std::span<const StorageRule> rules = storageRules()) : rules_(rules) {}
    bool allowsRead(const platform::StorageReadRequest& request) const override;

private:
    std::span<const StorageRule> rules_;
};

// Installs the rules on the back end's storage.
void installStorageRules(platform::Storage& storage);

}  // namespace server
