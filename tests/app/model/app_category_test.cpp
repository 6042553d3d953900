/*
 * Checks how app categories and the application records that can join them are read from value
 * maps, written back and turned into app identifiers. Readers that can fail return a result that
 * is tested before its fields are compared, and the writing side is checked by key order as well
 * as by value. On the desktop path a host entry goes through DesktopApplication::fromJson and
 * toMap, the stored map goes into Application::fromDocumentSnapshot, and toAppIdentifier gives the
 * form a category holds. One test fills the shared localisation table and must empty it again.
 */
#include "app/model/app_category.h"
#include "app/model/desktop_application.h"
#include "app/model/device.h"
#include "app/model/mobile_application.h"
#include "app/utils/loc_key.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// An absent key takes a default instead of failing the read. The default icon depends on
// defaultAppCategory: a star without it, a check circle for ALWAYS_ALLOWED. A stored icon number
// replaces the default.
TEST(AppCategory, ReadsAnEmptyDocumentWithDefaultIcons) {
    const auto plain = AppCategory::fromDocumentSnapshot(u"c1"_s, {});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->name, u""_s);
    EXPECT_EQ(plain->localizedName, u""_s);
    EXPECT_FALSE(plain->isPrivate);
    EXPECT_TRUE(plain->iosApps.empty() && plain->manualApps.empty());
    EXPECT_EQ(plain->icon, kIconStarBorder);
    const auto always = AppCategory::fromDocumentSnapshot(u"c2"_s, {{u"defaultAppCategory"_s, u"ALWAYS_ALLOWED"_s}});
    EXPECT_TRUE(always->isAlwaysAllowedCategory());
    EXPECT_EQ(always->icon, kIconCheckCircleOutline);
    EXPECT_EQ(AppCategory::fromDocumentSnapshot(u"c3"_s, {{u"icon"_s, 57344}})->icon, 57344);
    EXPECT_EQ(DefaultBlockingCategoryExtension::name(DefaultAppCategory::ALWAYS_ALLOWED), u"ALWAYS_ALLOWED"_s);
}

// A key that is present with a value of the wrong kind fails the whole read, so the caller gets no
// half-filled category. An explicit null icon counts as wrong too, although a missing icon is
// fine.
TEST(AppCategory, PassesBrokenDocumentsToTheCaller) {
    EXPECT_FALSE(AppCategory::fromDocumentSnapshot(u"c"_s, {{u"icon"_s, Value()}}));
    EXPECT_FALSE(AppCategory::fromDocumentSnapshot(u"c"_s, {{u"icon"_s, 1.5}}));
    // The list itself has the right kind here; it fails because its element is bare text where a
    // map is needed.
    EXPECT_FALSE(AppCategory::fromDocumentSnapshot(u"c"_s, {{u"macOSApps"_s, ValueList{u"Safari"_s}}}));
    EXPECT_FALSE(AppCategory::fromDocumentSnapshot(u"c"_s, {{u"private"_s, u"yes"_s}}));
    // The fault sits two levels down, in the name of one app. It still fails the category instead
    // of dropping that entry.
    EXPECT_FALSE(AppCategory::fromDocumentSnapshot(u"c"_s, {{u"iosApps"_s, ValueList{ValueMap{{u"name"_s, 3}}}}}));
}

TEST(AppCategory, RoundTripsItsListsNamesAndIcon) {
    AppCategory category;
    category.id = u"c1"_s;
    category.name = u"Games"_s;
    category.macOSApps = {AppIdentifier{u"com.game"_s, u"Game"_s, u"d1"_s}};
    category.manualApps = {ManualApp{u"steam"_s, std::nullopt, u"Darwin"_s}};
    category.icon = 0xe30f;
    category.isPrivate = true;
    const ValueMap written = category.forRequest();
    // Comparing the keys as a list fixes their order too. The id is not among them, so the reader
    // has to be given it separately.
    EXPECT_EQ(written.keys(), (QList<QString>{u"name"_s, u"defaultAppCategory"_s, u"iosApps"_s, u"androidApps"_s,
                                              u"macOSApps"_s, u"windowsApps"_s, u"manualApps"_s, u"icon"_s,
                                              u"localizedName"_s, u"private"_s}));
    const auto again = AppCategory::fromDocumentSnapshot(u"c1"_s, written);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, category);
    // Checked apart from the equality above, so the flag and the platform below are held to their
    // values whatever operator== compares.
    EXPECT_TRUE(again->isPrivate);
    EXPECT_EQ(again->manualApps.front().platform, u"Darwin"_s);
    // This reader returns the app itself, not a result to test, and fills missing text with empty
    // strings.
    const auto manual = ManualApp::fromDocumentSnapshot({{u"name"_s, u"X"_s}});
    EXPECT_EQ(manual.identifier, u""_s);
    EXPECT_EQ(manual.platform, u""_s);
}

