#include "platform/remote/remote_auth.h"
#include "platform/remote/remote_connection.h"
#include "platform/remote/remote_documents.h"
#include "platform/firestore/firestore.h"
#include "platform/value/value_json.h"
#include "tests/support/test_support.h"

#include <QDir>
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
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = QDir(dir.path()).filePath(u"data"_s);
    QProcess server;
    server.setProgram(QStringLiteral(KESTROVA_SERVER_PROGRAM));
    server.setArguments({u"--data"_s, data, u"--port"_s, u"0"_s});
    server.start();
    ASSERT_TRUE(server.waitForStarted());
    QString line;
    ASSERT_TRUE(processEventsUntil([&] {
        if (server.canReadLine()) line = QString::fromUtf8(server.readLine()).trimmed();
        return !line.isEmpty() || server.state() == QProcess::NotRunning;
    })) << server.readAllStandardError().toStdString();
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
        auto documents = remote::RemoteDocuments::open(connection);
        // It answers, through its own sign-in and rules: nobody signed in may read nothing.
        auto signedIn = run(auth.signInWithEmailAndPassword(u"nobody@example.com"_s, u"not a password"_s));
        ASSERT_FALSE(signedIn);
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
        ASSERT_TRUE(pairing) << pairing.error().message.toStdString();
        ASSERT_EQ(pairing->toMap().value(u"status"_s).toInteger(), 200);
        auto answer = parseJson(QByteArrayView(pairing->toMap().value(u"body"_s).toByteArray()));
        ASSERT_TRUE(answer);
        EXPECT_EQ((*answer)[u"server"], Value(address->toString()));
    }

    server.terminate();
    ASSERT_TRUE(server.waitForFinished(30000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);

    // The same certificate on the next start, and its fingerprint for pairing.
    QProcess print;
    print.start(QStringLiteral(KESTROVA_SERVER_PROGRAM), {u"--data"_s, data, u"--print-fingerprint"_s});
    ASSERT_TRUE(print.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(print.readAllStandardOutput()).trimmed(), match.captured(2));
}

// What the command line may not say ends the program with a sentence, before it opens anything.
TEST(ServerProgramTest, RefusesBadSettings) {
    QTemporaryDir dir;
    const QString data = QDir(dir.path()).filePath(u"data"_s);
    for (const QStringList& arguments :
         {QStringList{u"--port"_s, u"70000"_s}, QStringList{u"--address"_s, u"not-an-address"_s},
          QStringList{u"--certificate"_s, u"/nowhere.crt"_s}, QStringList{u"--bogus"_s},
          // Every address, but nothing to tell the other computers: no pairing could name it.
          QStringList{u"--address"_s, u"0.0.0.0"_s}, QStringList{u"--address"_s, u"::"_s},
          QStringList{u"--public-address"_s, u"0.0.0.0"_s}, QStringList{u"--public-address"_s, u"a b/c"_s},
          QStringList{u"--public-address"_s, u""_s}, QStringList{u"--public-address"_s, u"-lead.example"_s}}) {
        QProcess server;
        server.start(QStringLiteral(KESTROVA_SERVER_PROGRAM), QStringList{u"--data"_s, data} + arguments);
        ASSERT_TRUE(server.waitForFinished(30000));
        EXPECT_EQ(server.exitCode(), 1) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(server.readAllStandardError().startsWith("kestrova-server: "));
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
    ASSERT_TRUE(processEventsUntil([&] {
        while (server.canReadLine()) lines << QString::fromUtf8(server.readLine()).trimmed();
        return lines.size() >= 2 || server.state() == QProcess::NotRunning;
    })) << server.readAllStandardError().toStdString();
    ASSERT_EQ(lines.size(), 2) << server.readAllStandardError().toStdString();
    const QRegularExpressionMatch listening =
        QRegularExpression(u"^kestrova-server listening on (wss://127\\.0\\.0\\.1:(\\d+)) certificate SHA-256 ([0-9a-f]{64})$"_s)
            .match(lines[0]);
    ASSERT_TRUE(listening.hasMatch()) << lines[0].toStdString();
    const QString announced =
        u"wss://family-server.test:"_s + listening.captured(2) + u"#sha256="_s + listening.captured(3);
    EXPECT_EQ(lines[1], u"kestrova-server address "_s + announced);
    {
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
    }
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(30000));
    EXPECT_EQ(server.exitCode(), 0);
}

}  // namespace
