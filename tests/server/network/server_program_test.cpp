/*
 * Runs the built server executable as a child process and checks it from outside, through its
 * printed lines, its exit code, its files and its network answers. A serving test gives the
 * program a data folder inside a temporary directory, waits for the listening line and joins the
 * printed URL and SHA-256 fingerprint into a pinned address. Client objects then share one
 * connection, so a sign-in on the auth object is what later document requests on that connection
 * are judged by. Connections are closed or finished with before SIGTERM, and the exit code is read
 * only after the process has ended. The data folder outlives a single process, which lets a second
 * start find the same certificate, accounts and documents.
 */
#include "platform/remote/remote_auth.h"
#include "platform/remote/remote_connection.h"
#include "platform/remote/remote_documents.h"
#include "platform/remote/pending_writes.h"
#include "platform/remote/wire_codec.h"
#include "platform/firestore/firestore.h"
#include "platform/value/value_json.h"
#include "tests/support/test_support.h"

#include "server/network/server_certificate.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;
using testing_support::processEventsUntil;
using testing_support::run;

namespace {

// The server program as an administrator starts it: on loopback over its own data
// folder, naming its address and certificate fingerprint, ending cleanly on SIGTERM.
TEST(ServerProgramTest, ServesOnLoopbackWithItsPrintedFingerprint) {
    // Declared before the process so that it is destroyed after it: an early return from a failed
    // assertion kills the server first, and only then is its data folder deleted.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = QDir(dir.path()).filePath(u"data"_s);
    QProcess server;
    server.setProgram(QStringLiteral(KESTROVA_SERVER_PROGRAM));
    // Port 0 lets the system choose a free port, so tests running side by side do not collide. The
    // real port is known only from the listening line.
    server.setArguments({u"--data"_s, data, u"--port"_s, u"0"_s});
    server.start();
    ASSERT_TRUE(server.waitForStarted());
    QString line;
    // The wait also ends when the process has stopped, so a server that fails to start shows its
    // error output at once instead of using up the whole wait. Reading only when a full line is
    // there keeps half a line from reaching the pattern.
    ASSERT_TRUE(processEventsUntil([&] {
        if (server.canReadLine()) line = QString::fromUtf8(server.readLine()).trimmed();
        return !line.isEmpty() || server.state() == QProcess::NotRunning;
    })) << server.readAllStandardError().toStdString();
    // The first capture is the URL with its real port, the second the 64 hex digits that write out
    // the 32 bytes of a SHA-256. The anchors make extra text on the line a failure.
    const QRegularExpressionMatch match =
        QRegularExpression(u"^kestrova-server listening on (wss://127\\.0\\.0\\.1:\\d+) certificate SHA-256 ([0-9a-f]{64})$"_s).match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString() << server.readAllStandardError().toStdString();

    // The certificate and its key are the owner's alone.
    for (const auto* file : {u"server/server.crt", u"server/server.key"})
        EXPECT_EQ(QFileInfo(QDir(data).filePath(QString::fromUtf16(file))).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                  QFile::Permissions());

    {
        auto address = remote::ServerAddress::parse(match.captured(1) + u"#sha256="_s + match.captured(2));
        ASSERT_TRUE(address);
        remote::RemoteConnection connection(*address);
        remote::RemoteAuth auth(connection, Clock::system());
        // Both objects work over the same connection. As the sign-in below fails, the read that
        // follows goes out with no identity.
        auto documents = remote::RemoteDocuments::open(connection);
        // It answers, through its own sign-in and rules: nobody signed in may read nothing.
        auto signedIn = run(auth.signInWithEmailAndPassword(u"nobody@example.com"_s, u"not a password"_s));
        ASSERT_FALSE(signedIn);
        // The data folder is new and holds no such account, yet the code is the one a wrong
        // password gets, so the answer does not tell whether an address is registered.
        EXPECT_EQ(signedIn.error().code, u"wrong-password");
        auto read = run(documents->doc(u"accounts/A1"_s).get());
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().code, u"unauthenticated");

        // A pairing names this server with its fingerprint, for the joining computer to pin.
        auto pairing = run(connection.call(u"function"_s,
                                           QCborMap{{u"path"_s, u"/functions/requestPairing"_s},
                                                    {u"body"_s, QByteArray(R"({"deviceName": "Mia's PC", "platform": "linux"})")},
                                                    {u"type"_s, u"application/json"_s}},
                                           false));
        // Two layers can fail separately: the call itself, checked here, and the function it
        // carried, whose HTTP status is a field of the answer.
        ASSERT_TRUE(pairing) << pairing.error().message.toStdString();
        ASSERT_EQ(pairing->toMap().value(u"status"_s).toInteger(), 200);
        // The function's JSON travels as bytes inside the CBOR answer, so it has to be parsed as a
        // second step.
        auto answer = parseJson(QByteArrayView(pairing->toMap().value(u"body"_s).toByteArray()));
        ASSERT_TRUE(answer);
        EXPECT_EQ((*answer)[u"server"], Value(address->toString()));
    }

    // On Unix this sends SIGTERM, which the program can handle, unlike kill(). Up to 30 seconds
    // are allowed for it to close.
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(30000));
    // An exit code means something only after a normal exit, so a crash is ruled out first.
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);

