#pragma once

#include "app/ui/mobile_pin_verify/pin_view_type.h"
#include "platform/core/expected.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class ProgressButton;

// Proves by e-mail that a parent who forgot their PIN may set a new one: the back end
// mails a code to the parent's address and checks what is typed (it keeps the code's
// digest and drops a code after a few wrong tries). This computer keeps only how many
// codes it asked for and when, for the waits between them: 1 minute after the first, 2
// after the second, none after the third until an hour has passed.
class ForgotPinView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QDateTime()> now;  // the corrected clock
        // (codes sent, when the last one was); none without a record or an hour after it.
        std::function<std::optional<std::pair<qint64, QDateTime>>(const QString& email, const QDateTime& now)> sent;
        std::function<void(const QString& email, const QDateTime& now)> recordSent;
        std::function<void(const QString& email)> clearSent;
        // Nothing once mailed, else the error whose message is the text to show (its
        // code platform::errc::kNoMailServer when no mail server is set up).
        std::function<QCoro::Task<platform::Expected<void>>(QString email)> sendCode;
        std::function<QCoro::Task<platform::Expected<bool>>(QString email, QString code)> verifyCode;
    };

    ForgotPinView(Dependencies dependencies, QString email, std::function<void(bool)> onResult, PinViewType type,
                  QWidget* parent = nullptr);

    bool codeSent() const { return codeSent_; }
    // The back end said no mail server is set up, so no code can come.
    bool noMailServer() const { return noMailServer_; }
    qint64 resendSecondsLeft() const { return resendSecondsLeft_; }
    bool limitReached() const { return limitReached_; }
    std::optional<QString> errorText() const { return errorText_; }
    bool isCounting() const;

    // Reads the record and sets the waits (at the start and after every code sent).
    void startDowntimeTimer();
    // One second of the resend countdown.
    void tick();

private:
    void sendCode();
    void verifyCode();
    void refresh();

    Dependencies dependencies_;
    QString email_;
    std::function<void(bool)> onResult_;
    PinViewType type_;
    bool codeSent_ = false;
    bool noMailServer_ = false;
    qint64 resendSecondsLeft_ = 0;
    bool limitReached_ = false;
    std::optional<QString> errorText_;
    bool sending_ = false;
    bool verifying_ = false;

    QTimer* countdown_ = nullptr;
    QLabel* subtitle_ = nullptr;
    ProgressButton* send_ = nullptr;
    QWidget* codeArea_ = nullptr;
    QLineEdit* entry_ = nullptr;
    QLabel* error_ = nullptr;
    ProgressButton* verify_ = nullptr;
    QWidget* resendArea_ = nullptr;
    QPushButton* resend_ = nullptr;
    QLabel* limit_ = nullptr;
};
