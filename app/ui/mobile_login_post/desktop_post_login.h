#pragma once

#include "app/model/account.h"
#include "app/model/device.h"
#include "app/model/onboarding_entity.h"
#include "app/model/user.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "platform/core/expected.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;
class QKeyEvent;

// The check after every sign-in ("/desktop_post_login"): sends an unusable sign-in back
// to the start, a family still to be set up to the onboarding, a computer the family
// does not know yet to its set-up, and otherwise selects this computer's device record
// and opens the dashboard, or (with nobody chosen) locks the screens and asks who uses
// the computer. Each step waits for the one before; a page already replaced does nothing.
class DesktopPostLogin : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // The claims check of the signed-in user: true when the sign-in may be used.
        std::function<QCoro::Task<bool>()> handleUser;
        LiveSource<Account> account;
        LiveSource<User> loggedUser;
        // Whether the family's members, once known, hold none for this sign-in: then
        // `loggedUser` never comes.
        LiveSource<bool> signedInUserMissing;
        // Why the account cannot be had (unreadable, or no document); none while it
        // delivers. Then `account` never comes.
        LiveSource<QString> accountError;
        LiveSource<std::vector<Device>> devices;
        // The onboarding to continue with, none for a family that is set up.
        std::function<QCoro::Task<std::optional<OnboardingEntity>>(Account, User)> isOnBoardRequired;
        // This computer as the host describes it, as JSON text; an error without a host.
        std::function<QCoro::Task<platform::Expected<QString>>()> fetchDeviceInfo;
        std::function<platform::Timestamp()> now;
        std::function<void(const QString& deviceId)> storeDeviceId;
        // Makes the device the selected one everywhere.
        std::function<void(const QString& deviceId)> selectDevice;
        // True starts the host's background monitoring, false stops it.
        std::function<void(std::optional<bool> enabled)> setupRestoringScript;
        // Whether the user, avatar and mode ids are all selected.
        std::function<bool()> selectionComplete;
        std::function<void()> lockScreens;
        std::function<void(const QString& message)> logInfo;
        std::function<void(const QString& route)> replaceTo;
        // The set-up page for this computer, new to the family.
        std::function<void(const Device& localDevice)> openSetupDevice;
        std::function<void()> navigateToSplash;
        // Signs the account out of this computer (back to the start).
        std::function<void()> signOut;
        std::function<void()> navigateToDashboard;
    };

    explicit DesktopPostLogin(Dependencies dependencies, QWidget* parent = nullptr);
    ~DesktopPostLogin() override;

    QString statusText() const;
    // Whether the page tells that the host gave no usable description of this computer.
    bool showsHostMessage() const;
    // Whether the page tells that the sign-in is none of the family's members.
    bool showsUserMessage() const;

    // The steps, in their order; each later one is started by the one before.
    void postInit();
    void checkOnboarding();
    void fetchAndUpdateDevice();
    void setDevice(const std::vector<Device>& devices, const Device& localDevice);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool mounted() const;
    void setAccount(const Account& account);
    void setLoggedUser(const User& user);
    void setListOfDevices(std::vector<Device> devices);
    void onPostLoginEnd(const Device& device);
    void showHostMessage(bool shown);
    // The sign-in message for what keeps the steps from going on, or none.
    void updateUserMessage();
    void backToStart();

    Dependencies dependencies_;
    QLabel* status_ = nullptr;
    QWidget* spinner_ = nullptr;
    QWidget* hostMessage_ = nullptr;
    QWidget* retry_ = nullptr;
    QWidget* userMessage_ = nullptr;
    QLabel* userMessageText_ = nullptr;
    QWidget* logOut_ = nullptr;
    bool userMissing_ = false;
    bool accountUnreadable_ = false;
    std::optional<Account> account_;
    std::optional<User> user_;
    std::optional<std::vector<Device>> devices_;
    bool started_ = false;
    bool onboardingChecked_ = false;
    bool fetching_ = false;
    // The three one-time listeners (each hears one value) and the watch for a missing
    // member: all end with the page.
    SubscriptionBag subscriptions_;
};
