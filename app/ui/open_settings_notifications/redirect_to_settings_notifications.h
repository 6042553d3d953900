#pragma once

#include "app/model/user.h"
#include "app/widget/base/base_state.h"

#include <QString>

#include <functional>
#include <optional>

// The page behind the notification-settings link: a signed-in person goes on to the
// per-child page of their first avatar, a visitor to the splash screen (the link is
// remembered for after sign-in). It only waits meanwhile.
class RedirectToSettingsNotifications : public BaseState {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<std::optional<User>()> loggedUser;
        std::function<void(const QString& route)> setPostLoginRoute;
        std::function<void()> navigateToSplash;
        std::function<void(const QString& avatarId, bool notificationSettings)> navigateToAvatarDetails;
    };
    RedirectToSettingsNotifications(const AccountFacts& facts, Dependencies dependencies, QWidget* parent = nullptr);

    void setLoggedUser(const User& user);

protected:
    QCoro::Task<void> postInit() override;

private:
    Dependencies dependencies_;
};
