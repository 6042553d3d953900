// Server processes over one database share the outbox: each mail is claimed by one of
// them and sent once, and a claim left by a process that ended runs out.

#include "platform/backend/embedded_backend.h"
#include "platform/postgres/pg_connection.h"
#include "platform/postgres/pg_database.h"
#include "platform/postgres/pg_mail_queue.h"
#include "platform/postgres/pg_shared_stores.h"
#include "server/mail/mail_delivery.h"
#include "server/outbox.h"
#include "server/server.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/manual_clock.h"
#include "tests/support/postgres_cluster.h"
#include "tests/support/smtp_sink.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::postgres::PgConnection;
using platform::postgres::PgMailQueue;
using testing_support::processEventsUntil;

namespace {

// One server process's side of the outbox: its own folder, the shared queue.
struct SharedOutboxProcess {
    // The order is needed: the delivery works on the outbox and the outbox on the queue, and
    // members are destroyed from the last to the first.
    std::shared_ptr<PgMailQueue> queue;
    std::unique_ptr<server::Outbox> outbox;
    std::unique_ptr<server::MailDelivery> delivery;
};

class SharedOutboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The macro must come first, since nothing else gives dsn_ its value and the lines below
        // connect with it.
        KESTROVA_REQUIRE_POSTGRES(dsn_);
        ASSERT_TRUE(platform::postgres::prepareDatabase(dsn_));
        ASSERT_TRUE(sink_.isListening());
        for (int i = 0; i < 2; ++i) {
            auto connection = PgConnection::open(dsn_);
            ASSERT_TRUE(connection) << connection.error().message.toStdString();
            auto& process = processes_[i];
            // Each process has a connection of its own, as separate programs would, so the two
            // meet only in the database.
            process.queue = std::make_shared<PgMailQueue>(std::move(*connection));
            // The folders differ, so a mail that one process keeps can be seen by the other only
            // through the shared queue. Both outboxes read the same clock, so that due times and
            // the ends of claims mean the same to both.
            process.outbox = std::make_unique<server::Outbox>(QDir(dir_.path()).filePath(u"outbox%1"_s.arg(i)),
                                                              [this] { return clock_.now(); });
            process.outbox->useSharedQueue(process.queue);
            process.delivery = std::make_unique<server::MailDelivery>(
                platform::MailRelay{u"127.0.0.1"_s, sink_.port(), platform::MailRelay::Security::None, QString(),
                                    QString(), u"kestrova@family.test"_s},
                *process.outbox, clock_);
        }
    }
    void TearDown() override {
        // The delivery can be null, either because SetUp stopped early or because a test ended
        // that process on purpose. The others must be idle before the sink is destroyed.
        for (auto& process : processes_)
            if (process.delivery) EXPECT_TRUE(processEventsUntil([&] { return !process.delivery->busy(); }));
    }

    // Both processes look at the outbox at once and finish their passes.
    void deliverOnBoth() {
        // Both passes are started before either is waited for, so that they compete for the same
        // mails.
        processes_[0].delivery->deliverDue();
        processes_[1].delivery->deliverDue();
        ASSERT_TRUE(processEventsUntil(
            [&] { return !processes_[0].delivery->busy() && !processes_[1].delivery->busy(); }));
    }
    // Sorted, because the order in which two processes send is not fixed. Doubles are kept, so a
    // mail sent twice makes the list differ from the expected one.
    QStringList subjectsSent() const {
        QStringList subjects;
        for (const auto& mail : sink_.mails()) subjects << QString::fromUtf8(mail.header("Subject"));
        subjects.sort();
        return subjects;
    }

    QString dsn_;
    QTemporaryDir dir_;
    // Declared before processes_, as is the sink, so both outlive the outboxes and deliveries that
    // use them.
    testing_support::ManualClock clock_{QDateTime::currentDateTimeUtc()};
    testing_support::SmtpSink sink_;
    SharedOutboxProcess processes_[2];
};