    // The same certificate on the next start, and its fingerprint for pairing.
    QProcess print;
    // This run prints and ends by itself. A certificate made anew at each start would give digits
    // other than those captured from the first run, and computers already paired would no longer
    // accept the server.
    print.start(QStringLiteral(KESTROVA_SERVER_PROGRAM), {u"--data"_s, data, u"--print-fingerprint"_s});
    ASSERT_TRUE(print.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(print.readAllStandardOutput()).trimmed(), match.captured(2));
}

// What the command line may not say ends the program with a sentence, before it opens anything.
TEST(ServerProgramTest, RefusesBadSettings) {
    QTemporaryDir dir;
    const QString data = QDir(dir.path()).filePath(u"data"_s);
    // Ten command lines, each wrong in one way. The first port, 70000, is above 65535, the highest
    // a TCP port can be.
    for (const QStringList& arguments :
         {QStringList{u"--port"_s, u"70000"_s}, QStringList{u"--address"_s, u"not-an-address"_s},
          QStringList{u"--certificate"_s, u"/nowhere.crt"_s}, QStringList{u"--bogus"_s},
          // Every address, but nothing to tell the other computers: no pairing could name it.
          QStringList{u"--address"_s, u"0.0.0.0"_s}, QStringList{u"--address"_s, u"::"_s},
          QStringList{u"--public-address"_s, u"0.0.0.0"_s}, QStringList{u"--public-address"_s, u"a b/c"_s},
          QStringList{u"--public-address"_s, u""_s}, QStringList{u"--public-address"_s, u"-lead.example"_s}}) {
        QProcess server;
        // A data folder is passed each time, so the refusal comes from the argument under test and
        // not from a missing folder.
        server.start(QStringLiteral(KESTROVA_SERVER_PROGRAM), QStringList{u"--data"_s, data} + arguments);
        // A program that accepted the setting would go on serving, and this wait would fail after
        // 30 seconds.
        ASSERT_TRUE(server.waitForFinished(30000));
        EXPECT_EQ(server.exitCode(), 1) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(server.readAllStandardError().startsWith("kestrova-server: "));
        // The folder is shared by all ten runs, so a store created by one of them would fail this
        // check in the later ones as well.
        EXPECT_FALSE(QFileInfo::exists(QDir(data).filePath(u"documents.sqlite"_s)));
    }
}

