#pragma once

#include <QPointer>
#include <QWidget>

// Where the application's snack bars appear: the desktop root gives its window when it
// starts, and services that tell the user something find it here. None before then.
class SnackBarService {
public:
    void setMessenger(QWidget* messenger) { messenger_ = messenger; }
    QWidget* messenger() const { return messenger_; }

private:
    QPointer<QWidget> messenger_;
};