TEST_F(SharedOutboxTest, EachMailIsSentOnceByOneProcessAndKeptInNoFolder) {
    QStringList subjects;
    for (int i = 0; i < 12; ++i) {
        // Padded to two digits so that sorting as text keeps the order of sending; without it
        // "Code 10" would come before "Code 2" and the comparison would fail.
        subjects << u"Code %1"_s.arg(i, 2, 10, QChar(u'0'));
        // The processes take turns, so each puts six of the twelve mails into the queue.
        auto sent = processes_[i % 2].outbox->send(platform::MailMessage{u"ann@family.test"_s, subjects.last(), u"x"_s});
        ASSERT_TRUE(sent) << sent.error().message.toStdString();
    }
    // Each process sees every mail, whichever kept it.
    EXPECT_EQ(processes_[0].outbox->mails().size(), 12u);
    EXPECT_EQ(processes_[1].outbox->mails().size(), 12u);

    deliverOnBoth();
    EXPECT_EQ(subjectsSent(), subjects);  // all of them, none twice
    EXPECT_TRUE(processes_[0].outbox->mails().empty());
    EXPECT_TRUE(processes_[1].outbox->mails().empty());
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(QDir(QDir(dir_.path()).filePath(u"outbox%1"_s.arg(i))).entryList(QDir::Files).isEmpty());
}

TEST_F(SharedOutboxTest, AClaimLeftByAProcessThatEndedRunsOut) {
    // Stands for a crash between claiming and sending: the mail is still in the queue, held by a
    // process that will never finish it.
    ASSERT_TRUE(processes_[0].outbox->send(platform::MailMessage{u"bo@family.test"_s, u"Left behind"_s, u"x"_s}));
    const auto mails = processes_[0].outbox->mails();
    ASSERT_EQ(mails.size(), 1u);
    // The first process claimed it and ended before sending.
    ASSERT_TRUE(processes_[0].outbox->claim(mails.front(), clock_.now(), clock_.now().addSecs(600)));
    // Without its delivery the first process can send nothing more, so a mail that arrives later
    // was sent by the second.
    processes_[0].delivery.reset();

    processes_[1].delivery->deliverDue();
    ASSERT_TRUE(processEventsUntil([&] { return !processes_[1].delivery->busy(); }));
    EXPECT_TRUE(sink_.mails().empty());
    // Waiting, and not due before the claim ends.
    const auto waiting = processes_[1].outbox->mails();
    ASSERT_EQ(waiting.size(), 1u);
    // A claim shows itself to the others as a later next attempt. That is how the second process
    // knows to leave the mail alone, and also what frees it again with no one to clean up.
    EXPECT_EQ(waiting.front().nextAttempt, clock_.now().addSecs(600));

    // One second past the 600 s of the claim, so the mail is due again and the second process can
    // claim it for itself.
    clock_.advance(std::chrono::seconds(601));
    processes_[1].delivery->deliverDue();
    ASSERT_TRUE(processEventsUntil([&] { return !processes_[1].delivery->busy(); }));
    EXPECT_EQ(subjectsSent(), QStringList{u"Left behind"_s});
    EXPECT_TRUE(processes_[1].outbox->mails().empty());
}

// The count of failures and the time of the next try belong to the mail in the shared queue, not
// to the process that failed, so the second process must keep to a wait it did not cause.
TEST_F(SharedOutboxTest, AFailedTryWaitsForItsTimeOnEveryProcess) {
    sink_.refuseWith(451);
    ASSERT_TRUE(processes_[0].outbox->send(platform::MailMessage{u"cy@family.test"_s, u"Try later"_s, u"x"_s}));
    processes_[0].delivery->deliverDue();
    ASSERT_TRUE(processEventsUntil([&] { return !processes_[0].delivery->busy(); }));
    ASSERT_EQ(sink_.refusedMails(), 1);
    // The relay accepts mail again before the second process looks, so an empty sink means that it
    // waited and not that it was refused.
    sink_.refuseWith(std::nullopt);
    // The other process does not try it before its time.
    processes_[1].delivery->deliverDue();
    ASSERT_TRUE(processEventsUntil([&] { return !processes_[1].delivery->busy(); }));
    EXPECT_TRUE(sink_.mails().empty());
    const auto waiting = processes_[1].outbox->mails();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting.front().failedAttempts, 1);

    // Past the wait after one failure the mail is due for both processes, and both look at once.
    // Still only one copy may arrive.
    clock_.advance(processes_[1].delivery->retryWait(1) + std::chrono::seconds(1));
    deliverOnBoth();
    EXPECT_EQ(subjectsSent(), QStringList{u"Try later"_s});
}

