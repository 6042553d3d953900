/*
 * Exercises a profile from stored document to use: reading with defaults, writing back, naming,
 * avatar links, the applications mode and the search for time slots. Reading tests take a minimal
 * valid map, change one key and read it, so that the key explains the result. A document that
 * cannot be read still gives a profile, but a placeholder that refuses to be written. Slot tests
 * use fixed Berlin times, and the naming test edits a translation table shared by the process.
 */
#include "app/model/profile.h"
#include "app/utils/loc_key.h"
#include "tests/app/model/value_map_edits.h"
#include "tests/support/test_support.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using value_map_edits::with;
using value_map_edits::without;

namespace {

// Allowances and the slot come from a default profile's own request form, which keeps the nested
// maps valid. This relies on a default profile having at least one slot. Keys left out here are
// the ones whose defaults get tested.
ValueMap minimalMode() {
    const Profile fresh;
    return ValueMap{{u"allowances"_s, fresh.allowances.forRequest()},
                    {u"linkedSmartIds"_s, ValueList{u"avat_a1"_s}},
                    {u"name"_s, u"School"_s},
                    {u"timeSlots"_s, ValueList{fresh.timeSlots.front().forRequest()}}};
}

// The id is passed beside the map, because the request form does not contain it.
Profile readTestProfile(const ValueMap& map, const QString& id = u"m1"_s) { return Profile::fromDocumentSnapshot(id, map); }

TEST(Profile, ReadsItsDefaultsAndLenientMultiplier) {
    const Profile mode = readTestProfile(minimalMode());
    ASSERT_FALSE(mode.isPlaceholder());
    EXPECT_EQ(mode.multiplier, 1);
    EXPECT_EQ(mode.illegalMultiplier, 0);
    EXPECT_TRUE(mode.allowConcurrency);
    EXPECT_EQ(mode.webBlockedCategories, QStringList{u"adult"_s});
    EXPECT_EQ(mode.webManageMode, WebManageMode::RESTRICT_SOME_WEBSITES);
    EXPECT_EQ(mode.icon, kIconCardGiftcard);
    EXPECT_EQ(mode.bgColor.rgba(), 0xFF008CEAu);
    // An unreadable multiplier falls back to 1 and numeric text is parsed. The illegal multiplier
    // parses text as well, but unreadable text there breaks the document.
    EXPECT_EQ(readTestProfile(with(minimalMode(), u"multiplier"_s, u"x"_s)).multiplier, 1);
    EXPECT_EQ(readTestProfile(with(minimalMode(), u"multiplier"_s, u"0.5"_s)).multiplier, 0.5);
    EXPECT_EQ(readTestProfile(with(minimalMode(), u"illegalMultiplier"_s, u"2"_s)).illegalMultiplier, 2);
    // The default category applies only when the key is absent; a stored empty list stays empty.
    EXPECT_TRUE(readTestProfile(with(minimalMode(), u"webBlockedCategories"_s, ValueList{})).webBlockedCategories.isEmpty());
    // Mode names match by exact case, so the lower-case spelling falls back to the default.
    EXPECT_EQ(readTestProfile(with(minimalMode(), u"webManageMode"_s, u"allow_some_websites"_s)).webManageMode,
              WebManageMode::RESTRICT_SOME_WEBSITES);
    EXPECT_EQ(readTestProfile(with(minimalMode(), u"webManageMode"_s, u"ALLOW_SOME_WEBSITES"_s)).webManageMode,
              WebManageMode::ALLOW_SOME_WEBSITES);
}

struct ProfileBrokenCase {
    const char* label;
    ValueMap document;
};

class BrokenProfile : public testing::TestWithParam<ProfileBrokenCase> {};

// The placeholder keeps the document's id and carries the error in its name. With no links, no
// block and no time limit it restricts nobody.
TEST_P(BrokenProfile, GivesAnUnlinkedPlaceholderThatCannotBeWritten) {
    const Profile mode = readTestProfile(GetParam().document);
    EXPECT_TRUE(mode.isPlaceholder()) << GetParam().label;
    EXPECT_TRUE(mode.name.startsWith(u"Error: "_s));
    EXPECT_EQ(mode.id, u"m1"_s);
    EXPECT_TRUE(mode.linkedSmartIds.isEmpty());
    EXPECT_FALSE(mode.blocked);
    EXPECT_FALSE(mode.hasTimeLimit());
    EXPECT_FALSE(mode.forRequest());
    // The placeholder state survives copying, so giving it a new name does not make it writable.
    EXPECT_FALSE(mode.copyWith({.name = u"Fixed"_s}).forRequest());
}

// A single bad part is enough: one slot without days turns the whole document into a placeholder.
// Text is not accepted for a flag or an icon.
INSTANTIATE_TEST_SUITE_P(
    Documents, BrokenProfile,
    testing::Values(ProfileBrokenCase{"illegalMultiplier not a number", with(minimalMode(), u"illegalMultiplier"_s, u"x"_s)},
                    ProfileBrokenCase{"no name", without(minimalMode(), u"name")},
                    ProfileBrokenCase{"no slots", without(minimalMode(), u"timeSlots")},
                    ProfileBrokenCase{"a slot without days",
                               with(minimalMode(), u"timeSlots"_s,
                                    ValueList{without(Profile().timeSlots.front().forRequest(), u"days")})},
                    ProfileBrokenCase{"blocked as text", with(minimalMode(), u"blocked"_s, u"true"_s)},
                    ProfileBrokenCase{"a link that is a number", with(minimalMode(), u"linkedSmartIds"_s, ValueList{1})},
                    ProfileBrokenCase{"icon as text", with(minimalMode(), u"icon"_s, u"gift"_s)}));

TEST(Profile, RoundTripsAndIgnoresTheIdInEquality) {
    Profile mode = readTestProfile(minimalMode());
    // These values differ from the defaults, so a field lost on the way out or back would make the
    // comparison fail.
    mode = mode.copyWith({.multiplier = 0.5, .bgColor = QColor::fromRgba(0x80123456), .webManageMode = WebManageMode::ALLOW_SOME_WEBSITES});
    const ValueMap written = *mode.forRequest();
    // Adding or removing a written field changes this count.
    EXPECT_EQ(written.size(), 22);
    EXPECT_EQ(written.keys().first(), u"allowConcurrency"_s);
    EXPECT_FALSE(written.contains(u"id"));
    // With its alpha byte of 0x80 the colour is 2148676694, above the signed 32-bit maximum of
    // 2147483647, so it has to be a 64-bit number.
    EXPECT_EQ(written.value(u"bgColor"), Value(qint64(0x80123456)));
    EXPECT_EQ(readTestProfile(written, u"other"_s), mode);
    const ValueMap json = mode.toJson();
    EXPECT_EQ(json.keys().first(), u"timeSlots"_s);
    EXPECT_EQ(json.value(u"id"), Value(u"m1"_s));
    // Passing an empty optional clears the id, while leaving the field out, as in the copy above,
    // keeps it.
    EXPECT_EQ(mode.copyWith({.id = std::optional<QString>()}).id, std::nullopt);
}

TEST(Profile, NamesFollowTheTranslationTable) {
    LocalisationTables::selectedLocalisations().insert(
        u"modes::school"_s, LocalisationNew{u"modes"_s, u"school"_s, u"School time"_s, LangEnum::EN, std::nullopt});
    // A name of blanks counts as no name, so the translation is shown.
    Profile mode({.name = u"   "_s, .localizedName = u"modes::school"_s});
    EXPECT_EQ(mode.displayName(), u"School time"_s);
    EXPECT_FALSE(mode.isNameOverridden());
    // A name that equals the translation once trimmed is stored as empty, so it does not count as
    // the user's own.
    EXPECT_EQ(mode.copyWith({.name = u" School time "_s}).name, u""_s);
    EXPECT_EQ(mode.copyWith({.name = u" Study "_s}).name, u"Study"_s);
    EXPECT_EQ(Profile({.name = u" Own "_s}).displayName(), u"Own"_s);
    EXPECT_EQ(Profile().displayName(), u""_s);
    // The table outlives this test, so the entry is taken out again for the tests that follow.
    LocalisationTables::selectedLocalisations().remove(u"modes::school"_s);
}

TEST(Profile, RegistersAvatarsByLinks) {
    const Profile wholeAccount({.linkedSmartIds = {u"acc_A"_s}});
    EXPECT_TRUE(wholeAccount.isAvatarRegistered(u"x"_s, u"A"_s));
    // An account link needs an account to compare with, so without one it does not match.
    EXPECT_FALSE(wholeAccount.isAvatarRegistered(u"x"_s, std::nullopt));
    // Once an avatar is linked by itself, the account link no longer covers the others: x in
    // account A is refused, while y matches even without an account.
    const Profile mixed({.linkedSmartIds = {u"acc_A"_s, u"avat_y"_s}});
    EXPECT_FALSE(mixed.isAvatarRegistered(u"x"_s, u"A"_s));
    EXPECT_TRUE(mixed.isAvatarRegistered(u"y"_s, std::nullopt));
}

TEST(Profile, DerivesTheApplicationsModeFromTheFirstSwitchOn) {
    EXPECT_EQ(Profile().appsManageMode(), AppsManageMode::ALL_APPS_ALLOWED);
    // Several switches can be on at once. Restricting wins over allowing, and allowing wins over
    // the simple variant.
    EXPECT_EQ(Profile({.allowApps = true, .simpleAllowApps = true}).appsManageMode(), AppsManageMode::ALLOW_SOME_APPS);
    EXPECT_EQ(Profile({.restrictApps = true, .allowApps = true}).appsManageMode(),
              AppsManageMode::RESTRICT_SOME_APP_CATEGORIES);
}

TEST(Profile, HasATimeLimitOnceADayDiffers) {
    EXPECT_FALSE(Profile().hasTimeLimit());
    Profile limited;
    // Changing one day out of the week is enough.
    limited.allowances.wed.limitSeconds = 3600;
    EXPECT_TRUE(limited.hasTimeLimit());
}

class ProfileSlots : public testing::Test {
protected:
    // Monday 4 March 2024 in Berlin.
    QDateTime at(int hour, int minute = 0, int second = 0, int day = 4) const {
        return QDateTime(QDate(2024, 3, day), QTime(hour, minute, second), QTimeZone("Europe/Berlin"));
    }
    // The evening slot is listed first although it starts later, which shows that lookups sort by
    // start time. Its end of 00:00:00 means the midnight that closes the day, so 23:59:59 is still
    // inside.
    Profile mode{{.timeSlots = {TimeSlot({u"mon"_s}, u"18:00:00"_s, u"00:00:00"_s, u"evening"_s),
                                TimeSlot({u"mon"_s, u"wed"_s}, u"08:00:00"_s, u"12:00:00"_s, u"morning"_s)}}};
};

TEST_F(ProfileSlots, FindsTheCurrentSlotFromItsStartUntilItsEnd) {
    EXPECT_EQ(mode.getCurrentTimeSlot(at(8))->name, u"morning"_s);
    // The start belongs to the slot and the end does not: 08:00 is in the morning slot, 12:00 is
    // in none.
    EXPECT_EQ(mode.getCurrentTimeSlot(at(12)), std::nullopt);
    EXPECT_EQ(mode.getCurrentTimeSlot(at(23, 59, 59))->name, u"evening"_s);
    EXPECT_EQ(mode.getTimeSlots(u"mon"_s).front().name, u"morning"_s);
    EXPECT_EQ(mode.getNextTimeSlot(at(9))->name, u"evening"_s);
    // This search stays within the day, so the slot on Wednesday is not offered.
    EXPECT_EQ(mode.getNextTimeSlot(at(19)), std::nullopt);
}

TEST_F(ProfileSlots, LooksAtMostSixDaysAhead) {
    const auto next = mode.nextAnyDayTimeSlot(at(9));
    ASSERT_TRUE(next);
    // The first part of the pair is the start of the day found, not the 08:00 start of its slot.
    // Monday evening is passed over because the search begins with tomorrow.
    EXPECT_EQ(next->first, at(0, 0, 0, 6));  // Wednesday midnight
    EXPECT_EQ(next->second.name, u"morning"_s);
    const Profile mondayOnly({.timeSlots = {TimeSlot({u"mon"_s}, u"08:00:00"_s, u"09:00:00"_s, u"x"_s)}});
    // Today's slot is an hour away but today is not searched, and six days ahead ends on Sunday,
    // just before the next Monday.
    EXPECT_EQ(mondayOnly.nextAnyDayTimeSlot(at(7)), std::nullopt);
}

TEST(ProfileNextDay, IsTheFollowingCalendarDayAcrossClockChanges) {
    const QTimeZone berlin("Europe/Berlin");
    const auto at = [&](int month, int day, int hour) { return QDateTime(QDate(2024, month, day), QTime(hour, 0), berlin); };
    // With a slot on one weekday only, the result shows which day the search reached.
    const auto only = [](const QString& weekday) {
        return Profile({.timeSlots = {TimeSlot({weekday}, u"08:00:00"_s, u"09:00:00"_s, u"x"_s)}});
    };
    // Sunday 27 October 2024 lasts 25 hours in Berlin: the next day is still Monday.
    EXPECT_EQ(only(u"sun"_s).nextAnyDayTimeSlot(at(10, 27, 9)), std::nullopt);
    // Adding 24 hours to Sunday's midnight would land at 23:00 on that same Sunday, so the step
    // has to go by calendar date.
    const auto monday = only(u"mon"_s).nextAnyDayTimeSlot(at(10, 27, 9));
    ASSERT_TRUE(monday);
    EXPECT_EQ(monday->first, at(10, 28, 0));
    // Sunday 31 March 2024 lasts 23 hours: Monday starts at its own midnight.
    const auto afterSpring = only(u"mon"_s).nextAnyDayTimeSlot(at(3, 31, 9));
    ASSERT_TRUE(afterSpring);
    EXPECT_EQ(afterSpring->first, at(4, 1, 0));
    // Here 24 hours from Sunday's midnight would give 01:00 on Monday.
    EXPECT_EQ(afterSpring->first.time(), QTime(0, 0));
}

}  // namespace
