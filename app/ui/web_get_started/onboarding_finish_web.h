#pragma once

#include "app/model/account.h"
#include "app/model/device.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QDateTime>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QStackedWidget;

// The web edition's end of onboarding: while the family has no device it tells the
// parent to install the application (a button and a QR code of the download link);
// when the first device is there it congratulates the parent on the account's first
// day, until they have gone on by hand, or else goes straight to the dashboard.
class OnboardingFinishWeb : public QWidget {
    Q_OBJECT
public:
    enum class State { WAITING_DEVICES, DEVICE_ADDED };

    struct Dependencies {
        std::function<bool()> signedIn;
        LiveSource<std::vector<Device>> devices;
        LiveSource<Account> account;
        // Now, in the family's time zone.
        std::function<QDateTime()> now;
        std::function<bool()> hasManuallyNavigatedToDashboard;
        std::function<void(bool)> setHasManuallyNavigatedToDashboard;
        std::function<void()> clearOnboardingFinishStep;
        std::function<void()> navigateToDashboard;
        std::function<void(const QString& route)> replaceTo;
        std::function<bool(const QUrl&)> openUrl;
        // The language selector of the header; none leaves its place empty.
        std::function<QWidget*(QWidget* parent, std::function<void()> onLanguageApplied)> makeLanguageSelector;
    };
    explicit OnboardingFinishWeb(Dependencies dependencies, QWidget* parent = nullptr);

    State state() const { return state_; }

private:
    void build();
    void setDevices(const std::vector<Device>& devices);
    void setState(State state);

    Dependencies dependencies_;
    SubscriptionBag subscriptions_;
    std::optional<Account> account_;
    State state_ = State::WAITING_DEVICES;
    QStackedWidget* views_ = nullptr;
};
