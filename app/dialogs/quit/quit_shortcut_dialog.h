#pragma once

#include "app/widget/dialogs/dialog_frame.h"

#include <functional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;

// Support's way out of the App on a child's computer when no parent can type the PIN:
// asks for the day's quit code and, when it is accepted, runs the exit it was given.
// Its texts are fixed English: support reads them out as they are. A wrong code empties
// the field and keeps the focus there; wrong codes count as wrong PINs, so three of them
// lock entry for a while. The code is never shown anywhere but in the field.
class QuitShortcutDialog : public DialogFrame {
    Q_OBJECT
public:
    static constexpr int kMaxDigits = 10;

    struct Dependencies {
        // Whether the code is today's; counts the wrong tries.
        std::function<QCoro::Task<bool>(QString entered)> checkCode;
        // Whether entry is locked after too many wrong tries, and the text saying so.
        std::function<QString()> lockedText;
        // The orderly exit.
        std::function<void()> onQuit;
    };
    explicit QuitShortcutDialog(Dependencies dependencies, QWidget* parent = nullptr);

    QString errorText() const;

private:
    void validateAndAct();

    Dependencies dependencies_;
    QLineEdit* code_ = nullptr;
    QLabel* error_ = nullptr;
    bool checking_ = false;
};
