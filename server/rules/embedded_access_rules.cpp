#include "server/rules/embedded_access_rules.h"

#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/backend/embedded_backend.h"
#include "platform/firestore/firestore.h"
#include "server/rules/access_rules.h"
#include "server/rules/listening_callers.h"

#include <QPointer>

namespace server {

EmbeddedAccessRules::EmbeddedAccessRules(platform::EmbeddedBackend& backend, QObject* parent)
    : QObject(parent), backend_(backend) {
    // Read on the UI thread as each operation is issued (AccessRules::forIssuer).
    auto signedIn = [auth = QPointer<platform::AuthClient>(&backend_.auth()),
                     store = QPointer<platform::AuthStore>(&backend_.authStore())]() -> std::optional<Caller> {
        if (!auth || !store) return std::nullopt;
        const auto user = auth->currentUser();
        // A sign-in ended by a password reset keeps no rights until its next refresh.
        if (!user || !auth->hasLiveSession()) return std::nullopt;
        const auto record = store->userByUid(user->uid);
        if (!record || record->disabled) return std::nullopt;
        return Caller::fromClaims(record->uid, record->customClaims);
    };
    // A listener is judged at each snapshot as its caller is then.
    auto listening = [callers = QPointer<ListeningCallers>(new ListeningCallers(backend_.auth(), backend_.authStore(),
                                                                                this))]() -> AccessRules::CallerSource {
        if (!callers) return [] { return std::optional<Caller>(); };
        return callers->follow();
    };
    // Hand-off keys are counted by the back end's clock, across every issuer.
    backend_.firestore()->setAccessPolicy(std::make_shared<AccessRules>(
        std::move(signedIn), documentRules(), std::make_shared<KeyReadLimiter>(backend_.clock(), backend_.sharedKeyReads()), backend_.clock(),
        std::move(listening)));
}

EmbeddedAccessRules::~EmbeddedAccessRules() {
    // Operations issued before keep the caller they were bound to.
    if (auto* store = backend_.firestore()) store->setAccessPolicy(nullptr);
}

}  // namespace server