// A category with a localizedName stores an empty name when the new one, once trimmed, equals the
// localised text. " Games " becomes "Games", matches the entry for categories::games, and is
// stored as "", so displayName takes the text from the table. A category without a localizedName
// keeps "Games".
TEST(AppCategory, StoresNoNameWhenItEqualsTheBuiltInOne) {
    // The entry has to be in the table before copyWith runs, because the comparison looks the key
    // up there.
    LocalisationTables::selectedLocalisations().insert(
        u"categories::games"_s, LocalisationNew{u"categories"_s, u"games"_s, u"Games"_s, LangEnum::EN, std::nullopt});
    AppCategory own;
    EXPECT_EQ(own.copyWith({.name = u"  Games "_s}).name, u"Games"_s);
    AppCategory builtIn;
    builtIn.localizedName = u"categories::games"_s;
    const AppCategory renamed = builtIn.copyWith({.name = u" Games "_s});
    EXPECT_EQ(renamed.name, u""_s);
    EXPECT_EQ(renamed.displayName(), u"Games"_s);
    // The table outlives this test, so an entry left behind would be visible to later tests in the
    // same process.
    LocalisationTables::selectedLocalisations().remove(u"categories::games"_s);
    AppCategory blank;
    // A name of spaces alone is shown as empty, since there is no localizedName to fall back on.
    blank.name = u"   "_s;
    EXPECT_EQ(blank.displayName(), u""_s);
}

// The kind is told from the identifier's prefix. Of the six entries two start with KsCategory__
// and one with KsWebDomain__, which leaves 6 - 2 - 1 = 3 counted as plain apps.
TEST(AppCategory, CountsIosTokensByKind) {
    AppCategory category;
    for (auto id : {u"KsCategory__a"_s, u"KsCategory__b"_s, u"KsWebDomain__c"_s, u"x"_s, u"y"_s, u"z"_s})
        category.iosApps.push_back(AppIdentifier{id, std::nullopt, std::nullopt});
    EXPECT_EQ(category.iOSAppCategoriesCount(), 2);
    EXPECT_EQ(category.iOSWebDomainsCount(), 1);
    EXPECT_EQ(category.iOSAppsCount(), 3);
}

// A missing identifier becomes empty text, while a missing deviceId stays null. Both keys are
// still written, so the map has the same keys whatever is set, and toString prints the word null
// only for the device.
TEST(AppIdentifier, ReadsAnEmptyIdentifierAndWritesNulls) {
    const AppIdentifier app = AppIdentifier::fromDocumentSnapshot({{u"name"_s, u"A"_s}});
    EXPECT_EQ(app.identifier, u""_s);
    EXPECT_EQ(app.forRequest().keys(), (QList<QString>{u"name"_s, u"identifier"_s, u"deviceId"_s}));
    EXPECT_TRUE(app.forRequest().find(u"deviceId")->isNull());
    EXPECT_EQ(app.toString(), u"AppIdentifier(name: A, identifier: , deviceId: null)"_s);
}

// The host sends path and displayName in lower camel case, and the stored map spells them Path and
// DisplayName. The platform part that is absent is still written, as null, and reading the stored
// map back must accept that null.
TEST(DesktopApplication, StoresTheHostEntryUnderTheDevice) {
    const auto entry = DesktopApplication::fromJson(
        {{u"id"_s, u"x"_s}, {u"macInstalled"_s, ValueMap{{u"path"_s, u"/Applications/A.app"_s}, {u"displayName"_s, u"A"_s}}}});
    ASSERT_TRUE(entry);
    DeviceFields fields;
    fields.id = u"d1"_s;
    fields.name = u"Desk"_s;
    fields.platform = u"darwin"_s;
    const ValueMap stored = entry->toMap(u"acc1"_s, Device(fields));
    EXPECT_EQ(stored.keys(), (QList<QString>{u"id"_s, u"accountIds"_s, u"deviceId"_s, u"name"_s, u"platform"_s,
                                             u"windowsInstalled"_s, u"macInstalled"_s}));
    EXPECT_EQ(stored.value(u"accountIds"), Value(ValueList{u"acc1"_s}));
    EXPECT_TRUE(stored.find(u"windowsInstalled")->isNull());
    EXPECT_EQ(stored.value(u"macInstalled"),
              Value(ValueMap{{u"Path"_s, u"/Applications/A.app"_s}, {u"DisplayName"_s, u"A"_s}}));
    const auto application = Application::fromDocumentSnapshot(u"x"_s, stored, u"d1"_s);
    ASSERT_TRUE(application);
    EXPECT_EQ(application->displayName, u"A"_s);
    // A Mac entry carries no process name, so the field is empty and not "".
    EXPECT_EQ(application->processName, std::nullopt);
    EXPECT_EQ(application->deviceId, u"d1"_s);
}

