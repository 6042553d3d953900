// The service's mails leave through the relay the installation names: tested against an
// SMTP server on loopback that the fixture starts, with the back end's clock in hand.

#include "server/mail/mail_delivery.h"
#include "server/mail/smtp_message.h"
#include "tests/server/functions/functions_fixture.h"
#include "tests/support/smtp_sink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

using namespace functions_testing;
using namespace Qt::StringLiterals;
using platform::Value;

namespace {

// Everything the back end logs while a test runs.
std::vector<QString>* mailDeliveryLog = nullptr;

// Qt takes a message handler as a plain function pointer, which can carry no fixture with it, so
// the lines reach the running test through the global pointer. While the pointer is null, messages
// are dropped.
void recordMailDeliveryLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (mailDeliveryLog) mailDeliveryLog->push_back(message);
}

constexpr char kRelayUser[] = "kestrova@family.test";
constexpr char kRelayPassword[] = "relay-Pa55-word";

class MailDeliveryTest : public FunctionsTest {
protected:
    // The order matters. The sink must listen and the password file must exist before relay() is
    // called, because it reads the sink's port and the file's path. The relay and the log handler
    // are set before the base SetUp, so the server finds the relay when it is made and its first
    // lines are recorded too.
    void SetUp() override {
        ASSERT_TRUE(sink.isListening());
        sink.requireLogin(QString::fromLatin1(kRelayUser), QString::fromLatin1(kRelayPassword));
        passwordFile = QDir(dir.path()).filePath(u"relay-password"_s);
        QFile file(passwordFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file ends in a newline that is no part of the password: the sink expects the bare
        // word, so a login works only if the reader drops the line end.
        file.write(QByteArray(kRelayPassword) + '\n');
        file.close();
        // Access for the owner alone is part of the setup. The PasswordFileOthersMayRead case
        // below shows that a file others may read makes the try fail.
        ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        backend.setMailRelay(relay());
        mailDeliveryLog = &log;
        previousHandler = qInstallMessageHandler(recordMailDeliveryLog);
        FunctionsTest::SetUp();
        ASSERT_TRUE(server->mailDelivery());
    }
    // The sink is a member of this class and the server belongs to the base, so without the reset
    // here the sink would be destroyed first. The handler stays in place until the server is gone,
    // so that what it logs while closing is also searched for the password, after every test of
    // this fixture.
    void TearDown() override {
        // Nothing is left under way when the sink goes.
        EXPECT_TRUE(testing_support::processEventsUntil([&] { return !delivery().busy(); }));
        server.reset();
        qInstallMessageHandler(previousHandler);
        mailDeliveryLog = nullptr;
        for (const QString& line : log) EXPECT_FALSE(line.contains(QString::fromLatin1(kRelayPassword))) << "logged";
    }

    // Virtual so that a derived fixture can change one setting. SetUp calls it, not a constructor,
    // so the override is the one that runs.
    virtual platform::MailRelay relay() {
        return platform::MailRelay{u"127.0.0.1"_s,
                                   sink.port(),
                                   platform::MailRelay::Security::None,
                                   QString::fromLatin1(kRelayUser),
                                   passwordFile,
                                   u"kestrova@family.test"_s};
    }

    server::MailDelivery& delivery() { return *server->mailDelivery(); }
    // Starts a pass now and waits for its end.
    void deliverNow() {
        // The clock is not moved here, so a pass takes only the mails already due at its present
        // time. An ASSERT that fails in this helper ends the helper, not the test that called it.
        delivery().deliverDue();
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return !delivery().busy(); }));
    }
    void send(const QString& to, const QString& subject, const QString& body) {
        ASSERT_TRUE(server->outbox().send(platform::MailMessage{to, subject, body}));
    }
    // Mails given up for good lie in a subfolder of the outbox, so a listing of the files in the
    // outbox folder itself does not count them.
    QStringList undeliverable() const {
        return QDir(QDir(server->outbox().directory()).filePath(u"undeliverable"_s)).entryList(QDir::Files);
    }
    // Looks for a part of a line, so that the tests hold on to the telling words and not to the
    // whole wording.
    bool logged(const QString& text) const {
        return std::any_of(log.begin(), log.end(), [&](const QString& line) { return line.contains(text); });
    }

    testing_support::SmtpSink sink;
    QString passwordFile;
    std::vector<QString> log;
    QtMessageHandler previousHandler = nullptr;
};

