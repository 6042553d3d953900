/*
 * Runs several kinds of records through an embedded document store. SetUp() opens a store in a
 * temporary folder, and writeAndRead() sets a document and fetches it again for the parser.
 * Equality does the main comparison, with single fields and value kinds checked beside it. Two
 * tests also make sure that placeholder records refuse to be written, leaving the stored document
 * as it was.
 */
#include "app/model/account.h"
#include "app/model/action.h"
#include "app/model/app_category.h"
#include "app/model/authentication.h"
#include "app/model/avatar.h"
#include "app/model/desktop_application.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/user.h"
#include "platform/firestore/firestore.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using platform::firestore::Firestore;
using testing_support::run;

namespace {

// Records written with their own writers into the embedded store and read back with
// their own parsers: the stored forms survive the store's encoding (integer and
// double kinds, nulls, timestamps, nested maps) and read back equal.
class StoreRoundTrip : public testing::Test {
protected:
    // A failed ASSERT_ in SetUp() keeps the test body from running, so the tests use store without
    // checking it.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        auto opened = Firestore::open(dir.filePath(u"store.sqlite"_s), Firestore::Options{{}, false});
        ASSERT_TRUE(opened) << opened.error().message.toStdString();
        store = std::move(*opened);
    }

    ValueMap writeAndRead(const QString& path, const ValueMap& data) {
        const auto written = run(store->doc(path).set(data));
        EXPECT_TRUE(written) << (written ? std::string() : written.error().message.toStdString());
        // A failed fetch is reported but does not stop the test, which goes on with an empty map.
        const auto snapshot = run(store->doc(path).get());
        EXPECT_TRUE(snapshot && snapshot->exists());
        return snapshot ? snapshot->data() : ValueMap();
    }

