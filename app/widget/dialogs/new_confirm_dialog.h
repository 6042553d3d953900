#pragma once

#include "app/widget/dialogs/dialog_countdown.h"
#include "app/widget/dialogs/dialog_frame.h"

class QPushButton;

// A plain No/Yes alert that hands the answer to `onResult` and then closes. With a
// positive `delaySeconds` Yes waits for the countdown as the confirmation dialog's
// waiting kinds do.
class NewConfirmDialog : public DialogFrame {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QString message;
        std::function<QCoro::Task<void>(bool)> onResult;
        int delaySeconds = 0;
    };

    explicit NewConfirmDialog(Options options, QWidget* parent = nullptr);

    int countdown() const { return countdown_.remaining(); }
    // Takes the whole seconds gone by since the dialog opened off the countdown.
    void tick();

    // Shows the alert over the window of `context` and returns at once.
    static void showConfirmDialog(QWidget* context, NewConfirmDialog* dialog);

private:
    void answer(bool yes);
    void updateYes();

    Options options_;
    QPushButton* yes_ = nullptr;
    DialogCountdown countdown_{options_.delaySeconds, [this] { updateYes(); }};
    bool answering_ = false;
};