// Follows one mail the whole way: the function call puts it in the outbox, the delivery hands it
// to the sink, and the link read back out of it must still set a password.
TEST_F(MailDeliveryTest, TheWelcomeMailReachesTheRelayAsAMessageAndLeavesTheOutbox) {
    const Caller newUser = signedIn(u"new.parent@family.test"_s, QString());
    auto answer = call(u"sendWelcomeSetPassword"_s, R"({"email": "new.parent@family.test"})", newUser.token);
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    EXPECT_EQ(answer.json[u"mailServer"], Value(true));
    EXPECT_TRUE(answer.json[u"setPasswordLink"].isNull()) << "the link goes only by mail";

    // Three conditions, because the sink has the mail before the delivery has had its answer and
    // cleared the outbox. Waiting for the sink alone could end while the mail is still listed.
    ASSERT_TRUE(testing_support::processEventsUntil(
        [&] { return sink.mails().size() == 1 && server->outbox().mails().empty() && !delivery().busy(); }));
    const auto& mail = sink.mails()[0];
    EXPECT_EQ(mail.user, QString::fromLatin1(kRelayUser)) << "logged in";
    EXPECT_EQ(mail.from, u"kestrova@family.test"_s);
    EXPECT_EQ(mail.recipients, QStringList{u"new.parent@family.test"_s});
    EXPECT_EQ(mail.header("To"), "<new.parent@family.test>");
    EXPECT_EQ(mail.header("From"), "Kestrova <kestrova@family.test>");
    EXPECT_EQ(mail.header("Subject"), "Welcome to Kestrova");
    // The header carries whole seconds, and the clock has not been moved, so the date must be
    // exactly the start time.
    EXPECT_EQ(QDateTime::fromString(QString::fromLatin1(mail.header("Date")), Qt::RFC2822Date), start());
    // The part after the at sign is the domain of the sender's address, here family.test.
    EXPECT_TRUE(QRegularExpression(u"^<[0-9a-f]{32}@family\\.test>$"_s)
                    .match(QString::fromLatin1(mail.header("Message-ID")))
                    .hasMatch())
        << mail.header("Message-ID").toStdString();
    EXPECT_EQ(mail.header("Content-Type"), "text/plain; charset=UTF-8");

    // The link in the mail chooses the password.
    const QString text = mail.text();
    // Takes the text from the first "http" to the end of that line. The mail arrives with CRLF
    // line ends, so trimmed() is needed to drop the carriage return left behind the link.
    const QString link = text.mid(text.indexOf(u"http"_s)).section(u'\n', 0, 0).trimmed();
    const QString code = platform::AuthStore::actionCodeOfLink(link);
    // Passes only if the code came through the mail whole, so a link broken over two lines would
    // fail here.
    ASSERT_TRUE(testing_support::run(backend.auth().confirmPasswordReset(code, u"chosen-1"_s)));
    EXPECT_TRUE(QDir(server->outbox().directory()).entryList(QDir::Files).isEmpty()) << "nothing kept";
}

TEST_F(MailDeliveryTest, ASubjectInAnyLanguageAndTheTextArriveWhole) {
    // Mixes characters of one to four bytes and is 79 bytes long in UTF-8. An encoded word of 75
    // characters has 63 left for Base64, which hold at most 45 bytes, so this subject needs more
    // than one word.
    const QString subject = u"Grüße aus Łódź — 你好, dein Code ist da: ein recht langer Betreff 🎉"_s;
    // The line that begins with a dot matters: SMTP ends a message with a lone dot, so a leading
    // dot is doubled on the way and must be single again on arrival. The blank line must survive
    // as well.
    const QString body = u"Zeile eins\n.Zeile mit Punkt\n\nÄ ö ü — 🎉\n"_s;
    send(u"ann@family.test"_s, subject, body);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return sink.mails().size() == 1; }));
    const QByteArray header = sink.mails()[0].header("Subject");
    EXPECT_TRUE(header.startsWith("=?UTF-8?B?")) << header.toStdString();
    QString decoded;
    // Folding can leave runs of spaces, hence the skipped empty pieces. Each word is decoded by
    // itself, so a character cut in two between words would come out damaged and fail the
    // comparison below. The cut drops 10 characters in front, "=?UTF-8?B?", and 2 behind, "?=".
    for (const QByteArray& word : header.split(' ')) {
        if (word.isEmpty()) continue;
        ASSERT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?=") && word.size() <= 75) << word.toStdString();
        decoded += QString::fromUtf8(QByteArray::fromBase64(word.mid(10, word.size() - 12)));
    }
    EXPECT_EQ(decoded, subject);
    EXPECT_EQ(sink.mails()[0].text(), QString(body).replace(u"\n"_s, u"\r\n"_s));
}