    // dir stands before store, so the store is destroyed first and the folder is removed after the
    // database is closed.
    QTemporaryDir dir;
    std::unique_ptr<Firestore> store;
    // The 123 ms make a loss of the sub-second part visible.
    const Timestamp now{1'700'000'000, 123'000'000};
};

TEST_F(StoreRoundTrip, Device) {
    const ValueMap document{
        {u"accountIds"_s, ValueList{u"acc1"_s}},
        {u"name"_s, u"Desk"_s},
        {u"platform"_s, u"darwin"_s},
        {u"desktopData"_s, ValueMap{{u"shared"_s, true}, {u"lastRunningAt"_s, now}}},
        {u"mobileData"_s, ValueMap{{u"payload"_s, ValueMap{{u"inputUnplugged"_s, false}}}, {u"batteryLevel"_s, 40}}},
        {u"timeOffset"_s, -3},
        {u"enableAppBlocking"_s, true},
    };
    const Device device = Device::fromDocumentSnapshot(u"dev1"_s, document, now);
    const ValueMap stored = writeAndRead(u"devices/dev1"_s, *device.forRequest());
    // The document has seven keys but 37 are written, with null for the unset
    // logoutTimeoutSeconds. A field added to the writer changes this count.
    EXPECT_EQ(stored.size(), 37);
    const Device again = Device::fromDocumentSnapshot(u"dev1"_s, stored, now);
    EXPECT_EQ(again, device);
    EXPECT_EQ(again.timeOffset, -3);
    EXPECT_TRUE(stored.value(u"logoutTimeoutSeconds").isNull());
}

TEST_F(StoreRoundTrip, APlaceholderDeviceNeverReplacesTheStoredDocument) {
    // lat holds text instead of a number, and the device read from this document is a placeholder
    // as a whole.
    const ValueMap real{{u"accountIds"_s, ValueList{u"acc1"_s}}, {u"name"_s, u"Desk"_s}, {u"unlockPin"_s, u"4321"_s},
                        {u"platform"_s, u"darwin"_s}, {u"locationData"_s, ValueMap{{u"lat"_s, u"north"_s}}}};
    writeAndRead(u"devices/dev1"_s, real);
    const auto snapshot = run(store->doc(u"devices/dev1"_s).get());
    const Device broken = Device::fromDocumentSnapshot(u"dev1"_s, snapshot->data(), now);
    ASSERT_TRUE(broken.isPlaceholder());
    // The edited copy is still a placeholder, so forRequest() gives an error and no map. The name,
    // PIN and account list in the store therefore cannot be overwritten from it.
    const auto write = broken.copyWith({.lastAppVersion = u"2.0"_s}).forRequest();
    ASSERT_FALSE(write);
    EXPECT_EQ(run(store->doc(u"devices/dev1"_s).get())->data(), real);
}

TEST_F(StoreRoundTrip, AvatarAndMode) {
    Avatar avatar({.id = u"av1"_s, .groupId = u"g"_s, .name = u"Ann"_s, .pointsObj = ActivityReward(1, 2.5, 3.25, 4),
                   .userId = u"u1"_s, .userType = UserType::TRUSTED_CHILD});
    // fromRgba() takes the alpha from the top byte, 0x3D here, so the stored colour has to carry
    // transparency as well as red, green and blue.
    avatar.bgColor = QColor::fromRgba(0x3D19B24A);
    const ValueMap storedAvatar = writeAndRead(u"accounts/acc1/avatars/av1"_s, *avatar.forRequest());
    EXPECT_EQ(Avatar::fromDocumentSnapshot(u"av1"_s, storedAvatar), avatar);

    Profile mode({.id = u"m1"_s, .name = u"School"_s, .linkedSmartIds = {u"avat_av1"_s}, .multiplier = 0.5});
    // The second time is midnight and so sorts before the first; it must come back unaltered.
    mode.timeSlots.push_back(TimeSlot({u"sat"_s}, u"09:00:00"_s, u"00:00:00"_s, u"weekend"_s));
    const ValueMap storedMode = writeAndRead(u"accounts/acc1/profiles/m1"_s, *mode.forRequest());
    EXPECT_TRUE(storedMode.value(u"multiplier").isDouble());
    EXPECT_EQ(Profile::fromDocumentSnapshot(u"m1"_s, storedMode), mode);

    const Avatar broken = Avatar::fromDocumentSnapshot(u"av1"_s, ValueMap{{u"name"_s, u"x"_s}});
    EXPECT_FALSE(broken.forRequest());
    const Profile brokenMode = Profile::fromDocumentSnapshot(u"m1"_s, ValueMap{});
    EXPECT_FALSE(brokenMode.forRequest());
    EXPECT_EQ(Profile::fromDocumentSnapshot(u"m1"_s, run(store->doc(u"accounts/acc1/profiles/m1"_s).get())->data()), mode);
}

TEST_F(StoreRoundTrip, UserActionCategoryAndHandOff) {
    // User, Action, AppCategory and Authentication parse to a result that may hold no record,
    // where Avatar and Profile give a placeholder. ASSERT_TRUE therefore comes before each
    // dereference, while their forRequest() yields the map directly.
    User user = User::getInstance(u"u1"_s, UserType::ACCOUNT_MANAGER);
    user = user.copyWith({.accountsMap = ValueMap{{u"acc1"_s, u"Lee"_s}}, .name = u"Lee"_s, .pin = u"0007"_s});
    const auto storedUser = User::fromDocumentSnapshot(u"u1"_s, writeAndRead(u"users/u1"_s, user.forRequest()));
    ASSERT_TRUE(storedUser);
    // The PIN has to stay text; as a number, 0007 would come back as 7.
    EXPECT_EQ(storedUser->pin, u"0007"_s);
    EXPECT_EQ(storedUser->notificationsIntervalSeconds, 900);
    EXPECT_EQ(*storedUser, user);

    const Action action(u"Change mode request"_s, now, u"d1"_s, u"parent asked"_s, u"u2"_s, u"u1"_s,
                        {.id = u"a1"_s, .payload = ValueMap{{u"modeId"_s, u"m1"_s}}, .targetDeviceId = u"d2"_s});
    const auto storedAction = Action::fromDocumentSnapshot(u"a1"_s, writeAndRead(u"accounts/acc1/actions/a1"_s, action.forRequest()));
    ASSERT_TRUE(storedAction);
    EXPECT_EQ(*storedAction, action);

    AppCategory category;
    category.id = u"c1"_s;
    category.name = u"Games"_s;
    category.windowsApps = {AppIdentifier{u"game.exe"_s, u"Game"_s, std::nullopt}};
    const auto storedCategory =
        AppCategory::fromDocumentSnapshot(u"c1"_s, writeAndRead(u"accounts/acc1/app_categories/c1"_s, category.forRequest()));
    ASSERT_TRUE(storedCategory);
    EXPECT_EQ(*storedCategory, category);

    Authentication handOff;
    handOff.customToken = u"secret-token"_s;
    handOff.accountId = u"acc1"_s;
    const auto storedHandOff =
        Authentication::fromDocumentSnapshot(writeAndRead(u"authentication/code1"_s, handOff.forRequest(now)));
    ASSERT_TRUE(storedHandOff);
    EXPECT_EQ(storedHandOff->customToken, u"secret-token"_s);
    // forRequest(now) puts the expiry 600 s after now and keeps the fraction. handOff was given no
    // ttl itself, so the field is checked against the computed time.
    EXPECT_EQ(storedHandOff->ttl, (Timestamp{1'700'000'600, 123'000'000}));
}

TEST_F(StoreRoundTrip, InstalledApplications) {
    const auto entry = DesktopApplication::fromJson(
        {{u"id"_s, u"x"_s}, {u"macInstalled"_s, ValueMap{{u"path"_s, u"/Applications/A.app"_s}, {u"displayName"_s, u"A"_s}}}});
    DeviceFields fields;
    fields.id = u"d1"_s;
    fields.name = u"Desk"_s;
    fields.platform = u"darwin"_s;
    // One class writes this map and another reads it, so both have to agree on the key names. The
    // display name can come from macInstalled alone, the one place in the input that holds it.
    const ValueMap stored = writeAndRead(u"devices/d1/applications/x"_s, entry->toMap(u"acc1"_s, Device(fields)));
    const auto application = Application::fromDocumentSnapshot(u"x"_s, stored, u"d1"_s);
    ASSERT_TRUE(application);
    EXPECT_EQ(application->displayName, u"A"_s);
}

}  // namespace
