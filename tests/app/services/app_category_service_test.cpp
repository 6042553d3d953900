/*
 * Checks how an application category's lists are written to a backup file and read back, and how
 * categories are stored and listed live. Encoding and applying a backup are tested directly on
 * bytes, while export and import go through chooser callbacks that stand for the file dialogs,
 * with files in the fixture's directory. An import replaces the lists of the category it is given
 * and keeps that category's identity.
 */
#include "app/services/app_category_service.h"
#include "tests/app/services/family_services_fixture.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;
using family_testing::FamilyServicesTest;
using platform::Value;
using platform::ValueMap;
using testing_support::processEventsUntil;
using testing_support::run;

namespace {

// Each list has one entry, some with missing names or device ids, so that null values are covered
// too. The colon and the slash in the name are there for the suggested file name, where both
// become hyphens.
AppCategory games() {
    AppCategory category;
    category.id = u"cat-1"_s;
    category.name = u"Games: fun/free"_s;
    category.iosApps = {AppIdentifier{u"com.ios.game"_s, u"Game"_s, u"dev-1"_s}};
    category.androidApps = {AppIdentifier{u"com.android.game"_s, std::nullopt, std::nullopt}};
    category.macOSApps = {AppIdentifier{u"Chess"_s, u"Chess"_s, u"mac-1"_s}};
    category.windowsApps = {AppIdentifier{u"solitaire.exe"_s, u"Solitaire"_s, std::nullopt}};
    category.manualApps = {ManualApp{u"Minecraft"_s, u"Minecraft"_s, u"Darwin"_s}};
    category.icon = kIconCheckCircleOutline;
    return category;
}

class AppCategoryServiceTest : public FamilyServicesTest {
protected:
    AppCategoryService& categories() { return provider->appCategoryService(); }
    // The QFile closes when the function returns, so the bytes are on disk before the caller uses
    // the path.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }
    // The path is captured by value, so the chooser remains valid after this call.
    OpenFileChooser choose(const QString& path) {
        return [path](const QString&) { return std::optional<QString>(path); };
    }
};

// Compares the exact text, so the order of lists and keys is fixed as well. Missing values are
// written as null, and the category's id, name and icon are not part of the backup.
TEST_F(AppCategoryServiceTest, TheBackupHoldsTheFiveListsInTheirOrder) {
    EXPECT_EQ(AppCategoryService::encodeBackup(games()),
              R"({"iosApps":[{"name":"Game","identifier":"com.ios.game","deviceId":"dev-1"}],)"
              R"("androidApps":[{"name":null,"identifier":"com.android.game","deviceId":null}],)"
              R"("macOSApps":[{"name":"Chess","identifier":"Chess","deviceId":"mac-1"}],)"
              R"("windowsApps":[{"name":"Solitaire","identifier":"solitaire.exe","deviceId":null}],)"
              R"("manualApps":[{"identifier":"Minecraft","name":"Minecraft","platform":"Darwin"}]})");
}

TEST_F(AppCategoryServiceTest, ExportAndImportGiveBackTheSameLists) {
    QString suggested;
    const QString path = dir.filePath(u"backup.json"_s);
    const auto saved = run(categories().exportBackup(games(), [&](const QString& name) {
        suggested = name;
        return std::optional<QString>(path);
    }));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(*saved);
    EXPECT_EQ(suggested, u"Games- fun-free.json"_s);
    // Other users of the machine must not be able to read the exported file.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    AppCategory empty;
    empty.id = u"cat-2"_s;
    empty.name = u"Copy"_s;
    const auto imported = run(categories().importBackup(empty, choose(path)));
    ASSERT_TRUE(imported && *imported);
    // Two layers are opened here: the outer one is empty when no file was chosen, the inner one
    // holds either the category or an error.
    const AppCategory& copy = **imported;
    EXPECT_EQ(copy.id, u"cat-2"_s);
    EXPECT_EQ(copy.name, u"Copy"_s);
    EXPECT_EQ(copy.iosApps, games().iosApps);
    EXPECT_EQ(copy.androidApps, games().androidApps);
    EXPECT_EQ(copy.macOSApps, games().macOSApps);
    EXPECT_EQ(copy.windowsApps, games().windowsApps);
    EXPECT_EQ(copy.manualApps, games().manualApps);
}

TEST_F(AppCategoryServiceTest, AnUnnamedCategorySuggestsItsKind) {
    EXPECT_EQ(AppCategoryService::backupFileName(AppCategory()), u"app_category.json"_s);
    // Cancelling an export is not an error: the result is valid and holds false, for not saved.
    const auto cancelled = run(categories().exportBackup(games(), [](const QString&) { return std::optional<QString>(); }));
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(*cancelled);
}

// Lists missing from the backup are emptied, not kept, and unknown keys are skipped. One known
// list is enough for the file to be accepted, even an empty one.
TEST_F(AppCategoryServiceTest, OneListInTheBackupEmptiesTheOthers) {
    const auto applied = AppCategoryService::applyBackup(games(), R"({"androidApps": [], "comment": "ignored"})");
    ASSERT_TRUE(applied);
    EXPECT_TRUE(applied->iosApps.empty());
    EXPECT_TRUE(applied->manualApps.empty());
    EXPECT_EQ(applied->name, games().name);
    EXPECT_EQ(applied->icon, games().icon);
}

struct BadBackup {
    const char* name;
    QByteArray bytes;
    // Just a part of the expected error, so the wording around it may change.
    QString message;
};

class BadBackups : public ::testing::TestWithParam<BadBackup> {};

TEST_P(BadBackups, AreRefusedWithAClearError) {
    const auto applied = AppCategoryService::applyBackup(games(), GetParam().bytes);
    ASSERT_FALSE(applied);
    EXPECT_TRUE(applied.error().message.contains(GetParam().message)) << applied.error().message.toStdString();
}

// The cases fail at successive stages: the bytes, the JSON syntax, the top-level type, the
// presence of a known list, and the types of a list and of its items.
INSTANTIATE_TEST_SUITE_P(
    Files, BadBackups,
    ::testing::Values(BadBackup{"NotUtf8", QByteArray("{\"iosApps\": [\"\xff\xfe\"]}"), u"UTF-8"_s},
                      BadBackup{"NotJson", "{\"iosApps\": [", u"not valid JSON"_s},
                      BadBackup{"AnArray", "[]", u"Expected JSON object"_s},
                      BadBackup{"Foreign", R"({"name": "settings", "volume": 3})", u"no application lists"_s},
                      BadBackup{"ListOfWrongKind", R"({"iosApps": "Game"})", u"cannot be read"_s},
                      BadBackup{"ItemOfWrongKind", R"({"macOSApps": [{"identifier": 5}]})", u"cannot be read"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppCategoryServiceTest, ImportingNothingOrAnUnreadableFileChangesNothing) {
    EXPECT_FALSE(run(categories().importBackup(games(), [](const QString&) { return std::optional<QString>(); })));
    const auto missing = run(categories().importBackup(games(), choose(dir.filePath(u"none.json"_s))));
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
    // One byte over the limit. Blanks are not valid JSON either, so the message has to show that
    // the size was the reason.
    const auto huge = run(categories().importBackup(
        games(), choose(file(u"huge.json"_s, QByteArray(AppCategoryService::kMaxBackupBytes + 1, ' ')))));
    ASSERT_TRUE(huge);
    ASSERT_FALSE(*huge);
    EXPECT_TRUE(huge->error().message.contains(u"larger"_s));
}

TEST_F(AppCategoryServiceTest, TheLiveListPutsDefaultKindsFirstThenNames) {
    selectAccount(u"acc"_s);
    AppCategory zoo = games();
    zoo.id = u"zoo"_s;
    zoo.name = u"Zoo"_s;
    zoo.defaultAppCategory = u"ALWAYS_ALLOWED"_s;
    AppCategory apps = games();
    apps.id = u"apps"_s;
    apps.name = u"Apps"_s;
    AppCategory lower = games();
    lower.id = u"lower"_s;
    lower.name = u"apps"_s;
    // Stored in an order other than the expected one, so the result must come from sorting. Zoo
    // leads through its default kind, despite its name; Apps comes before apps.
    for (const AppCategory& category : {lower, apps, zoo}) categories().update(category);
    // Read back right after update(), without processing events: the write has to be visible at
    // once.
    EXPECT_EQ(read(u"accounts/acc/app_categories/zoo"_s), zoo.forRequest());

    std::optional<QStringList> heard;
    auto subscription = categories().stream([&](const std::vector<AppCategory>& list) {
        QStringList names;
        for (const AppCategory& category : list) names.append(category.displayName());
        heard = names;
    });
    ASSERT_TRUE(processEventsUntil([&] { return heard.has_value(); }));
    EXPECT_EQ(*heard, (QStringList{u"Zoo"_s, u"Apps"_s, u"apps"_s}));

    categories().remove(u"zoo"_s);
    EXPECT_FALSE(read(u"accounts/acc/app_categories/zoo"_s));
}

// A backup larger than the limit is refused before it is read, even when it would parse.
TEST_F(AppCategoryServiceTest, ABackupOverOneMegabyteIsRefused) {
    // JSON allows leading blanks, so these 1048591 bytes, 1 MiB plus 15, would parse as a valid
    // backup if the size were not checked.
    QByteArray bytes(1024 * 1024, ' ');
    bytes.append(R"({"iosApps": []})");
    const auto large = run(categories().importBackup(games(), choose(file(u"large.json"_s, bytes))));
    ASSERT_TRUE(large);
    ASSERT_FALSE(*large);
    EXPECT_TRUE(large->error().message.contains(u"larger"_s));
}

}  // namespace
