#pragma once

#include "app/model/avatar.h"
#include "app/ui/mobile_pin_verify/forgot_pin_view.h"
#include "app/ui/mobile_pin_verify/pin_lock.h"
#include "app/ui/mobile_pin_verify/pin_view_type.h"
#include "app/utils/pin_set.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QStackedLayout;
class QTimer;
class WarningLabel;

// The one PIN pad: proves that the person at the computer knows one of the accepted PINs
// (a member's own or any parent's), or lets them choose a new PIN by typing it twice.
// Wrong PINs in a row lock every pad of this computer for a growing time from the 4th
// and, from the 5th, tell the parents. A parent with an e-mail address may prove who
// they are by mail instead; a child's pad may be passed with a parent's PIN. Screen
// readers hear how many digits are typed, never the digits; no PIN is logged.
class MobilePinVerifyView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        const platform::Clock* clock = nullptr;  // the device clock: wall and monotonic
        PinLock::Record wrongAttempts;           // "pin_wrong_attempt"
        std::function<PinSet()> adminPins;       // every parent's PIN
        // The e-mail of the user with that id, none when unknown or without one.
        std::function<std::optional<QString>(const QString& userId)> emailOfUser;
        // Tells the parents (started, not awaited; a failure is dropped by the sender).
        std::function<void(const QString& message)> notifyParents;
        // Stores a member's new PIN; true once stored.
        std::function<QCoro::Task<bool>(QString userId, QString pin)> saveUserPin;
        ForgotPinView::Dependencies forgotPin;
    };

    struct Options {
        PinSet pins;  // empty: choose a new PIN
        std::optional<Avatar> currentAvatar;
        std::optional<Avatar> avatar;
        PinViewType type = PinViewType::POPUP;
        std::function<void(const QString& pin)> onNewPin;
        // Awaited before a new PIN counts as set: false keeps the pad open with an error.
        std::function<QCoro::Task<bool>(QString pin)> saveNewPin;
        std::function<void()> onSuccess;
        std::function<void()> onForgotPinVerified;
    };

    static constexpr int kMaxDigits = 6;
    static constexpr int kMinDigits = 4;

    MobilePinVerifyView(Dependencies dependencies, Options options, QWidget* parent = nullptr);
    ~MobilePinVerifyView() override;

    // Shows a pad in a popup over `opener`'s window: true when the PIN was proved.
    static QCoro::Task<bool> showPopup(QWidget* opener, Dependencies dependencies, Options options);

    QString title() const;
    int typedLength() const { return int(typed_.size()); }
    int attemptCount() const { return attemptCount_; }
    bool isLocked() const { return locked_; }
    qint64 secondsLeft() const { return secondsLeft_; }
    std::optional<QString> errorText() const { return errorText_; }
    bool isForgotPinShown() const { return forgotPin_; }
    bool isForgotPinButtonVisible() const;
    bool isBypassWithAdminPinButtonVisible() const;
    bool isSavingNewPin() const { return savingNewPin_; }

    void onButtonTap(int digit);
    void onClear();
    void onOk();
    // One second of the lock's countdown, read from the monotonic clock.
    void setCountDown();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void validatePin();
    void validateNewPin();
    void finishNewPin(const QString& pin);
    void succeed();
    void closePopup(bool proved);
    void bypassWithAdminPin();
    void showForgotPin();
    void sendParentsNotice();
    void refresh();
    QWidget* buildPad();

    Dependencies dependencies_;
    Options options_;
    PinLock lock_;
    QString typed_;
    std::optional<QString> firstEntry_;
    std::optional<QString> errorText_;
    int attemptCount_ = 0;
    bool locked_ = false;
    qint64 secondsLeft_ = 0;
    bool forgotPin_ = false;
    bool savingNewPin_ = false;

    QTimer* countdown_ = nullptr;
    QStackedLayout* pages_ = nullptr;
    QWidget* pad_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* pinRow_ = nullptr;
    QWidget* warningHolder_ = nullptr;
    WarningLabel* warning_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* forgotLink_ = nullptr;
    QPushButton* bypassLink_ = nullptr;
    std::vector<QPushButton*> keys_;
};
