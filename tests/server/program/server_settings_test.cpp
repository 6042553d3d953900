/*
 * Checks how the download limit is read from environment.json in the data folder. Each row of the
 * table becomes a test that fills a fresh temporary folder, has ServerSettings::fromArguments read
 * it through --data, and then compares the limit or looks for the setting's name in the refusal.
 * The upload limit is compared as well, so a download setting that changed it would be noticed.
 */
#include "server/program/server_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using server::ServerSettings;

namespace {

// The largest download answer, as the data folder's settings give it: absent keeps the
// default, a number within what a computer takes in is used, anything else is refused
// with a sentence naming the setting.
struct DownloadSettingCase {
    const char* name;
    const char* settings;  // the settings file's text; empty: no file
    std::optional<qint64> expected;  // absent: refused
};

class ServerSettingsDownloads : public ::testing::TestWithParam<DownloadSettingCase> {};

TEST_P(ServerSettingsDownloads, AreReadFromTheDataFolder) {
    const DownloadSettingCase& given = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (*given.settings) {
        // Lives in this block so that it is closed, and its text written out, before the settings
        // are read.
        QFile file(QDir(dir.path()).filePath(u"environment.json"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(given.settings);
    }
    const auto settings = ServerSettings::fromArguments({u"--data"_s, dir.path()});
    if (!given.expected) {
        ASSERT_FALSE(settings);
        EXPECT_TRUE(settings.error().message.contains(u"maxDownloadBytes"_s)) << settings.error().message.toStdString();
        return;
    }
    ASSERT_TRUE(settings) << settings.error().message.toStdString();
    EXPECT_EQ(settings->maxDownloadBytes, *given.expected);
    EXPECT_EQ(settings->maxUploadBytes, ServerSettings::kDefaultMaxUploadBytes);  // untouched
}

// 31457280 is 30 * 1024 * 1024 and still accepted; one byte more is refused. A whole number given
// as text counts, so "2048" gives 2048. "Absent" spells the default out as 24 MiB, so a change of
// the constant fails there, while "NoFile" follows the constant. The names become part of the test
// names and must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Settings, ServerSettingsDownloads,
    ::testing::Values(DownloadSettingCase{"NoFile", "", ServerSettings::kDefaultMaxDownloadBytes},
                      DownloadSettingCase{"Absent", R"({"serverPort": 0})", 24LL * 1024 * 1024},
                      DownloadSettingCase{"Smaller", R"({"maxDownloadBytes": 1000})", 1000},
                      DownloadSettingCase{"Largest", R"({"maxDownloadBytes": 31457280})", 31457280},
                      DownloadSettingCase{"AsText", R"({"maxDownloadBytes": "2048"})", 2048},
                      DownloadSettingCase{"Zero", R"({"maxDownloadBytes": 0})", std::nullopt},
                      DownloadSettingCase{"Negative", R"({"maxDownloadBytes": -5})", std::nullopt},
                      DownloadSettingCase{"TooLarge", R"({"maxDownloadBytes": 31457281})", std::nullopt},
                      DownloadSettingCase{"NotANumber", R"({"maxDownloadBytes": "lots"})", std::nullopt},
                      DownloadSettingCase{"Fraction", R"({"maxDownloadBytes": 10.5})", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
