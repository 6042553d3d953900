#include "server/program/server_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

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

// One case of the stored files' settings: the data folder's settings file (with
// "@SHARED@" standing for a folder that exists), and what start-up makes of it.
struct BlobSettingsCase {
    const char* name;
    const char* settingsJson;
    std::optional<ServerSettings::Blobs> blobs;  // absent: start-up refuses
    const char* errorNames = "";                 // a word the refusal must hold
    bool folderIsShared = false;
};

class BlobSettingsTest : public ::testing::TestWithParam<BlobSettingsCase> {};

TEST_P(BlobSettingsTest, ParsesOrRefusesClearly) {
    const BlobSettingsCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = QDir(dir.path()).filePath(u"data"_s);
    const QString shared = QDir(dir.path()).filePath(u"shared"_s);
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(QDir().mkpath(shared));
    QFile file(QDir(data).filePath(u"environment.json"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QString::fromUtf8(c.settingsJson).replace(u"@SHARED@"_s, shared).toUtf8());
    file.close();

    const auto settings = ServerSettings::fromArguments({u"--data"_s, data});
    if (!c.blobs) {
        ASSERT_FALSE(settings) << c.name;
        EXPECT_EQ(settings.error().code, u"invalid-argument"_s);
        EXPECT_TRUE(settings.error().message.contains(QString::fromUtf8(c.errorNames)))
            << c.name << ": " << settings.error().message.toStdString();
        return;
    }
    ASSERT_TRUE(settings) << c.name << ": " << settings.error().message.toStdString();
    EXPECT_EQ(settings->blobs, *c.blobs) << c.name;
    if (c.folderIsShared) EXPECT_EQ(settings->blobsFolder, shared) << c.name;
}

// The engine and connection file every case shares.
#define KESTROVA_PG_SETTINGS R"("documentEngine": "postgresql", "postgresConnectionFile": "pg.conn")"

INSTANTIATE_TEST_SUITE_P(
    StoredFiles, BlobSettingsTest,
    ::testing::Values(
        BlobSettingsCase{"database by default", "{" KESTROVA_PG_SETTINGS "}", ServerSettings::Blobs::Database},
        BlobSettingsCase{"database named", R"({)" KESTROVA_PG_SETTINGS R"(, "storageBlobs": "database"})",
                         ServerSettings::Blobs::Database},
        BlobSettingsCase{"a shared folder",
                         R"({)" KESTROVA_PG_SETTINGS R"(, "storageBlobs": "folder", "storageBlobsFolder": "@SHARED@"})",
                         ServerSettings::Blobs::Folder, "", true},
        BlobSettingsCase{"an unknown word", R"({)" KESTROVA_PG_SETTINGS R"(, "storageBlobs": "disk"})", std::nullopt,
                         "storageBlobs"},
        BlobSettingsCase{"a word in capitals",
                         R"({)" KESTROVA_PG_SETTINGS R"(, "storageBlobs": "Folder", "storageBlobsFolder": "@SHARED@"})",
                         std::nullopt, "storageBlobs"},
        BlobSettingsCase{"not a text", R"({)" KESTROVA_PG_SETTINGS R"(, "storageBlobs": true})", std::nullopt,
                         "storageBlobs"},
        BlobSettingsCase{"a folder that is not a text",
                         R"({)" KESTROVA_PG_SETTINGS R"(, "storageBlobs": "folder", "storageBlobsFolder": 7})",
                         std::nullopt, "storageBlobsFolder"},
        BlobSettingsCase{"a folder without its name", R"({)" KESTROVA_PG_SETTINGS R"(, "storageBlobs": "folder"})",
                         std::nullopt, "storageBlobsFolder"},
        BlobSettingsCase{"a relative folder",
                         R"({)" KESTROVA_PG_SETTINGS R"(, "storageBlobs": "folder", "storageBlobsFolder": "shared"})",
                         std::nullopt, "absolute"},
        BlobSettingsCase{"a missing folder",
                         R"({)" KESTROVA_PG_SETTINGS
                         R"(, "storageBlobs": "folder", "storageBlobsFolder": "@SHARED@/not-mounted"})",
                         std::nullopt, "storageBlobsFolder"},
        // The embedded engine keeps its files in the data folder, but a wrong word is
        // still wrong.
        BlobSettingsCase{"a bad word for the embedded engine", R"({"storageBlobs": "cloud"})", std::nullopt,
                         "storageBlobs"},
        BlobSettingsCase{"the embedded engine ignores the folder",
                         R"({"storageBlobs": "folder", "storageBlobsFolder": "relative"})",
                         ServerSettings::Blobs::Folder}),
    [](const ::testing::TestParamInfo<BlobSettingsCase>& info) {
        std::string name;
        for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

#undef KESTROVA_PG_SETTINGS

}  // namespace
