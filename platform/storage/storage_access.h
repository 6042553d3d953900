#pragma once

#include "platform/auth/auth_types.h"

#include <QString>

namespace platform {

// A read of an object over a download address that does not carry the object's token,
// as an access check sees it. The token alone always suffices; a wrong token never does.
struct StorageReadRequest {
    QString bucket;
    QString path;  // a checked object path
    // The caller's verified identity token ("Authorization: Bearer …"); nullptr when
    // the request named no one or its token did not verify.
    const IdTokenResult* caller = nullptr;
};

// Consulted for every such read, the object's bytes and its metadata alike; a refusal
// answers "unauthorized". Without a policy only the object's token opens it. The
// App's own storage client reads in-process and is not checked here.
class StorageAccessPolicy {
public:
    virtual ~StorageAccessPolicy() = default;
    virtual bool allowsRead(const StorageReadRequest& request) const = 0;
};

}  // namespace platform
