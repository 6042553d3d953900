#pragma once

#include "app/widget/dialogs/dialog_frame.h"

#include <QTimer>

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

    int countdown() const { return countdown_; }
    // Takes the whole seconds gone by since the dialog opened off the countdown.
    void tick();

    // Shows the alert over the window of `context` and returns at once.
    static void showConfirmDialog(QWidget* context, NewConfirmDialog* dialog);

private:
    void answer(bool yes);
    void updateYes();

    Options options_;
    QPushButton* yes_ = nullptr;
    QTimer timer_;
    qint64 startedMs_ = 0;
    int countdown_ = 0;
    bool answering_ = false;
};
