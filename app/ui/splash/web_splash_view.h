#pragma once

#include "app/model/account.h"
#include "app/model/user.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;

// The web edition's start page: loads the texts, checks the person the program is
// signed in with, and leaves for the sign-in page (nobody signed in), the onboarding
// (a family still to set up), a route remembered before the sign-in (once), the end of
// onboarding (a parent) or, for anybody else, a notice that the web edition is for
// parents followed by a sign-out. Staff go to the back office: the remembered route,
// else the families table.
class WebSplashView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QCoro::Task<void>()> syncTexts;
        // The claims check of the current user: whether it answered a user.
        std::function<QCoro::Task<bool>()> checkSignedInUser;
        std::function<std::optional<QString>()> suspendedAccountId;
        LiveSource<Account> account;
        LiveSource<User> user;
        // Whether the family still has an onboarding to go through.
        std::function<QCoro::Task<bool>(Account, User)> onboardingRequired;
        // The route remembered before the sign-in, taken out of the preferences.
        std::function<std::optional<QString>()> takePostLoginRoute;
        std::function<bool()> isStaff;
        std::function<bool()> signedInAvatarIsParent;
        std::function<void(const QString& route)> replaceTo;
        std::function<QCoro::Task<void>()> signOut;
    };
    explicit WebSplashView(Dependencies dependencies, QWidget* parent = nullptr);

    const QString& statusText() const { return status_; }

private:
    void setStatus(const QString& text);
    void checkUserSignInState();
    void navigateToAuth();
    void checkOnboarding();
    void exitWith(bool onboarding);
    void showNotEnoughPermissions();

    Dependencies dependencies_;
    SubscriptionBag subscriptions_;
    QLabel* statusLabel_ = nullptr;
    QString status_;
    std::optional<Account> account_;
    std::optional<User> user_;
    bool deciding_ = false;
};
