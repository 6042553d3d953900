#pragma once

#include "platform/auth/auth_types.h"
#include "platform/core/expected.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

namespace server {

// One e-mail as it was "sent".
struct OutboxMail {
    QString to;
    QString subject;
    QString body;
    QDateTime time;  // UTC
    QString file;    // where it is kept
};

// Every e-mail the service sends (reset codes, sign-in links, PIN codes, welcome
// mails) goes here, since no mail server is reachable: one JSON file per mail in the
// outbox folder, {"to", "subject", "body", "time"}, named so that they sort by time.
// The folder is readable by its owner only, as the mails carry codes.
class Outbox {
public:
    using Clock = std::function<QDateTime()>;

    explicit Outbox(QString directory, Clock clock = {});

    const QString& directory() const { return directory_; }
    platform::Expected<QString> send(const platform::MailMessage& mail);  // gives the file
    // Every readable mail, oldest first; damaged files are skipped.
    std::vector<OutboxMail> mails() const;

private:
    QString directory_;
    Clock clock_;
};

}  // namespace server
