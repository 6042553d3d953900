/*
 * Checks how a user record is read, written and compared, along with the notification, e-mail and
 * rating records embedded in it. Most cases start from one minimal document and change a single
 * key, so a difference in the result traces back to that key. Some bad values merely leave a field
 * at its fallback, while others fail the whole read, and the cases fix which is which. Writing
 * encodes the pin and lower-cases the e-mail, and reading decodes the pin again.
 */
#include "app/model/user.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

// Has no role and no settings, so whatever else a read returns from it is a default.
ValueMap minimalUser() {
    return ValueMap{{u"accountsMap"_s, ValueMap{{u"acc1"_s, u"Lee"_s}}},
                    {u"avatarsMap"_s, ValueMap{{u"av1"_s, u"Ann"_s}}},
                    {u"name"_s, u"Ann"_s}};
}

// The map is taken by value, so the caller's document stays unchanged; a key already present is
// replaced.
ValueMap userWith(ValueMap map, const QString& key, Value value) {
    map.insert(key, std::move(value));
    return map;
}

// The id is passed beside the document because it is not one of its fields.
platform::Expected<User> readUser(const ValueMap& map, const QString& id = u"u1"_s) {
    return User::fromDocumentSnapshot(id, map);
}

TEST(User, ReadsParentDefaultsWhateverTheRole) {
    const auto user = readUser(minimalUser());
    ASSERT_TRUE(user);
    // A document without an interval reads as 0, whereas a new child made by getInstance starts at
    // 900; the two defaults must not be merged.
    EXPECT_EQ(user->notificationsIntervalSeconds, 0);
    EXPECT_EQ(User::getInstance(u"x"_s, UserType::CHILD).notificationsIntervalSeconds, 900);
    // With no role in the document, the settings are those of an account manager.
    EXPECT_EQ(user->notificationsToReceive,
              NotificationSettings::getDefaultSettings(UserType::ACCOUNT_MANAGER, NotificationSettingsType::RECEIVE));
    EXPECT_TRUE(user->notificationsToReceive.illegalUsageNotify);
    EXPECT_FALSE(user->notificationsToGenerate.deviceOfflineNotify);
    EXPECT_TRUE(user->emailNotificationSettings.dailySummary);
    EXPECT_TRUE(user->sessionNotificationsSettings.startUsingTokensNotify);
    EXPECT_EQ(user->stepsPerToken, 500);
    EXPECT_EQ(user->pin, std::nullopt);
    EXPECT_EQ(readUser(userWith(minimalUser(), u"notificationsIntervalSeconds"_s, 900))->notificationsIntervalSeconds, 900.0);
    // This field also accepts a number held as text, unlike the switches and the delay inside the
    // notification settings.
    EXPECT_EQ(readUser(userWith(minimalUser(), u"notificationsIntervalSeconds"_s, u"60"_s))->notificationsIntervalSeconds, 60.0);
}

TEST(User, DefaultSettingsFollowTheRole) {
    // The defaults depend on both role and direction: a trusted child reports an offline device
    // after 3600 seconds, an hour, while a child receives nothing.
    const auto childGenerate = NotificationSettings::getDefaultSettings(UserType::TRUSTED_CHILD, NotificationSettingsType::GENERATE);
    EXPECT_FALSE(childGenerate.illegalUsageNotify);
    EXPECT_TRUE(childGenerate.deviceOfflineNotify);
    EXPECT_TRUE(childGenerate.tamperingDetectNotify);
    EXPECT_EQ(childGenerate.deviceOfflineNotificationDelay, 3600);
    const auto childReceive = NotificationSettings::getDefaultSettings(UserType::CHILD, NotificationSettingsType::RECEIVE);
    EXPECT_EQ(childReceive, (NotificationSettings{false, false, false, std::nullopt, 0}));
}

struct PinCase {
    const char* label;
    // A Value rather than a string, so that a case can store a number or null.
    Value stored;
    std::optional<QString> pin;
};

class UserPin : public testing::TestWithParam<PinCase> {};

// An undecodable pin must not lock the user out of the record: the read still succeeds, the pin is
// unset and the name is intact.
TEST_P(UserPin, DecodesOnlyValidBase64OfUtf8) {
    const auto user = readUser(userWith(minimalUser(), u"pin"_s, GetParam().stored));
    ASSERT_TRUE(user) << GetParam().label;
    EXPECT_EQ(user->pin, GetParam().pin) << GetParam().label;
    EXPECT_EQ(user->name, u"Ann"_s);
}

// The unpadded case is the first one without its two padding signs, so decoding is strict about
// padding. Valid Base64 isn't enough either: the decoded bytes must be UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Forms, UserPin,
    testing::Values(PinCase{"digits", u"MTIzNA=="_s, u"1234"_s}, PinCase{"non-ASCII", u"w7Y="_s, u"ö"_s},
                    PinCase{"not Base64", u"***"_s, std::nullopt}, PinCase{"a number", 1234, std::nullopt},
                    PinCase{"not UTF-8", u"/w=="_s, std::nullopt}, PinCase{"unpadded", u"MTIzNA"_s, std::nullopt},
                    PinCase{"null", Value(), std::nullopt}));

