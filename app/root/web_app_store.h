#pragma once

#include "platform/core/subscription.h"

#include <QObject>
#include <QString>

#include <optional>

class AuthService;
class FirebaseAuthProvider;
class GlobalDataHolder;

// The web root's observable store: the last route path, the signed-in person's staff
// and manager flags and the selected account (mirrored from the holder), and the
// hand-over of a newly signed-in user to the sign-in service.
class WebAppStore : public QObject {
    Q_OBJECT
public:
    WebAppStore(GlobalDataHolder& holder, AuthService& authService, FirebaseAuthProvider& authProvider,
                QObject* parent = nullptr);
    ~WebAppStore() override;

    const std::optional<QString>& page() const { return page_; }
    bool isSuperAdmin() const { return isSuperAdmin_; }
    bool isManager() const { return isManager_; }
    const std::optional<QString>& accountId() const { return accountId_; }

    void setPage(const std::optional<QString>& path);
    void subscribeUserChanges();
    void dispose();

Q_SIGNALS:
    void pageChanged();
    void isSuperAdminChanged();
    void isManagerChanged();
    void accountIdChanged();

private:
    GlobalDataHolder& holder_;
    AuthService& authService_;
    FirebaseAuthProvider& authProvider_;
    std::optional<QString> page_;
    bool isSuperAdmin_ = false;
    bool isManager_ = false;
    std::optional<QString> accountId_;
    platform::Subscription authSubscription_;
    platform::Subscription routePathSubscription_;
    platform::Subscription superAdminSubscription_;
    platform::Subscription managerSubscription_;
    platform::Subscription accountSubscription_;
};