// Behind a name the family's computers know, the server announces that name, not the
// address it listens on.
TEST(ServerProgramTest, PairingsNameThePublicAddress) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = QDir(dir.path()).filePath(u"data"_s);
    QProcess server;
    server.start(QStringLiteral(KESTROVA_SERVER_PROGRAM),
                 {u"--data"_s, data, u"--port"_s, u"0"_s, u"--public-address"_s, u"family-server.test"_s});
    ASSERT_TRUE(server.waitForStarted());
    QStringList lines;
    // Several lines can arrive together, so each pass takes all that are complete. Three are
    // expected, in this order: listening, address and pages.
    ASSERT_TRUE(processEventsUntil([&] {
        while (server.canReadLine()) lines << QString::fromUtf8(server.readLine()).trimmed();
        return lines.size() >= 3 || server.state() == QProcess::NotRunning;
    })) << server.readAllStandardError().toStdString();
    ASSERT_EQ(lines.size(), 3) << server.readAllStandardError().toStdString();
    // The groups are nested: 1 is the whole URL, 2 only its port and 3 the fingerprint. The port
    // is needed alone because the announced address joins it to another host name.
    const QRegularExpressionMatch listening =
        QRegularExpression(u"^kestrova-server listening on (wss://127\\.0\\.0\\.1:(\\d+)) certificate SHA-256 ([0-9a-f]{64})$"_s)
            .match(lines[0]);
    ASSERT_TRUE(listening.hasMatch()) << lines[0].toStdString();
    const QString announced =
        u"wss://family-server.test:"_s + listening.captured(2) + u"#sha256="_s + listening.captured(3);
    EXPECT_EQ(lines[1], u"kestrova-server address "_s + announced);
    const QRegularExpressionMatch pages =
        QRegularExpression(u"^kestrova-server pages (https://family-server\\.test:(\\d+))$"_s).match(lines[2]);
    ASSERT_TRUE(pages.hasMatch()) << lines[2].toStdString();
    {
        // The pages a mail links to answer there, over the server's certificate.
        QNetworkAccessManager manager;
        // Goes straight to the loopback address even where the machine has a proxy configured.
        manager.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest request(QUrl(u"https://127.0.0.1:"_s + pages.captured(2) + u"/__/auth/action"_s));
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        // Qt lets the errors be ignored only while this signal is being handled, so the
        // fingerprint is compared here. With another certificate the errors stand and the request
        // fails.
        QObject::connect(reply.get(), &QNetworkReply::sslErrors, reply.get(), [&](const QList<QSslError>&) {
            // Pinned as the computers pin it: by the fingerprint the server printed.
            if (server::certificateFingerprint(reply->sslConfiguration().peerCertificate()) == listening.captured(3))
                reply->ignoreSslErrors();
        });
        // A reply is finished after a failure too, so the wait does not hang. The status below
        // tells the cases apart, since a request that got no HTTP answer reads as 0.
        ASSERT_TRUE(processEventsUntil([&] { return reply->isFinished(); }));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200)
            << reply->errorString().toStdString();
    }
    {
        // The client connects to the loopback address, while the pairing below must still name the
        // public one. What is announced comes from the setting and not from how the caller got
        // here.
        auto address = remote::ServerAddress::parse(listening.captured(1) + u"#sha256="_s + listening.captured(3));
        ASSERT_TRUE(address);
        remote::RemoteConnection connection(*address);
        auto pairing = run(connection.call(u"function"_s,
                                           QCborMap{{u"path"_s, u"/functions/requestPairing"_s},
                                                    {u"body"_s, QByteArray(R"({"deviceName": "Mia's PC", "platform": "linux"})")},
                                                    {u"type"_s, u"application/json"_s}},
                                           false));
        ASSERT_TRUE(pairing) << pairing.error().message.toStdString();
        auto answer = parseJson(QByteArrayView(pairing->toMap().value(u"body"_s).toByteArray()));
        ASSERT_TRUE(answer);
        EXPECT_EQ((*answer)[u"server"], Value(announced));
        EXPECT_FALSE(answer->asMap()->contains(u"url"_s)) << "no loopback pages address for another computer";

        // A password reset mailed to a member links to the pages where they can be opened.
        remote::RemoteAuth auth(connection, Clock::system());
        ASSERT_TRUE(run(auth.createUserWithEmailAndPassword(u"ann@family.test"_s, u"Anns-pass-1"_s)));
        ASSERT_TRUE(run(auth.sendPasswordResetEmail(u"ann@family.test"_s)));
        QString mailed;
        // The mail is written by the other process, so the folder is looked at again on each pass.
        // A file that cannot be opened yet, or is still empty, adds nothing and is read again next
        // time.
        ASSERT_TRUE(processEventsUntil([&] {
            for (const QFileInfo& file : QDir(QDir(data).filePath(u"outbox"_s)).entryInfoList({u"*.json"_s}, QDir::Files)) {
                QFile mail(file.filePath());
                if (mail.open(QIODevice::ReadOnly)) mailed += QString::fromUtf8(mail.readAll());
            }
            return !mailed.isEmpty();
        }));
        // The link must begin with the address from the pages line, port included, and go on into
        // the query.
        EXPECT_TRUE(mailed.contains(pages.captured(1) + u"/__/auth/action?"_s)) << mailed.toStdString();
        // A loopback link would lead whoever opens the mail to their own computer.
        EXPECT_FALSE(mailed.contains(u"127.0.0.1"_s)) << mailed.toStdString();
    }
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(30000));
    EXPECT_EQ(server.exitCode(), 0);
}

