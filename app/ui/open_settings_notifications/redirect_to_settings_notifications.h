#pragma once

#include "app/model/user.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QWidget>

#include <functional>
#include <optional>

// The page behind the notification-settings link: a signed-in person goes on to the
// per-child page of their first avatar, a visitor to the splash screen (the link is
// remembered for after sign-in). It only waits meanwhile.
class RedirectToSettingsNotifications : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<std::optional<User>()> loggedUser;
        LiveSource<QString> accountId;
        std::function<void(const QString& route)> setPostLoginRoute;
        std::function<void()> navigateToSplash;
        std::function<void(const QString& avatarId, bool notificationSettings)> navigateToAvatarDetails;
    };
    explicit RedirectToSettingsNotifications(Dependencies dependencies, QWidget* parent = nullptr);
    ~RedirectToSettingsNotifications() override;

    void setLoggedUser(const User& user);

private:
    void postInit();

    Dependencies dependencies_;
    std::optional<QString> accountId_;
    SubscriptionBag subscriptions_;
};
