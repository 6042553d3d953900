#include "platform/auth/auth_client.h"
#include "platform/firestore/firestore.h"
#include "tests/server/functions/functions_fixture.h"

#include <QTest>

using namespace functions_testing;
using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// A family "A1" with a manager and a child, each with a login of their own, and the
// child's computer "d1" as an older version left it: its quit PIN in the clear.
class DeviceUnlockPinTest : public FunctionsTest {
protected:
    void SetUp() override {
        FunctionsTest::SetUp();
        parent = signedIn(u"parent@example.com"_s, u"A1"_s);
        child = signedIn(u"child@example.com"_s, u"A1"_s);
        write(u"accounts/A1"_s, {{u"accountManagers"_s, ValueList{Value(parent.uid)}}});
        write(u"devices/d1"_s,
              {{u"accountIds"_s, ValueList{Value(u"A1"_s)}}, {u"name"_s, u"Mia's Mac"_s}, {u"unlockPin"_s, u"1234"_s}});
    }
    Answer setPin(const QString& pin, const Caller& caller, const QString& device = u"d1"_s) {
        return call(u"setDeviceUnlockPin"_s, ValueMap{{u"deviceId"_s, device}, {u"pin"_s, pin}}, caller.token);
    }
    // The back end's answer for a typed PIN; none when it refused to answer.
    std::optional<bool> check(const QString& pin, const Caller& caller) {
        const Answer answer =
            call(u"checkDeviceUnlockPin"_s, ValueMap{{u"deviceId"_s, u"d1"_s}, {u"pin"_s, pin}}, caller.token);
        if (answer.status != 200) return std::nullopt;
        return answer.json[u"result"].asBool();
    }
    std::optional<ValueMap> keptDigest() {
        auto snapshot = testing_support::run(documents().doc(u"device_unlock_pins/d1"_s).get());
        if (!snapshot || !snapshot->exists()) return std::nullopt;
        return snapshot->data();
    }
    // The child's own App, signed in with its login: what the store lets it do.
    platform::firestore::Firestore& childsApp() {
        EXPECT_TRUE(testing_support::run(
            backend.auth().signInWithEmailAndPassword(u"child@example.com"_s, u"secret-1"_s)));
        return *backend.firestore();
    }

    Caller parent;
    Caller child;
};

// A PIN kept in the clear by an older version still works once, then only its keyed
// digest is kept, which is not the PIN and no App client can read.
TEST_F(DeviceUnlockPinTest, AnOldPlainPinWorksOnceThenOnlyItsDigestIsKept) {
    EXPECT_EQ(check(u"1234"_s, child), std::optional(true));
    EXPECT_FALSE(read(u"devices/d1"_s).contains(u"unlockPin"));
    const auto kept = keptDigest();
    ASSERT_TRUE(kept);
    for (const auto& [key, value] : *kept) EXPECT_FALSE(value.toString().contains(u"1234"_s)) << key.toStdString();
    EXPECT_EQ(check(u"1234"_s, child), std::optional(true));
    EXPECT_EQ(check(u"0000"_s, child), std::optional(false));
    EXPECT_EQ(check(u""_s, child), std::optional(false));
}

// A plain PIN goes from the device document as soon as the back end sees it, whether
// or not the computer ever beats or anyone quits.
TEST_F(DeviceUnlockPinTest, APlainPinIsReplacedWithoutACheckOrABeat) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !read(u"devices/d1"_s).contains(u"unlockPin"); }, 10'000));
    EXPECT_TRUE(keptDigest());
    EXPECT_EQ(check(u"1234"_s, parent), std::optional(true));
}

// The hostile child's walk: it can neither read the PIN nor its digest, nor set a PIN
// of its own, in the device document or through the back end.
TEST_F(DeviceUnlockPinTest, AChildCanNeitherReadNorSetTheQuitPin) {
    ASSERT_EQ(setPin(u"2468"_s, parent).status, 200);
    EXPECT_FALSE(read(u"devices/d1"_s).contains(u"unlockPin")) << "the clear PIN goes with the new one";

    EXPECT_EQ(setPin(u"0000"_s, child).status, 403);
    platform::firestore::Firestore& app = childsApp();
    auto device = testing_support::run(app.doc(u"devices/d1"_s).get());
    ASSERT_TRUE(device) << "the family's device stays readable";
    EXPECT_FALSE(device->data().contains(u"unlockPin"));
    EXPECT_FALSE(testing_support::run(app.doc(u"device_unlock_pins/d1"_s).get()));
    EXPECT_FALSE(testing_support::run(app.doc(u"devices/d1"_s).update(ValueMap{{u"unlockPin"_s, u"0000"_s}})));
    EXPECT_FALSE(testing_support::run(app.doc(u"device_unlock_pins/d1"_s).set(ValueMap{{u"digest"_s, u"00"_s}})));
    EXPECT_FALSE(testing_support::run(app.doc(u"device_unlock_pins/d1"_s).remove()));
    // A new document for the computer may not bring a PIN either.
    ASSERT_TRUE(testing_support::run(app.doc(u"devices/d1"_s).remove()));
    EXPECT_FALSE(testing_support::run(app.doc(u"devices/d1"_s).set(ValueMap{
        {u"accountIds"_s, ValueList{Value(u"A1"_s)}}, {u"unlockPin"_s, u"0000"_s}})));
    ASSERT_TRUE(testing_support::run(app.doc(u"devices/d1"_s).set(ValueMap{{u"accountIds"_s, ValueList{Value(u"A1"_s)}}})));

    EXPECT_EQ(check(u"0000"_s, child), std::optional(false));
    EXPECT_EQ(check(u"2468"_s, child), std::optional(true));
}

TEST_F(DeviceUnlockPinTest, AManagerSetsAndClearsThePin) {
    ASSERT_EQ(setPin(u"975310"_s, parent).status, 200);
    EXPECT_EQ(check(u"975310"_s, parent), std::optional(true));
    EXPECT_EQ(check(u"1234"_s, parent), std::optional(false));
    // No PIN: any entry quits.
    ASSERT_EQ(setPin(u""_s, parent).status, 200);
    EXPECT_FALSE(keptDigest());
    EXPECT_EQ(check(u"5555"_s, child), std::optional(true));

    for (const QString& bad : {u"12"_s, u"1234567"_s, u"12a4"_s})
        EXPECT_EQ(setPin(bad, parent).status, 400) << bad.toStdString();
    EXPECT_EQ(setPin(u"2468"_s, parent, u"d-none"_s).status, 404);
}

TEST_F(DeviceUnlockPinTest, AnotherFamilyNeitherChecksNorSetsIt) {
    const Caller stranger = signedIn(u"stranger@example.com"_s, u"B2"_s);
    write(u"accounts/B2"_s, {{u"accountManagers"_s, ValueList{Value(stranger.uid)}}});
    EXPECT_EQ(setPin(u"2468"_s, stranger).status, 403);
    EXPECT_FALSE(check(u"1234"_s, stranger));
    EXPECT_EQ(check(u"1234"_s, parent), std::optional(true)) << "the family's own PIN is untouched";
}

TEST_F(DeviceUnlockPinTest, ChecksOfOneDeviceAreLimited) {
    for (int i = 0; i < 60; ++i) ASSERT_EQ(check(u"0000"_s, child), std::optional(false)) << i;
    EXPECT_FALSE(check(u"1234"_s, child)) << "the 61st check in the hour is refused";
}

}  // namespace