// A relay that cannot take the mail now: it stays in the outbox and is tried again after
// a wait that doubles, on the back end's clock, until it goes.
struct RelayTroubleCase {
    const char* name;
    // Applied before the mail is sent, so that the very first try fails; mend then undoes exactly
    // this while the same server keeps running.
    std::function<void(testing_support::SmtpSink&, const QString& passwordFile)> trouble;
    std::function<void(testing_support::SmtpSink&, const QString& passwordFile)> mend;
};

// GoogleTest finds this by its name and shows the case's name in a failure, instead of the bytes
// of the struct.
void PrintTo(const RelayTroubleCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class MailRetryTest : public MailDeliveryTest, public ::testing::WithParamInterface<RelayTroubleCase> {};

// Counted from the start, the tries fall at 0, 60 and 180 s. The clock stops one second before
// each later one, at 59 and 179 s, to show that nothing is tried early.
TEST_P(MailRetryTest, AFailedMailStaysAndIsTriedAgainLaterUntilItGoes) {
    GetParam().trouble(sink, passwordFile);
    send(u"ann@family.test"_s, u"Your code"_s, u"1234"_s);
    // No pass is started by hand here: sending is enough to bring about the first try.
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        const auto waiting = server->outbox().mails();
        return !delivery().busy() && waiting.size() == 1 && waiting[0].failedAttempts == 1;
    }));
    EXPECT_EQ(server->outbox().mails()[0].nextAttempt, start().addSecs(60));
    EXPECT_TRUE(sink.mails().empty());
    EXPECT_TRUE(logged(u"trying again in 60 s"_s));

    // Not before its time; then 60 s, 120 s, 240 s apart.
    clock.advance(std::chrono::seconds(59));
    deliverNow();
    EXPECT_EQ(server->outbox().mails()[0].failedAttempts, 1);
    clock.advance(std::chrono::seconds(1));
    deliverNow();
    EXPECT_EQ(server->outbox().mails()[0].failedAttempts, 2);
    EXPECT_EQ(server->outbox().mails()[0].nextAttempt, start().addSecs(60 + 120));

    // Mended before the mail is due, so that the empty sink at 179 s can only mean that the mail
    // is waiting for its time.
    GetParam().mend(sink, passwordFile);
    clock.advance(std::chrono::seconds(119));
    deliverNow();
    EXPECT_TRUE(sink.mails().empty());
    clock.advance(std::chrono::seconds(1));
    deliverNow();
    ASSERT_EQ(sink.mails().size(), 1u);
    EXPECT_EQ(sink.mails()[0].text(), u"1234"_s);
    EXPECT_TRUE(server->outbox().mails().empty());
}

// Writes no newline, unlike SetUp, so the password must be accepted with and without one.
// Rewriting an existing file keeps its permissions, so the WrongPassword case fails for the
// password alone.
void writeRelayPassword(const QString& path, const QByteArray& password) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(password);
}

