#pragma once

#include "platform/backend/mail_queue.h"
#include "platform/postgres/schema_migrations.h"

#include <memory>
#include <mutex>

namespace platform::postgres {

class PgConnection;

// The outgoing mails in the shared database (table "outbox_mails", area "server
// records"). A claim is a lease written on the row, taken with FOR UPDATE SKIP LOCKED:
// of the processes that try one mail together, exactly one gets it, and none waits; a
// process that dies while sending leaves a lease that ends, and another sends the mail
// then. Times are milliseconds of the server's clock. Safe to call from any thread.
class PgMailQueue final : public MailQueue {
public:
    // The schema steps of the server's own records: the mails, the key reads and the
    // sinks' records (area "server records").
    static std::vector<MigrationStep> migrationSteps();
    static constexpr char16_t kArea[] = u"server records";

    explicit PgMailQueue(std::unique_ptr<PgConnection> connection);
    ~PgMailQueue() override;

    Expected<qint64> add(const QString& to, const QString& subject, const QString& body,
                         const QDateTime& time) override;
    Expected<void> rehearse(const QString& to, const QString& subject, const QString& body,
                            const QDateTime& time) override;
    Expected<std::vector<QueuedMail>> waiting() override;
    Expected<bool> claim(qint64 id, const QDateTime& now, const QDateTime& until) override;
    Expected<void> remove(qint64 id) override;
    Expected<void> noteFailedAttempt(qint64 id, const QDateTime& nextAttempt) override;
    Expected<void> setAside(qint64 id) override;

private:
    void reconnectIfLost();

    std::mutex mutex_;
    std::unique_ptr<PgConnection> connection_;
};

}  // namespace platform::postgres