// A write applied just before the server was killed, its answer never heard, is sent
// again to the server started anew: its id was committed with it, so it is answered as
// the first time and an increment counts once.
TEST(ServerProgramTest, AWriteAppliedBeforeAKillLandsOnceWhenSentAgain) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = QDir(dir.path()).filePath(u"data"_s);
    QProcess server;
    // Filled by startServer, as the address is known only once the program has printed it.
    std::optional<remote::ServerAddress> address;
    // Starts the program and leaves its pinned address in `address`. A failed ASSERT inside a
    // lambda returns from the lambda only, so the callers ask HasFatalFailure() before going on.
    const auto startServer = [&](const QString& port) {
        server.start(QStringLiteral(KESTROVA_SERVER_PROGRAM),
                     {u"--data"_s, data, u"--port"_s, port, u"--pages-port"_s, u"0"_s});
        ASSERT_TRUE(server.waitForStarted());
        QString line;
        ASSERT_TRUE(processEventsUntil([&] {
            if (server.canReadLine()) line = QString::fromUtf8(server.readLine()).trimmed();
            return !line.isEmpty() || server.state() == QProcess::NotRunning;
        }));
        const QRegularExpressionMatch match =
            QRegularExpression(u"^kestrova-server listening on (wss://\\S+) certificate SHA-256 ([0-9a-f]{64})$"_s).match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString() << server.readAllStandardError().toStdString();
        auto parsed = remote::ServerAddress::parse(match.captured(1) + u"#sha256="_s + match.captured(2));
        ASSERT_TRUE(parsed);
        address = *parsed;
    };
    startServer(u"0"_s);
    if (::testing::Test::HasFatalFailure()) return;

    // The path stays empty until the account exists, because the document is named after its uid.
    // `send` captures the mutation by reference and so sees the path set later.
    firestore::Mutation increment{firestore::Mutation::Kind::Update, QString(), {}, {}, {}};
    increment.updates = firestore::Mutation::parseUpdates({{u"n"_s, Value::increment(Value(5))}}).value();
    // Made once and used in both runs of the server: this id is the only thing that marks the
    // second sending as the same write.
    const QString writeId = remote::PendingWrites::newWriteId();
    QString path;
    // Makes the commit request by hand instead of through the document store, so that the test
    // decides which write id goes with it.
    const auto send = [&](remote::RemoteConnection& connection, const QString& id) {
        return run(connection.call(
            u"commit"_s,
            QCborMap{{u"w"_s, QCborArray{remote::encodeMutation(increment)}}, {u"v"_s, QCborMap()}, {u"wid"_s, id}}));
    };
    {
        remote::RemoteConnection connection(*address);
        remote::RemoteAuth auth(connection, Clock::system());
        ASSERT_TRUE(run(auth.createUserWithEmailAndPassword(u"ann@family.test"_s, u"Anns-pass-1"_s)));
        path = u"users/"_s + auth.currentUser()->uid;
        increment.path = path;
        auto documents = remote::RemoteDocuments::open(connection);
        // Starts the count at 0, so the value read later is 5 times the number of increments that
        // took effect.
        ASSERT_TRUE(run(documents->doc(path).set({{u"n"_s, 0}})));
        // Applied; the server is killed before its answer could count for anything.
        ASSERT_TRUE(send(connection, writeId));
    }
    // On Unix this is SIGKILL: the program gets no chance to close or flush anything, so only what
    // was already stored can be there on the next start.
    server.kill();
    ASSERT_TRUE(server.waitForFinished(30000));
    // The same port is asked for again, and `address` is replaced from the new listening line.
    startServer(QString::number(address->url.port()));
    if (::testing::Test::HasFatalFailure()) return;

    remote::RemoteConnection connection(*address);
    remote::RemoteAuth auth(connection, Clock::system());
    ASSERT_TRUE(run(auth.signInWithEmailAndPassword(u"ann@family.test"_s, u"Anns-pass-1"_s)));
    auto documents = remote::RemoteDocuments::open(connection);
    // A failed read gives a null value, which equals neither 5 nor 10, so it cannot pass for a
    // count.
    const auto counted = [&] {
        auto read = run(documents->doc(path).get());
        return read ? read->data().value(u"n"_s) : Value();
    };
    // Checked before the resend, so that a lost first write made good by the second is not taken
    // for a single landing.
    EXPECT_EQ(counted(), Value(5));
    auto again = send(connection, writeId);
    ASSERT_TRUE(again) << again.error().message.toStdString();
    // Applied again, the increment would have made this 10.
    EXPECT_EQ(counted(), Value(5));
    // The same mutation under a new id does count, 5 + 5 = 10, so writes are recognised by their
    // id and not by what they contain.
    ASSERT_TRUE(send(connection, remote::PendingWrites::newWriteId()));  // another write
    EXPECT_EQ(counted(), Value(10));
    // The ids' marks are the server's own: a member can neither read nor list them.
    EXPECT_EQ(run(documents->doc(u"writeIds/x"_s).get()).error().code, u"permission-denied"_s);
    EXPECT_FALSE(run(documents->collection(u"writeIds"_s).get()));

    server.terminate();
    ASSERT_TRUE(server.waitForFinished(30000));
    EXPECT_EQ(server.exitCode(), 0);
}

}  // namespace
