#include "app/root/web_app_store.h"

#include "app/services/auth_service.h"
#include "app/services/firebase_auth_provider.h"
#include "app/services/global_data_holder.h"
#include "app/widget/guarded.h"
#include "platform/auth/auth_client.h"

using namespace Qt::StringLiterals;

WebAppStore::WebAppStore(GlobalDataHolder& holder, AuthService& authService, FirebaseAuthProvider& authProvider,
                         QObject* parent)
    : QObject(parent), holder_(holder), authService_(authService), authProvider_(authProvider) {
    // The holder's three facts that every screen's state follows.
    superAdminSubscription_ = holder_.isSuperAdmin.subscribe([this](const std::optional<bool>& value) {
        if (value.value_or(false) == isSuperAdmin_) return;
        isSuperAdmin_ = value.value_or(false);
        Q_EMIT isSuperAdminChanged();
    });
    managerSubscription_ = holder_.isManager.subscribe([this](const std::optional<bool>& value) {
        if (value.value_or(false) == isManager_) return;
        isManager_ = value.value_or(false);
        Q_EMIT isManagerChanged();
    });
    accountSubscription_ = holder_.accountId.subscribe([this](const std::optional<QString>& value) {
        if (value == accountId_) return;
        accountId_ = value;
        Q_EMIT accountIdChanged();
    });
    subscribeUserChanges();
    routePathSubscription_ = holder_.routePath.subscribe([this](const std::optional<QString>& path) { setPage(path); });
}

WebAppStore::~WebAppStore() { dispose(); }

void WebAppStore::setPage(const std::optional<QString>& path) {
    if (path == page_) return;
    page_ = path;
    Q_EMIT pageChanged();
}

void WebAppStore::subscribeUserChanges() {
    authSubscription_ = {};
    authSubscription_ =
        authProvider_.instance().onAuthStateChanged([this](const std::optional<platform::AuthUser>& user) {
            if (!user) return;
            // The pages that finish a desktop's sign-in: that person signs in on the desktop,
            // not in this browser.
            if (page_ == u"/desktop_apple_login" || page_ == u"/desktop_google_login") return;
            if (holder_.authUid.currentValue() == user->uid) return;
            guarded(this, authService_.handleUser(*user), [](const std::optional<platform::AuthUser>&) {});
        });
}

void WebAppStore::dispose() {
    authSubscription_ = {};
    routePathSubscription_ = {};
    superAdminSubscription_ = {};
    managerSubscription_ = {};
    accountSubscription_ = {};
}
