#include "server/rules/embedded_access_rules.h"

#include "platform/auth/auth_client.h"
#include "platform/backend/embedded_backend.h"
#include "platform/firestore/firestore.h"
#include "server/rules/access_rules.h"
#include "server/rules/family_links.h"
#include "server/rules/server_powers.h"

#include <QMutex>
#include <QThread>

namespace server {

// The signed-in caller as the rules see it. The store may judge a request on its own
// thread: there the rules take the caller as last seen on the UI thread, which renews
// it inside every sign-in change and claims change (and on every check made there).
struct SignedInCaller {
    QThread* home = QThread::currentThread();
    platform::AuthClient* auth = nullptr;  // null once the rules are gone
    platform::AuthStore* store = nullptr;
    mutable QMutex mutex;
    std::optional<Caller> seen;

    std::optional<Caller> now() {
        if (QThread::currentThread() == home && auth) renew();
        const QMutexLocker lock(&mutex);
        return seen;
    }

    void renew() {
        std::optional<Caller> current;
        if (const auto user = auth->currentUser())
            if (const auto record = store->userByUid(user->uid); record && !record->disabled)
                current = Caller::fromClaims(record->uid, record->customClaims);
        const QMutexLocker lock(&mutex);
        seen = std::move(current);
    }
};

EmbeddedAccessRules::EmbeddedAccessRules(platform::EmbeddedBackend& backend, QObject* parent)
    : QObject(parent), backend_(backend), caller_(std::make_shared<SignedInCaller>()),
      links_(std::make_shared<FamilyLinks>()) {
    caller_->auth = &backend_.auth();
    caller_->store = &backend_.authStore();
    caller_->renew();
    const auto renew = [caller = caller_] {
        if (caller->auth) caller->renew();
    };
    connect(&backend_.auth(), &platform::AuthClient::currentUserChanged, this, renew);
    connect(&backend_.authStore(), &platform::AuthStore::claimsChanged, this, renew);
    connect(&backend_.authStore(), &platform::AuthStore::userDeleted, this, renew);
    for (auto& subscription : links_->follow(*backend_.firestore())) subscriptions_.push_back(std::move(subscription));

    auto rules = std::make_shared<AccessRules>([caller = caller_] { return caller->now(); },
                                               [links = links_](const QString& path) { return links->lookup(path); });
    ServerPowers::installRules(*backend_.firestore(), std::move(rules));
}

EmbeddedAccessRules::~EmbeddedAccessRules() {
    subscriptions_.clear();
    ServerPowers::installRules(*backend_.firestore(), nullptr);
    // Operations issued before may still be judged: they see nobody signed in.
    caller_->auth = nullptr;
    const QMutexLocker lock(&caller_->mutex);
    caller_->seen.reset();
}

}  // namespace server
