#pragma once

#include "platform/core/expected.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace platform {

// One mail waiting in a shared queue.
struct QueuedMail {
    qint64 id = 0;
    QString to;
    QString subject;
    QString body;
    QDateTime time;  // UTC, when it was queued
    int failedAttempts = 0;
    // When it may be tried next (invalid: at once); a mail another process is sending
    // is not due before its claim ends.
    QDateTime nextAttempt;
};

// The service's outgoing mails in a database that several server processes share, in
// place of the data folder's outbox. A process claims a mail before sending it, so one
// process sends each; a claim lasts until the send's outcome is noted, or until `until`
// when its process ended without noting one. Used on one thread.
class MailQueue {
public:
    virtual ~MailQueue() = default;

    virtual Expected<qint64> add(const QString& to, const QString& subject, const QString& body,
                                 const QDateTime& time) = 0;
    // The same work as add() for a mail that is not kept (a step whose timing must not
    // tell whether a mail was sent).
    virtual Expected<void> rehearse(const QString& to, const QString& subject, const QString& body,
                                    const QDateTime& time) = 0;
    // Every mail waiting (not set aside), oldest first.
    virtual Expected<std::vector<QueuedMail>> waiting() = 0;
    // Claims the mail when it is due at `now` and no other process holds it; false when
    // it is gone, not due or held.
    virtual Expected<bool> claim(qint64 id, const QDateTime& now, const QDateTime& until) = 0;
    virtual Expected<void> remove(qint64 id) = 0;
    // Counts a failed try and frees the claim until `nextAttempt`.
    virtual Expected<void> noteFailedAttempt(qint64 id, const QDateTime& nextAttempt) = 0;
    // Keeps the mail where nothing tries it again.
    virtual Expected<void> setAside(qint64 id) = 0;
};

}  // namespace platform
