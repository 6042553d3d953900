#pragma once

#include "app/widget/base/base_store.h"
#include "platform/core/subscription.h"

#include <QObject>
#include <QString>

#include <optional>

class AuthService;
class FirebaseAuthProvider;
class GlobalDataHolder;

// The web root's observable store: the last route path and the hand-over of a newly
// signed-in user to the sign-in service. The base mirrors the signed-in person's staff
// and manager flags and the selected account from the holder.
class WebAppStore : public BaseStore {
    Q_OBJECT
public:
    WebAppStore(const AccountFacts& facts, GlobalDataHolder& holder, AuthService& authService,
                FirebaseAuthProvider& authProvider, QObject* parent = nullptr);
    ~WebAppStore() override;

    const std::optional<QString>& page() const { return page_; }

    void setPage(const std::optional<QString>& path);
    void subscribeUserChanges();
    // Stops following sign-ins and the route path, then the holder's facts.
    void dispose() override;

Q_SIGNALS:
    void pageChanged();

private:
    GlobalDataHolder& holder_;
    AuthService& authService_;
    FirebaseAuthProvider& authProvider_;
    std::optional<QString> page_;
    platform::Subscription authSubscription_;
    platform::Subscription routePathSubscription_;
};
