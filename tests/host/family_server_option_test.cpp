// The program told to use the family's server: an address it cannot pin is refused
// before anything is opened.

#include "tests/host/support/program_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct ServerOptionCase {
    const char* name;
    const char* url;
};

// Lets GoogleTest print a failing parameter by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const ServerOptionCase& c) { return out << c.name; }

class FamilyServerOptionTest : public ::testing::TestWithParam<ServerOptionCase> {};

TEST_P(FamilyServerOptionTest, UnpinnedAddressStopsTheStart) {
    ProgramRun program;
    ASSERT_TRUE(program.ready());
    // The offscreen platform lets the program start without a display, so a missing one cannot be
    // what ends it.
    program.environment().insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    const QString data = QDir(program.home()).filePath(u"family"_s);
    program.start({u"--data-dir"_s, data, u"--server"_s, QString::fromLatin1(GetParam().url)});
    ASSERT_TRUE(program.waitForEnd());
    EXPECT_EQ(program.process().exitCode(), 2);
    // The message must show the form an address should have, not just refuse the one given.
    EXPECT_TRUE(program.standardError().contains(u"wss://HOST:PORT#sha256="_s)) << program.standardError().toStdString();
    // The missing database file is the sign that the start stopped before the store was opened.
    EXPECT_FALSE(QFileInfo::exists(QDir(data).filePath(u"documents.sqlite"_s)));
}

// Each row breaks one part of the expected form: no "#sha256=" part, "ws" in place of "wss", or a
// fingerprint of only four digits.
INSTANTIATE_TEST_SUITE_P(Addresses, FamilyServerOptionTest,
                         ::testing::Values(ServerOptionCase{"NoFingerprint", "wss://192.168.1.2:47620"},
                                           ServerOptionCase{"PlainWebSocket", "ws://192.168.1.2:47620#sha256="
                                                                              "0000000000000000000000000000000000000000000000000000000000000000"},
                                           ServerOptionCase{"ShortFingerprint", "wss://192.168.1.2:47620#sha256=abcd"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A choice of server kept in the data folder that cannot be read stops the start with the
// file to mend, never what it holds, before anything is opened.
TEST(FamilyServerChoiceTest, AnUnreadableChoiceStopsTheStartNamingTheFile) {
    ProgramRun program;
    ASSERT_TRUE(program.ready());
    program.environment().insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    const QString data = QDir(program.home()).filePath(u"family"_s);
    // The folder has to exist before the start here, because the choice is read from a file inside
    // it.
    ASSERT_TRUE(QDir().mkpath(data));
    QFile kept(QDir(data).filePath(u"family_server.json"_s));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    // Valid JSON, but the address is "ws" and has no fingerprint, so it cannot be used. Its host
    // name is a marker that is easy to search for in the output.
    kept.write("{\"server\": \"ws://secret-host:1\"}");
    // Closing writes out the buffered text before the program reads the file.
    kept.close();
    program.start({u"--data-dir"_s, data});
    ASSERT_TRUE(program.waitForEnd());
    EXPECT_EQ(program.process().exitCode(), 2);
    EXPECT_TRUE(program.standardError().contains(kept.fileName())) << program.standardError().toStdString();
    // The file's path may appear in the message, but the address kept in it must not.
    EXPECT_FALSE(program.standardError().contains(u"secret-host"_s));
    EXPECT_FALSE(QFileInfo::exists(QDir(data).filePath(u"documents.sqlite"_s)));
}

}  // namespace
