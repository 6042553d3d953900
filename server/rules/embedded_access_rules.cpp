#include "server/rules/embedded_access_rules.h"

#include "platform/auth/auth_client.h"
#include "platform/backend/embedded_backend.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/firestore_core.h"
#include "server/rules/access_rules.h"
#include "server/rules/server_powers.h"

namespace server {

void installAccessRules(platform::EmbeddedBackend& backend) {
    auto caller = [auth = &backend.auth(), store = &backend.authStore()]() -> std::optional<Caller> {
        const auto user = auth->currentUser();
        if (!user) return std::nullopt;
        const auto record = store->userByUid(user->uid);
        if (!record || record->disabled) return std::nullopt;
        return Caller::fromClaims(record->uid, record->customClaims);
    };
    // The rules live inside the store's engine, which may outlive the back end's objects.
    std::weak_ptr<platform::firestore::FirestoreCore> engine = backend.firestore()->core();
    auto lookup = [engine](const QString& path) -> std::optional<platform::ValueMap> {
        const auto core = engine.lock();
        if (!core) return std::nullopt;
        ServerPowers powers;
        auto document = core->getDocument(path);
        if (!document || !*document) return std::nullopt;
        return (*document)->data;
    };
    backend.firestore()->setAccessPolicy(std::make_shared<AccessRules>(std::move(caller), std::move(lookup)));
}

}  // namespace server