TEST(DesktopApplication, ReadsPartsStrictlyOrLeniently) {
    // A Mac part without a display name fails the read.
    EXPECT_FALSE(DesktopApplication::fromJson({{u"id"_s, u"x"_s}, {u"macInstalled"_s, ValueMap{{u"path"_s, u"/A"_s}}}}));
    EXPECT_FALSE(DesktopApplication::fromJson({{u"windowsInstalled"_s, ValueMap{}}}));
    // The host reader also takes the capitalised DisplayName. A missing process name becomes ""
    // here, whereas the stored null read below stays without a value.
    const auto windows = DesktopApplication::fromJson({{u"id"_s, u"w"_s}, {u"windowsInstalled"_s, ValueMap{{u"DisplayName"_s, u"W"_s}}}});
    ASSERT_TRUE(windows);
    EXPECT_EQ(windows->windowsInstalled->processName, u""_s);
    const auto noProcess = Application::fromDocumentSnapshot(
        u"w"_s, {{u"windowsInstalled"_s, ValueMap{{u"DisplayName"_s, u"W"_s}, {u"ProcessName"_s, Value()}}}}, u"d"_s);
    EXPECT_EQ(noProcess->processName, std::nullopt);
    // With neither a Windows nor a Mac part there is nothing to build an application from, so the
    // read fails.
    EXPECT_FALSE(Application::fromDocumentSnapshot(u"n"_s, {}, u"d"_s));
}

// The device id comes from the argument, not from the map, and appName is required. For the
// Android entry only the exact text "OK" counts as ok: "ok" and a missing status are read without
// error but are not ok, while a developer of the wrong kind fails the read.
TEST(MobileApplication, ReadsCatalogueAndDeviceEntries) {
    const auto app = MobileApplication::fromJson({{u"id"_s, u"com.x"_s}, {u"appName"_s, u"X"_s}}, u"d1"_s);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->toMap(), (ValueMap{{u"id"_s, u"com.x"_s}, {u"appName"_s, u"X"_s}, {u"deviceId"_s, u"d1"_s}}));
    EXPECT_EQ(app->toString(), u"MobileApplication{id: com.x, appName: X, deviceId: d1}"_s);
    EXPECT_FALSE(MobileApplication::fromJson({{u"id"_s, u"com.x"_s}}, u"d1"_s));
    EXPECT_TRUE(AndroidAppInfo::fromJson(u"p"_s, {{u"status"_s, u"OK"_s}})->isOk());
    EXPECT_FALSE(AndroidAppInfo::fromJson(u"p"_s, {{u"status"_s, u"ok"_s}})->isOk());
    EXPECT_FALSE(AndroidAppInfo::fromJson(u"p"_s, {})->isOk());
    EXPECT_FALSE(AndroidAppInfo::fromJson(u"p"_s, {{u"developer"_s, 3}}));
}

// Holds one stored document and the identifier expected from it. The display name "Word" and the
// device "d1" are fixed in the test body, so each document must use that display name.
struct StoredApplicationCase {
    const char* name;
    ValueMap document;
    QString identifier;
};

class ApplicationAsCategoryMember : public ::testing::TestWithParam<StoredApplicationCase> {};

// The process name identifies the application when it has text; null, "" and a Mac entry all fall
// back to the display name. With "winword.exe" stored that is the identifier, and without it
// "Word" serves as both identifier and name.
TEST_P(ApplicationAsCategoryMember, IsIdentifiedByProcessNameElseDisplayName) {
    const auto application = Application::fromDocumentSnapshot(u"a1"_s, GetParam().document, u"d1"_s);
    ASSERT_TRUE(application);
    EXPECT_EQ(application->toAppIdentifier(), (AppIdentifier{GetParam().identifier, u"Word"_s, u"d1"_s}));
}

// The lambda turns each case name into part of the test's name, so the names must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Stored, ApplicationAsCategoryMember,
    ::testing::Values(
        StoredApplicationCase{"WindowsWithProcess",
                              {{u"windowsInstalled"_s, ValueMap{{u"DisplayName"_s, u"Word"_s}, {u"ProcessName"_s, u"winword.exe"_s}}}},
                              u"winword.exe"_s},
        StoredApplicationCase{"WindowsNullProcess",
                              {{u"windowsInstalled"_s, ValueMap{{u"DisplayName"_s, u"Word"_s}, {u"ProcessName"_s, Value()}}}},
                              u"Word"_s},
        // The host sends no process name for some entries; they are stored as "".
        StoredApplicationCase{"WindowsEmptyProcess",
                              {{u"windowsInstalled"_s, ValueMap{{u"DisplayName"_s, u"Word"_s}, {u"ProcessName"_s, u""_s}}}},
                              u"Word"_s},
        StoredApplicationCase{"Mac",
                              {{u"macInstalled"_s, ValueMap{{u"Path"_s, u"/Applications/Word.app"_s}, {u"DisplayName"_s, u"Word"_s}}}},
                              u"Word"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// A mobile application passes on its own device id. A hand-added one has none, so deviceId stays
// empty, and its platform "Win32" is not carried over.
TEST(AppIdentifier, IsMadeFromMobileAndHandAddedApplications) {
    const MobileApplication mobile{u"com.x"_s, u"X"_s, u"d2"_s};
    EXPECT_EQ(mobile.toAppIdentifier(), (AppIdentifier{u"com.x"_s, u"X"_s, u"d2"_s}));
    const ManualApp manual{u"game.exe"_s, u"Game"_s, u"Win32"_s};
    EXPECT_EQ(manual.toAppIdentifier(), (AppIdentifier{u"game.exe"_s, u"Game"_s, std::nullopt}));
}

}  // namespace