// In each case the fault counts as passing, a refused login and a missing file as much as a 451
// answer. The password cases can mend only if the file is read again for a later try, since the
// server is not restarted.
INSTANTIATE_TEST_SUITE_P(
    Trouble, MailRetryTest,
    ::testing::Values(
        RelayTroubleCase{"BusyRelay", [](testing_support::SmtpSink& sink, const QString&) { sink.refuseWith(451); },
                         [](testing_support::SmtpSink& sink, const QString&) { sink.refuseWith(std::nullopt); }},
        RelayTroubleCase{
            "WrongPassword",
            [](testing_support::SmtpSink&, const QString& file) { writeRelayPassword(file, "old-one"); },
            [](testing_support::SmtpSink&, const QString& file) { writeRelayPassword(file, kRelayPassword); }},
        RelayTroubleCase{"PasswordFileOthersMayRead",
                         [](testing_support::SmtpSink&, const QString& file) {
                             QFile::setPermissions(
                                 file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
                         },
                         [](testing_support::SmtpSink&, const QString& file) {
                             QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                         }},
        RelayTroubleCase{"PasswordFileGone",
                         [](testing_support::SmtpSink&, const QString& file) { QFile::rename(file, file + u".x"_s); },
                         [](testing_support::SmtpSink&, const QString& file) { QFile::rename(file + u".x"_s, file); }}),
    [](const auto& info) { return std::string(info.param.name); });

// SMTP codes from 500 up are final, those in the 400s temporary. So 550 moves the mail to the
// undeliverable folder after a single try, where 451 above left it waiting.
TEST_F(MailDeliveryTest, AMailTheRelayRefusesForGoodIsSetAsideAtOnce) {
    sink.refuseWith(550);
    send(u"nobody@family.test"_s, u"Your code"_s, u"1234"_s);
    ASSERT_TRUE(testing_support::processEventsUntil(
        [&] { return !delivery().busy() && server->outbox().mails().empty() && undeliverable().size() == 1; }));
    EXPECT_EQ(sink.refusedMails(), 1);
    EXPECT_TRUE(logged(u"set aside"_s));
    // A day is far longer than the longest wait of one hour, so a mail still due for another try
    // would be tried in this pass.
    clock.advance(std::chrono::hours(24));
    deliverNow();
    EXPECT_EQ(sink.refusedMails(), 1) << "not tried again";
}

TEST_F(MailDeliveryTest, TriesAreBoundedAndWaitsStopGrowingAtAnHour) {
    // The wait is 60 s doubled for each failure after the first: the sixth gives 60 x 32 = 1920 s,
    // the seventh would give 3840 s and is cut to 3600 s. The value for 40 shows that the doubling
    // does not overflow on large counts.
    EXPECT_EQ(delivery().retryWait(1), std::chrono::seconds(60));
    EXPECT_EQ(delivery().retryWait(6), std::chrono::seconds(1920));
    EXPECT_EQ(delivery().retryWait(7), std::chrono::seconds(3600));
    EXPECT_EQ(delivery().retryWait(40), std::chrono::seconds(3600));

    sink.refuseWith(421);
    send(u"ann@family.test"_s, u"Your code"_s, u"1234"_s);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !delivery().busy() && sink.refusedMails() == 1; }));
    // The try on sending was the first, and the loop adds seven more, each exactly when its wait
    // is over. The eighth refusal is the last: the mail leaves the outbox for the undeliverable
    // folder.
    for (int tries = 1; tries < 8; ++tries) {
        clock.advance(delivery().retryWait(tries));
        deliverNow();
        ASSERT_EQ(sink.refusedMails(), tries + 1);
    }
    EXPECT_TRUE(server->outbox().mails().empty());
    EXPECT_EQ(undeliverable().size(), 1u) << "kept for whoever keeps the computer";
    clock.advance(std::chrono::hours(24));
    deliverNow();
    EXPECT_EQ(sink.refusedMails(), 8);
}

// What an earlier run left in the outbox goes when the program starts again.
TEST_F(MailDeliveryTest, MailsLeftByAnEarlierRunGoAtTheStart) {
    // The first server goes before the mail is written, so only the one made below can send it.
    // The separate Outbox writes to the folder that server will read.
    server.reset();
    ASSERT_TRUE(
        server::Outbox(QDir(dir.path()).filePath(u"outbox"_s)).send({u"ann@family.test"_s, u"Hi"_s, u"left"_s}));
    server = std::make_unique<server::Server>(backend);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return sink.mails().size() == 1; }));
    EXPECT_EQ(sink.mails()[0].text(), u"left"_s);
}

// A relay that offers no STARTTLS gets nothing, unless the setting says "none".
class MailStartTlsTest : public MailDeliveryTest {
protected:
    // Changes only the security setting; port, login and password file stay right, so the missing
    // STARTTLS is the one reason for the failure.
    platform::MailRelay relay() override {
        auto relay = MailDeliveryTest::relay();
        relay.security = platform::MailRelay::Security::StartTls;
        return relay;
    }
};

TEST_F(MailStartTlsTest, ARelayWithoutStartTlsGetsNothing) {
    send(u"ann@family.test"_s, u"Your code"_s, u"1234"_s);
    // Counted as a passing failure: the mail stays in the outbox with one failed try and is not
    // set aside.
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        const auto waiting = server->outbox().mails();
        return !delivery().busy() && waiting.size() == 1 && waiting[0].failedAttempts == 1;
    }));
    EXPECT_TRUE(sink.mails().empty());
}

// An address that could add a header or an SMTP command never reaches the relay.
TEST(SmtpMessage, AnAddressThatIsNotBareIsRefused) {
    // In turn: a line break that would begin a new header, angle brackets, a space, and no at
    // sign. Subject, text and sender are plain, so the refusal comes from the recipient.
    for (const QString& to : {u"a@b.test\r\nBcc: c@d.test"_s, u"<a@b.test>"_s, u"a b@c.test"_s, u"abc"_s}) {
        const server::OutboxMail mail{to, u"S"_s, u"B"_s, QDateTime::currentDateTimeUtc(), {}};
        EXPECT_FALSE(server::composeSmtpMessage(mail, u"k@family.test"_s)) << to.toStdString();
    }
}

}  // namespace
