#pragma once

#include "platform/value/value.h"

#include <QString>

namespace platform {

// Who asks, as an access check sees them: the user and the custom claims the server
// holds for them now (not those a token was minted with).
struct StorageCaller {
    QString uid;
    ValueMap claims;
};

// One operation the storage is about to do for someone it judges: an App's request
// through a checked client, or a read over a download address that does not carry the
// object's token (the token alone always suffices there; a wrong token never does).
struct StorageRequest {
    enum class Operation {
        Read,   // an object's bytes, its metadata or its download address
        List,   // one level of a folder
        Write,  // an upload, new or over an object
        Delete,
    };
    Operation operation = Operation::Read;
    QString bucket;
    // A checked object path; for List the folder listed: "" (the bucket's root) or a
    // path ending in "/".
    QString path;
    const StorageCaller* caller = nullptr;  // nullptr: nobody is signed in, or a bearer token did not verify
    // The owner recorded for the stored object (see ownerOf); nullptr when there is no
    // object, or none was recorded (the back end wrote it, or it predates owners).
    const QString* owner = nullptr;
    // Whether the object is stored already (a write over it, not a new one).
    bool exists = false;
};

// Consulted for every request of a checked client and every read over a download
// address without the object's token; a refusal answers "unauthorized". Without a
// policy the App's client may do everything (as the embedded store allows) and only
// the object's token opens a download address. Called on the thread that makes the
// request.
class StorageAccessPolicy {
public:
    virtual ~StorageAccessPolicy() = default;
    virtual bool allows(const StorageRequest& request) const = 0;
    // What an object that `caller` writes through a checked client records as its owner
    // when it has none; later writes keep it.
    virtual QString ownerOf(const StorageCaller& caller) const { return caller.uid; }
};

}  // namespace platform
