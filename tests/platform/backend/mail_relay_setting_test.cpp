/*
 * Checks how the mail relay settings and the relay's password file are read, and that each refusal
 * explains itself without showing the password. The first suite puts a "mailRelay" value into
 * environment.json beside a well-kept password file and compares what mailRelaySetting returns
 * with the table. The second suite writes password files with varying content and permissions and
 * passes them straight to readMailRelayPassword. In both tables a case expects either a value or
 * an error whose message holds a given fragment.
 */
#include "platform/backend/mail_relay_setting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct MailRelaySettingCase {
    const char* name;
    // Raw JSON, pasted in unquoted: a string value must bring its own quotes, as in NotAnObject,
    // and the text "null" is a different case from nullptr.
    const char* setting;  // the value of "mailRelay"; nullptr: the file has none
    // What is read: the port (0: no relay), the security, the user, the sender; none: an
    // error that names the file and contains `problem`.
    std::optional<quint16> port;
    // Compared only when a relay is expected. The error cases pass {} here merely to reach
    // `problem`, the last field.
    platform::MailRelay::Security security = platform::MailRelay::Security::StartTls;
    const char* user = "";
    const char* from = "";
    const char* problem = "";
};

void PrintTo(const MailRelaySettingCase& c, std::ostream* os) { *os << c.name; }

using Security = platform::MailRelay::Security;

