#pragma once

#include "platform/backend/mail_relay_setting.h"
#include "server/mail/smtp_transfer.h"
#include "server/outbox.h"

#include <QFutureWatcher>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>

namespace platform {
class Clock;
}

namespace server {

// Carries the outbox's mails to the relay, one at a time, off the UI thread. A mail the
// relay took leaves the outbox (it holds a one-off code or link, and nothing should keep
// those, nor grow with every mail ever sent). One that failed stays, and is tried again
// after a wait that doubles from `firstRetry` up to `longestRetry`, on the back end's
// clock; after `maxAttempts` tries, or at once when the relay refuses it for good, it is
// set aside. With a shared outbox each mail is claimed first, so one process of the
// server sends it. Failures are logged with the reason and the outbox file, never the
// password or the mail's text.
class MailDelivery : public QObject {
public:
    struct Options {
        int maxAttempts = 8;
        std::chrono::seconds firstRetry{60};
        std::chrono::seconds longestRetry{3600};
        std::chrono::seconds connectTimeout{20};
        std::chrono::seconds timeout{60};
    };

    MailDelivery(platform::MailRelay relay, Outbox& outbox, const platform::Clock& clock, Options options,
                 QObject* parent = nullptr);
    MailDelivery(platform::MailRelay relay, Outbox& outbox, const platform::Clock& clock, QObject* parent = nullptr)
        : MailDelivery(std::move(relay), outbox, clock, Options{}, parent) {}
    // Stops a transfer under way (it ends within about a second); the mail stays in the
    // outbox for the next start.
    ~MailDelivery() override;

    // Tries every mail whose time has come, one after another. While a pass runs, a call
    // asks for another pass after it. A timer calls this when the next retry is due;
    // tests call it after moving the clock.
    void deliverDue();
    // The same, from any thread, soon (a new mail was written).
    void deliverSoon();
    // Whether a pass is under way.
    bool busy() const { return running_; }
    // A shared outbox is looked at at least this often.
    static constexpr std::chrono::seconds kSharedOutboxLook{300};
    // The wait before the try after `failedAttempts` failed ones.
    std::chrono::seconds retryWait(int failedAttempts) const;

private:
    void sendNext();
    void onTransferred();
    void scheduleNextPass();

    platform::MailRelay relay_;
    Outbox& outbox_;
    const platform::Clock& clock_;
    Options options_;
    bool running_ = false;
    bool again_ = false;
    std::deque<OutboxMail> due_;
    std::optional<OutboxMail> current_;
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
    QFutureWatcher<SmtpOutcome> transfer_;
    QTimer nextPass_;
};

}  // namespace server
