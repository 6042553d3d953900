#pragma once

#include "platform/backend/mail_relay_setting.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>

namespace server {

// One message handed to the relay over SMTP (libcurl's client). Blocking: it runs on a
// worker thread, never on the UI thread.
struct SmtpTransfer {
    platform::MailRelay relay;
    QString to;
    QByteArray message;
    std::chrono::seconds connectTimeout{20};
    std::chrono::seconds timeout{60};  // the whole exchange
};

struct SmtpOutcome {
    bool delivered = false;
    // The relay refused the mail itself (a 5xx answer to the sender, the recipient or the
    // message): trying again will not help.
    bool permanent = false;
    QString problem;  // what went wrong, without the password or the message
};

// Sends, or stops soon after `cancel` becomes true. Reads the relay's password from its
// file here, so a changed password is taken at the next mail.
SmtpOutcome transferBySmtp(const SmtpTransfer& transfer, const std::atomic<bool>& cancel);

// Loads libcurl and runs its process-wide start, which is not thread-safe: called on
// the UI thread before a transfer starts (only the first call does anything). A client
// that cannot be loaded is logged, and each transfer then fails with that problem.
void prepareSmtpTransfers();

}  // namespace server