class MailRelaySettingTest : public ::testing::TestWithParam<MailRelaySettingCase> {
protected:
    // Runs before each case, also for those that name no password file, so a refusal is never due
    // to this file missing; MissingPasswordFile names another one on purpose.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The password file the settings name, readable by its owner only.
        QFile password(QDir(dir.path()).filePath(u"relay-password"_s));
        ASSERT_TRUE(password.open(QIODevice::WriteOnly));
        // The line end is part of the file, as an editor would leave it.
        password.write("s3cret-relay\n");
        password.close();
        ASSERT_TRUE(password.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    // Returns void because ASSERT_TRUE needs that; a failure there leaves only this helper, not
    // the calling test. The file is flushed and closed when the function returns.
    void writeSettings(const QByteArray& json) {
        QFile file(QDir(dir.path()).filePath(u"environment.json"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }
    QTemporaryDir dir;
};

TEST_P(MailRelaySettingTest, ReadsTheRelayOrSaysWhatToMend) {
    const auto& c = GetParam();
    // For the setting "null" the file becomes {"httpPort": 8123, "mailRelay": null}; for nullptr
    // it has the port alone. The httpPort key is there in both, so the reader also has to cope
    // with a key that is not its own.
    writeSettings(c.setting ? R"({"httpPort": 8123, "mailRelay": )" + QByteArray(c.setting) + "}"
                            : QByteArray(R"({"httpPort": 8123})"));
    const auto relay = platform::mailRelaySetting({QString(), dir.path()});
    // Three outcomes are told apart: no expected port means an error, port 0 means success without
    // a relay, and any other port means a relay to compare field by field.
    if (!c.port) {
        ASSERT_FALSE(relay);
        EXPECT_TRUE(relay.error().message.contains(dir.path())) << relay.error().message.toStdString();
        EXPECT_TRUE(relay.error().message.contains(QString::fromUtf8(c.problem)))
            << relay.error().message.toStdString();
        // A piece of the password written in SetUp: no error message may quote the file's content.
        EXPECT_FALSE(relay.error().message.contains(u"s3cret"_s));
        return;
    }
    ASSERT_TRUE(relay) << relay.error().message.toStdString();
    // The result is nested: the outer value says the reading succeeded, the inner one is empty
    // when no relay is set. 0 can stand for that because a relay's own port may not be 0, as
    // PortOutOfRange shows.
    if (*c.port == 0) {
        EXPECT_FALSE(*relay);
        return;
    }
    ASSERT_TRUE(*relay);
    EXPECT_EQ((*relay)->port, *c.port);
    EXPECT_EQ((*relay)->security, c.security);
    EXPECT_EQ((*relay)->user, QString::fromUtf8(c.user));
    EXPECT_EQ((*relay)->from, QString::fromUtf8(c.from));
    // The setting holds just the file name, yet the result is a full path: it is resolved against
    // the folder of environment.json, not the working directory. Without a user there is no
    // password file to compare.
    if (!(*relay)->user.isEmpty())
        EXPECT_EQ((*relay)->passwordFile, QDir(dir.path()).filePath(u"relay-password"_s)) << "relative to the file";
}

// With no "port" given, the security picks it: 587 for STARTTLS, which is also the default
// security, 465 for "tls" and 25 for "none". With no "from", the user serves as sender, so
// StartTlsByDefault expects the same address twice, while NoSender has neither and fails. A
// password without TLS is accepted for localhost but refused for another host. An unknown field is
// an error too, so a misspelt "pasword" is reported by name instead of being ignored.
INSTANTIATE_TEST_SUITE_P(
    Settings, MailRelaySettingTest,
    ::testing::Values(
        MailRelaySettingCase{"NoSetting", nullptr, 0}, MailRelaySettingCase{"Null", "null", 0},
        MailRelaySettingCase{
            "StartTlsByDefault",
            R"({"host": "smtp.example.org", "user": "fam@example.org", "passwordFile": "relay-password"})", 587,
            Security::StartTls, "fam@example.org", "fam@example.org"},
        MailRelaySettingCase{
            "ImplicitTls",
            R"({"host": "smtp.example.org", "security": "tls", "user": "u1", "passwordFile": "relay-password", "from": "k@example.org"})",
            465, Security::Tls, "u1", "k@example.org"},
        MailRelaySettingCase{"NoLogInOnThisComputer",
                             R"({"host": "127.0.0.1", "port": 2525, "security": "none", "from": "k@example.org"})",
                             2525, Security::None, "", "k@example.org"},
        MailRelaySettingCase{
            "PasswordInTheClearToLocalhost",
            R"({"host": "localhost", "security": "none", "user": "u", "passwordFile": "relay-password", "from": "k@example.org"})",
            25, Security::None, "u", "k@example.org"},
        MailRelaySettingCase{
            "PasswordInTheClearToAnotherComputer",
            R"({"host": "smtp.example.org", "security": "none", "user": "u", "passwordFile": "relay-password", "from": "k@example.org"})",
            std::nullopt,
            {},
            "",
            "",
            "only over TLS"},
        MailRelaySettingCase{"OpportunisticTlsIsNotOffered",
                             R"({"host": "smtp.example.org", "security": "try", "from": "k@example.org"})",
                             std::nullopt,
                             {},
                             "",
                             "",
                             "\"security\""},
        MailRelaySettingCase{"NoHost", R"({"from": "k@example.org"})", std::nullopt, {}, "", "", "\"host\""},
        MailRelaySettingCase{"HostWithAPath",
                             R"({"host": "smtp.example.org/x", "from": "k@example.org"})",
                             std::nullopt,
                             {},
                             "",
                             "",
                             "\"host\""},
        MailRelaySettingCase{"PortOutOfRange",
                             R"({"host": "smtp.example.org", "port": 0, "from": "k@example.org"})",
                             std::nullopt,
                             {},
                             "",
                             "",
                             "\"port\""},
        MailRelaySettingCase{"UserWithoutPasswordFile",
                             R"({"host": "smtp.example.org", "user": "fam@example.org"})",
                             std::nullopt,
                             {},
                             "",
                             "",
                             "go together"},
        MailRelaySettingCase{"MissingPasswordFile",
                             R"({"host": "smtp.example.org", "user": "fam@example.org", "passwordFile": "nowhere"})",
                             std::nullopt,
                             {},
                             "",
                             "",
                             "does not exist"},
        MailRelaySettingCase{"NoSender", R"({"host": "smtp.example.org"})", std::nullopt, {}, "", "", "\"from\""},
        MailRelaySettingCase{"SenderThatAddsAHeader",
                             R"({"host": "smtp.example.org", "from": "k@example.org\r\nBcc: x@example.org"})",
                             std::nullopt,
                             {},
                             "",
                             "",
                             "\"from\""},
        MailRelaySettingCase{"UnknownField",
                             R"({"host": "smtp.example.org", "from": "k@example.org", "pasword": "x"})",
                             std::nullopt,
                             {},
                             "",
                             "",
                             "\"pasword\""},
        MailRelaySettingCase{"NotAnObject", R"("smtp.example.org")", std::nullopt, {}, "", "", "object"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PasswordFileCase {
    const char* name;
    QByteArray content;
    QFileDevice::Permissions permissions;
    // Must not be nullptr: the test reads its first character to choose between the two outcomes.
    const char* problem;  // empty: the password is read
};

void PrintTo(const PasswordFileCase& c, std::ostream* os) { *os << c.name; }

class MailRelayPasswordFileTest : public ::testing::TestWithParam<PasswordFileCase> {};

// The password is taken only from a file nobody but its owner may read: otherwise the
// start stops and says how to mend it.
TEST_P(MailRelayPasswordFileTest, TakesOnlyAFileItsOwnerAloneMayRead) {
    const auto& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = QDir(dir.path()).filePath(u"relay-password"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.content);
    file.close();
    // Set only after the content is written and the file closed, because WindowsLineEnd leaves the
    // owner no right to write.
    ASSERT_TRUE(file.setPermissions(c.permissions));
    const auto password = platform::readMailRelayPassword(path);
    if (!*c.problem) {
        ASSERT_TRUE(password) << password.error().message.toStdString();
        // Both accepted files must give exactly this: the line end is removed, be it \n or \r\n, a
        // second line is not read, and the space and colon inside stay.
        EXPECT_EQ(*password, "pa ss:word");
        return;
    }
    ASSERT_FALSE(password);
    EXPECT_TRUE(password.error().message.contains(QString::fromUtf8(c.problem)))
        << password.error().message.toStdString();
    // The message has to name the file, so that the reader knows which one to mend.
    EXPECT_TRUE(password.error().message.contains(path));
    EXPECT_FALSE(password.error().message.contains(u"pa ss"_s)) << "never shows the password";
}

// The same rights as chmod 600, the command the permission errors suggest.
constexpr auto kOwnerReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// One extra right for the group or for others is enough to be refused, and AnyoneMayWrite shows
// that this holds for writing as well as reading. A file with nothing but a line end counts as
// empty.
INSTANTIATE_TEST_SUITE_P(
    Files, MailRelayPasswordFileTest,
    ::testing::Values(
        PasswordFileCase{"OwnerOnly", "pa ss:word\n", kOwnerReadWrite, ""},
        PasswordFileCase{"WindowsLineEnd", "pa ss:word\r\nignored\n", QFileDevice::ReadOwner, ""},
        PasswordFileCase{"GroupMayRead", "pa ss:word\n", kOwnerReadWrite | QFileDevice::ReadGroup, "chmod 600"},
        PasswordFileCase{"AnyoneMayRead", "pa ss:word\n", kOwnerReadWrite | QFileDevice::ReadOther, "chmod 600"},
        PasswordFileCase{"AnyoneMayWrite", "pa ss:word\n", kOwnerReadWrite | QFileDevice::WriteOther, "chmod 600"},
        PasswordFileCase{"Empty", "\n", kOwnerReadWrite, "is empty"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
