#pragma once

#include "app/model/authentication.h"
#include "app/model/avatar.h"
#include "app/widget/dialogs/basic_dialog_head.h"
#include "app/widget/subscription_bag.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

// Links a waiting device to the family by its pairing code: follows the code's hand-off
// document until the device's name and platform are there, then hands it a sign-in token
// of the parent's account. Shows the waiting device and then success or what failed.
// It never signs this computer in with anything found in that document.
class DesktopLinkDeviceDialog : public BasicDialogHead {
    Q_OBJECT
public:
    enum class View { pairing, success, failure };

    static constexpr int kCodeLength = 5;
    static constexpr std::chrono::milliseconds kDotsPeriod{500};
    // How long the waiting device's document may take to be found.
    static constexpr std::chrono::seconds kArrivalWait{10};
    // How long the success view waits, while the device signs itself in.
    static constexpr std::chrono::seconds kSuccessWait{5};

    // What the code's hand-off document said: the record, or the text of what failed.
    using Told = std::function<void(const std::optional<Authentication>&, const std::optional<QString>&)>;

    struct Dependencies {
        // The selected member's picture for the badge; none when no one is selected.
        std::function<std::optional<Avatar>()> selectedAvatar;
        // Follows "authentication/{code}" until its first document with data; ending the
        // subscription stops following and leaves the document in place.
        std::function<platform::Subscription(const QString& code, Told told)> follow;
        // Hands the record with a token of this account back: none on success, else the
        // text to show.
        std::function<QCoro::Task<std::optional<QString>>(QString code, Authentication record)> handOff;
    };

    DesktopLinkDeviceDialog(QString pairingCode, Dependencies dependencies, QWidget* parent = nullptr);
    ~DesktopLinkDeviceDialog() override;

    View view() const;
    std::optional<QString> errorText() const { return errorText_; }
    QString dots() const { return dots_; }
    std::optional<QString> deviceName() const { return deviceName_; }
    std::optional<QString> platformName() const { return platform_; }
    bool dotsRunning() const { return dotsTimer_.isActive(); }

    // What the timers call: one step of the dots, the check after kArrivalWait, and the
    // end of the success wait.
    void tickDots();
    void checkArrival();
    void finishSuccess();

    // The Material Icons glyph of a waiting device's platform text.
    static char16_t platformIcon(const std::optional<QString>& platform);

    // True when Retry was pressed (the caller opens the code entry again).
    static QCoro::Task<bool> open(QWidget* from, QString pairingCode, Dependencies dependencies);

private:
    void onTold(const std::optional<Authentication>& record, const std::optional<QString>& error);
    void fail(const QString& text);
    void rebuild();
    QWidget* pairingView();
    QWidget* successView();
    QWidget* failureView();

    QString pairingCode_;
    Dependencies dependencies_;
    bool isPairing_ = true;
    bool handingOff_ = false;
    std::optional<QString> errorText_;
    QString dots_ = QStringLiteral("...");
    std::optional<Avatar> selectedAvatar_;
    std::optional<QString> deviceName_;
    std::optional<QString> platform_;
    QTimer dotsTimer_;
    QTimer arrivalTimer_;
    QTimer successTimer_;
    QWidget* body_ = nullptr;
    QWidget* buttonBar_ = nullptr;
    SubscriptionBag subscriptions_;
};