TEST(User, EncodesThePinAndLowerCasesTheEmail) {
    User user = *readUser(minimalUser());
    // The e-mail is wrapped in an optional so that copyWith can tell "leave as it is" from
    // "clear", which the last line of this test uses.
    user = user.copyWith({.email = std::optional<QString>(u"Ann@Example.COM"_s), .pin = u"12 "_s});
    const ValueMap written = user.forRequest();
    EXPECT_EQ(written.value(u"email"), Value(u"ann@example.com"_s));
    // The trailing space is part of the pin: it is encoded and comes back on reading.
    EXPECT_EQ(written.value(u"pin"), Value(u"MTIg"_s));
    // Unset fields are written as null instead of being left out, so the count stays at 16 and a
    // new field has to be added here.
    EXPECT_EQ(written.size(), 16);
    EXPECT_TRUE(written.find(u"deviceToken")->isNull());
    const auto again = readUser(written, u"other"_s);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pin, u"12 "_s);
    EXPECT_EQ(again->email, u"ann@example.com"_s);
    // A pin of nothing but spaces counts as no pin and is written as null.
    EXPECT_EQ(User::encode(u"   "_s), std::nullopt);
    EXPECT_TRUE(user.copyWith({.pin = u"  "_s}).forRequest().find(u"pin")->isNull());
    EXPECT_EQ(user.copyWith({.email = std::optional<QString>()}).email, std::nullopt);
}

TEST(User, TwoUsersDifferingOnlyInIdAreEqual) {
    // Equality ignores the id, so it compares content and can't tell whether two records belong to
    // the same person.
    EXPECT_EQ(*readUser(minimalUser(), u"a"_s), *readUser(minimalUser(), u"b"_s));
    EXPECT_NE(*readUser(minimalUser()), *readUser(userWith(minimalUser(), u"name"_s, u"Bo"_s)));
}

struct BrokenUserCase {
    const char* label;
    ValueMap document;
};

class BrokenUser : public testing::TestWithParam<BrokenUserCase> {};

TEST_P(BrokenUser, ReportsTheFailureToTheCaller) {
    const auto user = readUser(GetParam().document);
    ASSERT_FALSE(user) << GetParam().label;
    EXPECT_FALSE(user.error().message.isEmpty());
}

// Replaces the whole settings map with a single entry, leaving the other settings to their
// defaults.
ValueMap userWithSettings(const QString& key, Value value) {
    return userWith(minimalUser(), u"notificationsToReceive"_s, ValueMap{{key, std::move(value)}});
}

// Unlike a bad pin, a wrong type in these fields fails the whole read. An empty list is no
// substitute for a map, 1800.5 is not rounded, and the text "true" is not a switch.
INSTANTIATE_TEST_SUITE_P(
    Documents, BrokenUser,
    testing::Values(BrokenUserCase{"no accountsMap", ValueMap{{u"avatarsMap"_s, ValueMap{}}, {u"name"_s, u"x"_s}}},
                    BrokenUserCase{"email a number", userWith(minimalUser(), u"email"_s, 5)},
                    BrokenUserCase{"metadata a list", userWith(minimalUser(), u"metadata"_s, platform::ValueList{})},
                    BrokenUserCase{"fractional delay", userWithSettings(u"deviceOfflineNotificationDelay"_s, 1800.5)},
                    BrokenUserCase{"switch as text", userWithSettings(u"illegalUsageNotify"_s, u"true"_s)},
                    BrokenUserCase{"rating not a map", userWith(minimalUser(), u"appRatingData"_s, 3)}));

TEST(User, ReadsTheOfflineDelay) {
    EXPECT_EQ(readUser(userWithSettings(u"deviceOfflineNotificationDelay"_s, 1800))->notificationsToReceive.deviceOfflineNotificationDelay, 1800);
    // A settings map that lacks the delay still gets the default hour, not 0.
    EXPECT_EQ(readUser(userWithSettings(u"illegalUsageNotify"_s, true))->notificationsToReceive.deviceOfflineNotificationDelay, 3600);
}

TEST(User, ReadsFlagsFromMetadataOnlyWhenTrulyTrue) {
    EXPECT_FALSE(readUser(minimalUser())->emailVerified());
    // In metadata the text "true" simply counts as false, where the same text in a notification
    // switch fails the read.
    EXPECT_FALSE(readUser(userWith(minimalUser(), u"metadata"_s, ValueMap{{u"emailConfirmed"_s, u"true"_s}}))->emailVerified());
    EXPECT_TRUE(readUser(userWith(minimalUser(), u"metadata"_s, ValueMap{{u"emailConfirmed"_s, true}}))->emailVerified());
    const auto coach = readUser(userWith(minimalUser(), u"metadata"_s, ValueMap{{u"dashboardCoachMarkShownDesktop"_s, true}}));
    EXPECT_TRUE(coach->isDashboardCoachMarkShownDesktop());
    // Desktop and mobile have separate flags, so having seen the mark on one doesn't hide it on
    // the other.
    EXPECT_FALSE(coach->isDashboardCoachMarkShownMobile());
}

TEST(User, EmbeddedRecordsRoundTrip) {
    const AppRatingData rating{true, 4, 5, u"2024-01-01"_s};
    EXPECT_EQ(AppRatingData::fromJson(rating.forRequest()), rating);
    EXPECT_EQ(AppRatingData::fromJson({}), AppRatingData());
    const NotificationSettings settings{true, false, true, platform::Timestamp{5, 0}, 10};
    EXPECT_EQ(NotificationSettings::fromJson(settings.forRequest()), settings);
    EXPECT_EQ(settings.forRequest().keys().last(), u"deviceOfflineNotificationDelay"_s);
    // One switch is turned off by the map and one by copyWith; the third keeps its default of
    // true.
    EXPECT_EQ(EmailNotificationSettings::fromJson({{u"dailySummary"_s, false}}).copyWith({.unhealthyDevices = false}),
              (EmailNotificationSettings{false, false, true}));
}

}  // namespace
