// The family's server a parent pastes on the sign-in page: what text names a server, how
// the choice is kept in the data folder, and which server a start uses.

#include "platform/remote/family_server_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

using namespace Qt::StringLiterals;
using platform::remote::FamilyServerChoice;
using platform::remote::FamilyServerFile;
using platform::remote::FamilyServerInUse;
using platform::remote::ServerAddress;

namespace {

const QString kFamilyServerFingerprint = u"3f9a"_s + QString(60, u'0');
const QString kFamilyServerAddress = u"wss://192.168.1.20:47620#sha256="_s + kFamilyServerFingerprint;

struct PastedCase {
    const char* name;
    QString text;
    const char* code;  // empty: accepted, naming kFamilyServerAddress
};

void PrintTo(const PastedCase& c, std::ostream* os) { *os << c.name; }

class PastedServerText : public testing::TestWithParam<PastedCase> {};

// An address or a pairing code's text names the server; anything else is refused with a
// reason that never repeats the text (it may hold what was pasted by mistake).
TEST_P(PastedServerText, NamesTheServerOrSaysWhatIsWrong) {
    const PastedCase& pasted = GetParam();
    auto address = platform::remote::serverAddressFromText(pasted.text);
    if (QLatin1StringView(pasted.code).isEmpty()) {
        ASSERT_TRUE(address) << address.error().message.toStdString();
        EXPECT_EQ(address->url, QUrl(u"wss://192.168.1.20:47620"_s));
        EXPECT_EQ(address->fingerprint, kFamilyServerFingerprint);
        return;
    }
    ASSERT_FALSE(address);
    EXPECT_EQ(address.error().code, QLatin1StringView(pasted.code));
    EXPECT_FALSE(address.error().message.isEmpty());
    const QString trimmed = pasted.text.trimmed();
    if (trimmed.size() > 12) EXPECT_FALSE(address.error().message.contains(trimmed)) << "the text was echoed";
    EXPECT_FALSE(address.error().message.contains(u"secret"_s)) << "the text was echoed";
}

const QString kPairingServer = QString::fromLatin1(QUrl::toPercentEncoding(kFamilyServerAddress));

INSTANTIATE_TEST_SUITE_P(
    FamilyServer, PastedServerText,
    testing::Values(
        PastedCase{"Address", kFamilyServerAddress, ""},
        PastedCase{"AddressWithSpacesAndUpperCaseFingerprint",
                   u"  wss://192.168.1.20:47620#sha256="_s + kFamilyServerFingerprint.toUpper() + u"\n"_s, ""},
        PastedCase{"PairingCodeText", u"https://192.168.1.20:47621/pair?code=AB12CD&server="_s + kPairingServer, ""},
        PastedCase{"PairingCodeWithoutPages", u"?code=AB12CD&server="_s + kPairingServer, ""},
        PastedCase{"MissingFingerprint", u"wss://192.168.1.20:47620"_s, "no-fingerprint"},
        PastedCase{"ShortFingerprint", u"wss://192.168.1.20:47620#sha256=3f9a"_s, "not-an-address"},
        PastedCase{"PlainWebSocket", u"ws://192.168.1.20:47620#sha256="_s + kFamilyServerFingerprint, "wrong-scheme"},
        PastedCase{"Https", u"https://192.168.1.20:47620#sha256="_s + kFamilyServerFingerprint, "wrong-scheme"},
        PastedCase{"PairingCodeOfAComputerWithoutServer", u"https://pages.example/pair?code=AB12CD"_s,
                   "code-without-server"},
        PastedCase{"PairingCodeWithABadServer",
                   u"?code=AB12CD&server="_s + QString::fromLatin1(QUrl::toPercentEncoding(u"wss://h:1"_s)),
                   "no-fingerprint"},
        PastedCase{"Junk", u"my secret password 1234"_s, "not-an-address"}, PastedCase{"Empty", u"   "_s, "empty"},
        PastedCase{"TooLong", u"wss://"_s + QString(5000, u'a') + u"secret"_s, "too-long"}),
    [](const auto& info) { return std::string(info.param.name); });

class FamilyServerFileTest : public testing::Test {
protected:
    void SetUp() override {
        // A loose mask, as a program started from a plain shell has: the file is tightened itself.
        previousMask = ::umask(022);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { ::umask(previousMask); }

    QTemporaryDir dir;
    mode_t previousMask = 0;
};

// A chosen server and "this computer only" are read back as chosen, from a file only
// its owner can read or write.
TEST_F(FamilyServerFileTest, KeepsTheChoiceOwnerOnly) {
    const FamilyServerFile file(dir.path());
    auto nothing = file.read();
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(*nothing);

    ASSERT_TRUE(file.save({*ServerAddress::parse(kFamilyServerAddress)}));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(file.path()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    auto read = file.read();
    ASSERT_TRUE(read && *read && (*read)->server);
    EXPECT_EQ((*read)->server->toString(), kFamilyServerAddress);

    ASSERT_TRUE(file.save({}));
    ASSERT_EQ(::stat(QFile::encodeName(file.path()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    read = file.read();
    ASSERT_TRUE(read && *read);
    EXPECT_FALSE((*read)->server);
}

// A file the program did not write so is refused with its name, and what it holds is not repeated.
TEST_F(FamilyServerFileTest, ABrokenFileIsAnErrorThatNamesIt) {
    const FamilyServerFile file(dir.path());
    for (const QByteArray& bytes : {QByteArray("{\"server\": \"ws://secret-host:1\"}"), QByteArray("secret{"),
                                    QByteArray("{\"other\": 1}"), QByteArray(FamilyServerFile::kMaxBytes + 1, ' ')}) {
        QFile out(file.path());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        auto read = file.read();
        ASSERT_FALSE(read) << bytes.left(40).toStdString();
        EXPECT_TRUE(read.error().message.contains(file.path()));
        EXPECT_FALSE(read.error().message.contains(u"secret"_s));
    }
}

struct InUseCase {
    const char* name;
    bool commandLine;
    std::optional<bool> chosen;  // none: nothing chosen; false: this computer only; true: the chosen server
    bool setting;
    FamilyServerInUse::Source source;
    const char* host;  // empty: the program's own back end
};

void PrintTo(const InUseCase& c, std::ostream* os) { *os << c.name; }

class FamilyServerPrecedence : public testing::TestWithParam<InUseCase> {};

// --server outweighs the choice on the sign-in page, which outweighs the installation's
// setting, both ways.
TEST_P(FamilyServerPrecedence, TheStartUsesTheStrongestNamer) {
    const InUseCase& c = GetParam();
    QTemporaryDir data;
    QTemporaryDir settings;
    const auto addressOf = [](const QString& host) -> QString {
        return u"wss://%1:47620#sha256="_s.arg(host) + kFamilyServerFingerprint;
    };
    if (c.chosen)
        ASSERT_TRUE(FamilyServerFile(data.path())
                        .save(*c.chosen ? FamilyServerChoice{*ServerAddress::parse(addressOf(u"chosen.lan"_s))}
                                        : FamilyServerChoice{}));
    if (c.setting) {
        QFile file(QDir(settings.path()).filePath(u"environment.json"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"serverUrl\": \"" + addressOf(u"setting.lan"_s).toUtf8() + "\"}");
    }
    auto inUse = platform::remote::familyServerInUse(
        c.commandLine ? std::optional(addressOf(u"command.lan"_s)) : std::nullopt, data.path(), {settings.path()});
    ASSERT_TRUE(inUse) << inUse.error().message.toStdString();
    EXPECT_EQ(inUse->source, c.source);
    EXPECT_EQ(inUse->server ? inUse->server->url.host() : QString(), QLatin1StringView(c.host));
}

INSTANTIATE_TEST_SUITE_P(
    FamilyServer, FamilyServerPrecedence,
    testing::Values(
        InUseCase{"Nothing", false, std::nullopt, false, FamilyServerInUse::Source::None, ""},
        InUseCase{"SettingAlone", false, std::nullopt, true, FamilyServerInUse::Source::Setting, "setting.lan"},
        InUseCase{"ChosenOverSetting", false, true, true, FamilyServerInUse::Source::Chosen, "chosen.lan"},
        InUseCase{"ThisComputerOnlyOverSetting", false, false, true, FamilyServerInUse::Source::Chosen, ""},
        InUseCase{"CommandLineOverChosen", true, true, true, FamilyServerInUse::Source::CommandLine, "command.lan"},
        InUseCase{"CommandLineOverThisComputerOnly", true, false, false, FamilyServerInUse::Source::CommandLine,
                  "command.lan"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