// Two servers as the program assembles them over one database: the mails either keeps
// are sent once each by one of them.
TEST_F(SharedOutboxTest, TwoServersOverOneDatabaseSendEachMailOnce) {
    // The servers are built over the backends and are declared after them, so they are destroyed
    // first even when an ASSERT ends the test early.
    std::unique_ptr<platform::EmbeddedBackend> backends[2];
    std::unique_ptr<server::Server> servers[2];
    for (int i = 0; i < 2; ++i) {
        backends[i] = std::make_unique<platform::EmbeddedBackend>(QDir(dir_.path()).filePath(u"server%1"_s.arg(i)),
                                                                  clock_);
        backends[i]->setAuthOptions(testing_support::cheapAuthOptions());
        backends[i]->setMailRelay(platform::MailRelay{u"127.0.0.1"_s, sink_.port(), platform::MailRelay::Security::None,
                                                      QString(), QString(), u"kestrova@family.test"_s});
        auto stores = platform::postgres::openSharedStores(dsn_, platform::postgres::BlobPlace::Database, {});
        ASSERT_TRUE(stores) << stores.error().message.toStdString();
        // The stores and the relay are handed over before the backend is opened and the server
        // made, so that the server starts with both.
        backends[i]->useSharedStores(std::move(*stores));
        ASSERT_TRUE(backends[i]->open());
        servers[i] = std::make_unique<server::Server>(*backends[i]);
        ASSERT_TRUE(servers[i]->mailDelivery());
        // Makes sure that the test is about the shared queue: with an outbox of its own, each
        // server would send its mails once without any claim.
        ASSERT_TRUE(servers[i]->outbox().isShared());
    }
    QStringList subjects;
    for (int i = 0; i < 6; ++i) {
        subjects << u"Link %1"_s.arg(i);
        ASSERT_TRUE(servers[i % 2]->outbox().send(platform::MailMessage{u"ann@family.test"_s, subjects.last(), u"x"_s}));
    }
    servers[0]->mailDelivery()->deliverDue();
    servers[1]->mailDelivery()->deliverDue();
    ASSERT_TRUE(processEventsUntil([&] {
        // At least six, not exactly six: with a seventh mail the wait still ends, and the
        // comparison below reports the double by its subject.
        return sink_.mails().size() >= 6 && !servers[0]->mailDelivery()->busy() && !servers[1]->mailDelivery()->busy();
    }));
    // Gives a second copy still on its way the chance to arrive before the mails are compared.
    testing_support::drainEvents();
    EXPECT_EQ(subjectsSent(), subjects);
    EXPECT_TRUE(servers[1]->outbox().mails().empty());
    // The servers end here, while their backends and the sink are still there.
    for (auto& server : servers) server.reset();
}

// Rehearsing keeps nothing, in the database as in the folder.
TEST_F(SharedOutboxTest, ARehearsalKeepsNothing) {
    // The rehearsal itself must succeed. The check looks through the other process, which would
    // see the mail if it had been put into the database.
    ASSERT_TRUE(processes_[0].outbox->rehearse(platform::MailMessage{u"dee@family.test"_s, u"Not sent"_s, u"x"_s}));
    EXPECT_TRUE(processes_[1].outbox->mails().empty());
}

}  // namespace
