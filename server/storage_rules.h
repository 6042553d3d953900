#pragma once

#include "platform/core/subscription.h"
#include "platform/storage/storage_access.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <span>

namespace platform {
class Storage;
namespace firestore {
class Firestore;
}
}  // namespace platform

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
    // Any signed-in user making a new object, which becomes their family's. One stored
    // without an owner (by the back end, or before owners were recorded) is staff's to
    // change, unless its path names a family's document (an avatar's picture): that
    // family's, recorded owner or not.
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

// The families of the documents that object paths name: an avatar's picture is
// "avatar/<avatar id>.<extension>", the id lower-cased. Kept from the back end's store
// and read on whichever thread a storage request comes from.
class StorageDocumentOwners {
public:
    // What a path's document says about its owner.
    enum class Known {
        NotYet,      // the avatars have not been read yet
        NoDocument,  // the path names no document, or none has that id
        Family,      // one family's document: `account`
        Several,     // documents of several families share the id: nobody can tell
    };
    struct Owner {
        Known known = Known::NoDocument;
        QString account;
    };
    Owner ownerOf(const QString& path) const;

    // Every avatar now, as their paths "accounts/<account>/avatars/<id>".
    void setAvatars(const QStringList& paths);

private:
    mutable std::mutex mutex_;
    bool loaded_ = false;
    QHash<QString, QSet<QString>> avatarAccounts_;  // by lower-cased id
};

// The access check over a table of rules.
class StorageRules final : public platform::StorageAccessPolicy {
public:
    explicit StorageRules(std::span<const StorageRule> rules = storageRules(),
                          std::shared_ptr<const StorageDocumentOwners> documents = nullptr)
        : rules_(rules), documents_(std::move(documents)) {}
    bool allows(const platform::StorageRequest& request) const override;
    // The caller's family ("account:<id>"), or the user ("user:<uid>") without one.
    QString ownerOf(const platform::StorageCaller& caller) const override;

private:
    std::span<const StorageRule> rules_;
    std::shared_ptr<const StorageDocumentOwners> documents_;
};

// Installs the rules on the back end's storage; the owners of the documents that object
// paths name are followed in `documents` (the back end's own client) while the returned
// subscription lasts.
[[nodiscard]] platform::Subscription installStorageRules(platform::Storage& storage,
                                                         platform::firestore::Firestore& documents);

}  // namespace server
