#pragma once

#include "platform/auth/auth_types.h"
#include "platform/core/expected.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class MailQueue;
}

namespace server {

// One e-mail as it was "sent".
struct OutboxMail {
    QString to;
    QString subject;
    QString body;
    QDateTime time;  // UTC
    QString file;    // where it is kept (the folder's outbox)
    qint64 id = 0;   // its row (a shared queue)
    // Delivery through a relay: the tries that failed, and when the next one is due
    // (invalid: at once).
    int failedAttempts = 0;
    QDateTime nextAttempt;
};

// Every e-mail the service sends (reset codes, sign-in links, PIN codes, welcome
// mails) goes here first: one JSON file per mail in the outbox folder,
// {"to", "subject", "body", "time"} (and "failedAttempts", "nextAttempt" once a relay
// refused it), named so that they sort by time. Without a mail relay they stay here;
// with one, a delivered mail leaves the folder and one that cannot be delivered is set
// aside in its "undeliverable" folder. The folders are readable by their owner only,
// as the mails carry codes.
//
// A server whose processes share one database keeps the mails there instead
// (useSharedQueue): every process sees them, and one claims each before sending it.
class Outbox {
public:
    using Clock = std::function<QDateTime()>;

    explicit Outbox(QString directory, Clock clock = {});

    const QString& directory() const { return directory_; }
    // Before the first mail: keep the mails in `queue` rather than the folder.
    void useSharedQueue(std::shared_ptr<platform::MailQueue> queue) { queue_ = std::move(queue); }
    bool isShared() const { return queue_ != nullptr; }
    platform::Expected<QString> send(const platform::MailMessage& mail);  // gives the file (or "#id")
    // Writes the mail as `send` would, into a folder of its own that nothing delivers,
    // and removes it again: the same disk work as a kept mail, for a step whose timing
    // must not tell whether a mail was sent.
    platform::Expected<void> rehearse(const platform::MailMessage& mail);
    // Every readable mail waiting in the outbox, oldest first; damaged files are skipped.
    std::vector<OutboxMail> mails() const;
    // Takes the mail for sending at `now` until `until` at the latest: false when it is
    // gone, or (shared) not due or taken by another process meanwhile.
    bool claim(const OutboxMail& mail, const QDateTime& now, const QDateTime& until);
    // How logs name the mail: its file's name, or "#id".
    static QString nameOf(const OutboxMail& mail);

    // Called after each mail `send` kept (on the thread that sent it).
    void setOnNewMail(std::function<void()> onNewMail) { onNewMail_ = std::move(onNewMail); }

    // A delivered mail leaves the outbox.
    platform::Expected<void> remove(const OutboxMail& mail);
    // A try that failed: counted, with the time of the next one.
    platform::Expected<void> noteFailedAttempt(const OutboxMail& mail, const QDateTime& nextAttempt);
    // A mail that will not be delivered moves to the "undeliverable" folder, where
    // nothing tries it again and whoever keeps the computer can still read it.
    platform::Expected<void> setAside(const OutboxMail& mail);
    static constexpr char16_t kUndeliverableFolder[] = u"undeliverable";

private:
    QString directory_;
    Clock clock_;
    std::shared_ptr<platform::MailQueue> queue_;
    std::function<void()> onNewMail_;
};

}  // namespace server
