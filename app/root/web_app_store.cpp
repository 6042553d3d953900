/*
 * Follows the route path and the sign-in state, and passes a newly signed-in user to the sign-in
 * service. The two are linked: the path kept in `page_` decides whether a sign-in belongs to this
 * browser at all.
 */
#include "app/root/web_app_store.h"

#include "app/services/auth_service.h"
#include "app/services/firebase_auth_provider.h"
#include "app/services/global_data_holder.h"
#include "app/widget/guarded.h"
#include "platform/auth/auth_client.h"

using namespace Qt::StringLiterals;

WebAppStore::WebAppStore(const AccountFacts& facts, GlobalDataHolder& holder, AuthService& authService,
                         FirebaseAuthProvider& authProvider, QObject* parent)
    : BaseStore(facts, parent), holder_(holder), authService_(authService), authProvider_(authProvider) {
    subscribeUserChanges();
    routePathSubscription_ = holder_.routePath.subscribe([this](const std::optional<QString>& path) { setPage(path); });
}

WebAppStore::~WebAppStore() { dispose(); }

void WebAppStore::setPage(const std::optional<QString>& path) {
    // An unchanged path emits nothing, so listeners hear real changes only.
    if (path == page_) return;
    page_ = path;
    Q_EMIT pageChanged();
}

void WebAppStore::subscribeUserChanges() {
    // The old subscription is dropped before the new one is made, so calling this again does not
    // leave two listeners.
    authSubscription_ = {};
    authSubscription_ =
        authProvider_.instance().onAuthStateChanged([this](const std::optional<platform::AuthUser>& user) {
            if (!user) return;
            // The pages that finish a desktop's sign-in: that person signs in on the desktop,
            // not in this browser.
            if (page_ == u"/desktop_apple_login" || page_ == u"/desktop_google_login") return;
            // A repeated report of the person already held does not start the sign-in handling
            // again.
            if (holder_.authUid.currentValue() == user->uid) return;
            guarded(this, authService_.handleUser(*user), [](const std::optional<platform::AuthUser>&) {});
        });
}

void WebAppStore::dispose() {
    authSubscription_ = {};
    routePathSubscription_ = {};
    BaseStore::dispose();
}
