#pragma once

#include "app/widget/dialogs/basic_dialog_headless.h"

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class InputField;

// Asks for this computer's unlock PIN before the App quits (or signs out) on a child's
// computer. Shown in a popup layer: it closes with true only when QUIT is pressed with an
// accepted PIN, and with no value when it is cancelled. It only checks; the caller
// decides what the PIN lets through. The PIN never leaves the field except to the check,
// and no message it logs carries it.
class UnlockPinDialog : public BasicDialogHeadless {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 400;
    static constexpr int kMaxDigits = 6;
    static constexpr int kMinDigits = 4;
    static constexpr std::chrono::seconds kLockout{180};

    struct Dependencies {
        // Whether the entry is accepted; the service counts the wrong tries and locks
        // entry after three of them.
        std::function<QCoro::Task<bool>(QString entered)> comparePin;
        // What is left of the lock-out while entry is locked, on a clock the wall
        // clock's moves do not touch.
        std::function<std::optional<std::chrono::milliseconds>()> lockoutLeft;
        std::function<void(const QString& message)> logWarning;
    };
    explicit UnlockPinDialog(Dependencies dependencies, QWidget* parent = nullptr);

    // What a locked entry says when `left` of the lock-out remains: 3, 2 or 1 minutes
    // (3 less the whole minutes gone), never 0 while it lasts.
    static QString lockedOutText(std::chrono::milliseconds left);
    static int minutesToSay(std::chrono::milliseconds left);

    // The message the last check left under the field, empty for none.
    QString errorText() const;
    InputField* field() const { return field_; }

private:
    QCoro::Task<bool> validatePinCode();

    Dependencies dependencies_;
    InputField* field_ = nullptr;
    QString errorText_;
};
