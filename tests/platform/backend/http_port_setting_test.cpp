/*
 * Checks how the HTTP port is read from environment.json and what happens when that port is taken.
 * Each table case writes the file, or leaves it out, in a fresh folder and compares the result of
 * httpPortSetting with an expected port or an expected error. A separate test starts two HttpHost
 * objects on one port and expects the second to fail.
 */
#include "platform/backend/http_port_setting.h"
#include "platform/http/http_host.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct PortSettingCase {
    // Becomes the end of the test's name through the lambda at the instantiation, so it must be
    // unique and hold only letters and digits.
    const char* name;
    const char* file;             // nullptr: no settings file
    std::optional<quint16> port;  // none: an error
};

void PrintTo(const PortSettingCase& c, std::ostream* os) { *os << c.name; }

class HttpPortSettingTest : public ::testing::TestWithParam<PortSettingCase> {};

TEST_P(HttpPortSettingTest, ReadsThePortOrSaysWhatIsWrong) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (GetParam().file) {
        // Scoped to this block: its destructor flushes and closes the file before httpPortSetting
        // reads it.
        QFile file(QDir(dir.path()).filePath(u"environment.json"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(GetParam().file);
    }
    const auto port = platform::httpPortSetting({QString(), dir.path()});
    if (GetParam().port) {
        ASSERT_TRUE(port) << port.error().message.toStdString();
        EXPECT_EQ(*port, *GetParam().port);
    } else {
        ASSERT_FALSE(port);
        EXPECT_TRUE(port.error().message.contains(dir.path())) << "names the file";
    }
}

// A missing file or key gives the default port, while a value that is present but unusable is an
// error, not a fallback: 0, 70000 (above 65535, the largest port), a number in quotes, and JSON
// that breaks off.
INSTANTIATE_TEST_SUITE_P(Settings, HttpPortSettingTest,
                         ::testing::Values(PortSettingCase{"NoFile", nullptr, platform::kDefaultHttpPort},
                                           PortSettingCase{"NoKey", R"({"buildType": "prod"})",
                                                           platform::kDefaultHttpPort},
                                           PortSettingCase{"Port", R"({"httpPort": 8123})", quint16(8123)},
                                           PortSettingCase{"Zero", R"({"httpPort": 0})", std::nullopt},
                                           PortSettingCase{"TooLarge", R"({"httpPort": 70000})", std::nullopt},
                                           PortSettingCase{"Text", R"({"httpPort": "8123"})", std::nullopt},
                                           PortSettingCase{"Broken", R"({"httpPort": )", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// A port that another program holds is a clear start error, never a silent move.
TEST(HttpHostPort, ATakenPortIsAClearError) {
    platform::HttpHost first;
    // Port 0 lets the system choose a free port; start returns the one it got, so the test needs
    // no fixed number.
    const auto port = first.start(0);
    ASSERT_TRUE(port);
    // `first` is still in scope and listening, which is what makes the port taken.
    platform::HttpHost second;
    const auto taken = second.start(*port);
    ASSERT_FALSE(taken);
    EXPECT_TRUE(taken.error().message.contains(u"Another program is using port %1"_s.arg(*port)))
        << taken.error().message.toStdString();
    EXPECT_FALSE(second.isListening());
}

}  // namespace
