#pragma once

#include "platform/storage/storage_access.h"

#include <QString>

#include <span>

namespace platform {
class Storage;
}

namespace server {

// What a storage rule grants. An operation is allowed when any grant of its column
// holds for the request.
enum StorageGrant : unsigned {
    kStorageNobody = 0,
    kStorageAnyone = 1u << 0,    // whoever asks, signed in or not (published content)
    kStorageSignedIn = 1u << 1,  // any signed-in user
    kStorageMember = 1u << 2,    // a caller whose "account_id" claim is the account the path names
    // The family that first wrote the object (or the user, when they had none): objects
    // whose path names no family are theirs to read, overwrite and delete.
    kStorageOwner = 1u << 3,
    // Any signed-in user writing an object that has no owner: a new one, or one stored
    // before owners were recorded (so a family can still replace its older pictures).
    // It becomes their family's.
    kStorageUnowned = 1u << 4,
};

// One row of the rules: a path pattern of slash-separated segments, where "{account}"
// stands for one whole segment (the account id) and a last "**" for one or more
// further segments. A listing is judged at the folder listed, as the path of any object
// directly in it. Staff (the staff claim) may do everything everywhere: they maintain
// the buckets from the back office.
struct StorageRule {
    const char16_t* pattern;
    unsigned read;  // an object's bytes, metadata and download address
    unsigned list;
    unsigned write;
    unsigned remove;
};

// The rules of the service's buckets, first match wins; a path that matches none is
// staff's only (and read with its token, as every object).
std::span<const StorageRule> storageRules();

// The access check over a table of rules.
class StorageRules final : public platform::StorageAccessPolicy {
public:
    explicit StorageRules(std::span<const StorageRule> rules = storageRules()) : rules_(rules) {}
    bool allows(const platform::StorageRequest& request) const override;
    // The caller's family ("account:<id>"), or the user ("user:<uid>") without one.
    QString ownerOf(const platform::StorageCaller& caller) const override;

private:
    std::span<const StorageRule> rules_;
};

// Installs the rules on the back end's storage.
void installStorageRules(platform::Storage& storage);

}  // namespace server
