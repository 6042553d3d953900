/*
 * Checks reading, writing, copying and sorting of avatars. Most tests start from one small valid
 * document, change or remove a key, and read it through readTestAvatar. A broken document does not
 * fail the read but gives a placeholder avatar, which forRequest then refuses to write, so that
 * call returns a result that has to be tested or dereferenced.
 */
#include "app/model/avatar.h"
#include "tests/app/model/value_map_edits.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;
using value_map_edits::with;
using value_map_edits::without;

namespace {

// Holds the parts a read cannot do without, among them allowances, pointsObj and groupId, so a
// case can break exactly one thing. Optional keys are left out to bring out their defaults.
ValueMap minimalAvatar() {
    return ValueMap{{u"allowances"_s, Allowances::getInstance(UserType::CHILD).forRequest()},
                    {u"groupId"_s, u"g1"_s},
                    {u"name"_s, u"Ann"_s},
                    {u"pointsObj"_s, ValueMap{{u"tokens"_s, 5}}},
                    {u"userId"_s, u"u1"_s}};
}

Avatar readTestAvatar(const ValueMap& map) { return Avatar::fromDocumentSnapshot(u"av1"_s, map); }

// A document without trustLevel reads as 0, while a default-constructed avatar has 10. Code that
// builds an avatar by hand therefore does not match one read from a bare document.
TEST(Avatar, ReadsDefaultsThatDifferFromTheConstructor) {
    const Avatar avatar = readTestAvatar(minimalAvatar());
    ASSERT_FALSE(avatar.isPlaceholder());
    EXPECT_EQ(avatar.trustLevel, 0);
    EXPECT_EQ(Avatar().trustLevel, 10);
    EXPECT_EQ(avatar.userType, UserType::CHILD);
    EXPECT_TRUE(avatar.allowCreateCustomActivities);
    EXPECT_EQ(avatar.autoLockTimeoutSeconds, 86400);
    EXPECT_EQ(avatar.tokenTimeRate, 5);
    EXPECT_EQ(avatar.pointsObj, ActivityReward(0, 0, 0, 5));
    EXPECT_EQ(avatar.bgColor, Avatar::defaultColor());
}

TEST(Avatar, ReadsTheUserTypeByName) {
    EXPECT_EQ(readTestAvatar(with(minimalAvatar(), u"userType"_s, u"child"_s)).userType, UserType::CHILD);
    // PARENT is not a name the reader maps to a manager, so it falls back to the child type.
    EXPECT_EQ(readTestAvatar(with(minimalAvatar(), u"userType"_s, u"PARENT"_s)).userType, UserType::CHILD);
    const Avatar parent = readTestAvatar(with(minimalAvatar(), u"userType"_s, u"ACCOUNT_MANAGER"_s));
    EXPECT_TRUE(parent.isAdmin());
    // The document lacks this key, so its default follows the user type: true for a child, false
    // for an account manager.
    EXPECT_FALSE(parent.allowCreateCustomActivities);
}

struct ColourCase {
    qint64 stored;
    qint64 written;
};

class AvatarColour : public testing::TestWithParam<ColourCase> {};

// Certain opaque colours are swapped for translucent ones between reading and writing: 0xFF027CC8
// comes out as 0x3D008CEA, with alpha 0x3D in place of 0xFF. Two stored colours may share one
// replacement.
TEST_P(AvatarColour, ReplacesOldOpaqueColours) {
    const Avatar avatar = readTestAvatar(with(minimalAvatar(), u"bgColor"_s, GetParam().stored));
    EXPECT_EQ(avatar.forRequest()->value(u"bgColor"), Value(GetParam().written));
}

// The last case is opaque as well but has no replacement, so it must come out untouched; full
// alpha alone does not trigger the swap.
INSTANTIATE_TEST_SUITE_P(Palette, AvatarColour,
                         testing::Values(ColourCase{0xFF9CCB3B, 0x3D19B24A}, ColourCase{0xFF027CC8, 0x3D008CEA},
                                         ColourCase{0xFF18B24B, 0x3D19B24A}, ColourCase{0xFFE91C63, 0x3DFE64A3},
                                         ColourCase{0xFFF0B314, 0x3DF58F00}, ColourCase{0xFF123456, 0xFF123456}));

// Writing and reading is not neutral for an avatar with the default colour. Putting the first
// colour back makes the two equal, which shows that nothing else changed.
TEST(Avatar, TheWrittenDefaultColourReadsBackAsADifferentAlpha) {
    const Avatar avatar = readTestAvatar(minimalAvatar());
    const Avatar again = readTestAvatar(*avatar.forRequest());
    EXPECT_NE(again.bgColor, avatar.bgColor);
    EXPECT_EQ(again.bgColor.alpha(), 0x3D);
    again.copyWith({.bgColor = avatar.bgColor});
    EXPECT_EQ(again.copyWith({.bgColor = avatar.bgColor}), avatar);
}

struct AvatarBrokenCase {
    const char* label;
    ValueMap document;
};

class BrokenAvatar : public testing::TestWithParam<AvatarBrokenCase> {};

// The placeholder keeps the id and carries the error in its name, with constructor defaults
// elsewhere, such as a trustLevel of 10. Refusing to write it keeps those defaults from replacing
// the stored document.
TEST_P(BrokenAvatar, GivesAChildPlaceholderThatCannotBeWritten) {
    const Avatar avatar = readTestAvatar(GetParam().document);
    EXPECT_TRUE(avatar.isPlaceholder()) << GetParam().label;
    EXPECT_TRUE(avatar.name.startsWith(u"Error: "_s));
    EXPECT_EQ(avatar.id, u"av1"_s);
    EXPECT_EQ(avatar.trustLevel, 10);
    EXPECT_EQ(avatar.allowances, Allowances::getInstance(UserType::CHILD));
    const auto refused = avatar.forRequest();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, u"placeholder-record"_s);
    // The placeholder mark survives copyWith, so giving it a proper name does not make it
    // writable.
    EXPECT_FALSE(avatar.copyWith({.name = u"Ann"_s}).forRequest());
}

// The last case hides its fault deep inside: a limit of 10.5 seconds on one day of the allowances
// is enough to break the whole avatar.
INSTANTIATE_TEST_SUITE_P(
    Documents, BrokenAvatar,
    testing::Values(AvatarBrokenCase{"fractional debitTokens", with(minimalAvatar(), u"debitTokens"_s, 2.5)},
                    AvatarBrokenCase{"no allowances", without(minimalAvatar(), u"allowances")},
                    AvatarBrokenCase{"no pointsObj", without(minimalAvatar(), u"pointsObj")},
                    AvatarBrokenCase{"pointsObj a number", with(minimalAvatar(), u"pointsObj"_s, 4)},
                    AvatarBrokenCase{"no groupId", without(minimalAvatar(), u"groupId")},
                    AvatarBrokenCase{"bgColor as text", with(minimalAvatar(), u"bgColor"_s, u"blue"_s)},
                    AvatarBrokenCase{"a day fractional",
                               with(minimalAvatar(), u"allowances"_s,
                                    with(Allowances::getInstance(UserType::CHILD).forRequest(), u"mon"_s,
                                         ValueMap{{u"limitSeconds"_s, 10.5}}))}));

TEST(Avatar, WritesAllKeysAndRoundTrips) {
    ValueMap map = minimalAvatar();
    map.insert(u"img"_s, u"https://x/y.png"_s);
    map.insert(u"debitTokens"_s, 3);
    // The multiplier may be stored as text; "1.5" is read as the number 1.5.
    map.insert(u"multiplier"_s, u"1.5"_s);
    const Avatar avatar = readTestAvatar(map);
    const ValueMap written = *avatar.forRequest();
    EXPECT_EQ(written.size(), 19);
    EXPECT_EQ(written.keys().first(), u"allowances"_s);
    EXPECT_EQ(written.value(u"userType"), Value(u"CHILD"_s));
    // Only toJson includes the id, as its first key; the map from forRequest starts with
    // allowances.
    EXPECT_EQ(avatar.toJson().keys().first(), u"id"_s);
    const Avatar again = readTestAvatar(written);
    EXPECT_EQ(again.multiplier, 1.5);
    EXPECT_EQ(again.copyWith({.bgColor = avatar.bgColor}), avatar);
    EXPECT_EQ(avatar.copyWith({.id = u"other"_s}), avatar);  // the id takes no part
    // An empty optional passed as img clears the image, whereas leaving img out of the call keeps
    // it.
    EXPECT_EQ(avatar.copyWith({.img = std::optional<QString>()}).img, std::nullopt);
    EXPECT_TRUE(avatar.toString().startsWith(u"Avatar{id: av1, allowances: "_s));
}

// The marker avat_ is removed wherever it stands, so "pre_avat_x" gives "pre_x", and an id without
// it is returned as it is. The image check ignores leading spaces and letter case. A set
// avatarInitial wins over the name and is put in capitals.
TEST(Avatar, SmartIdsImagesAndInitials) {
    EXPECT_EQ(Avatar::getSmartId(u"x"_s), u"avat_x"_s);
    EXPECT_EQ(Avatar::extractIdFromSmartId(u"avat_x"_s), u"x"_s);
    EXPECT_EQ(Avatar::extractIdFromSmartId(u"abc"_s), u"abc"_s);
    EXPECT_EQ(Avatar::extractIdFromSmartId(u"pre_avat_x"_s), u"pre_x"_s);
    EXPECT_TRUE(Avatar({.img = u"  HTTPS://cdn/a.png"_s}).isCustomCloudImage());
    EXPECT_FALSE(Avatar({.img = u"lion"_s}).isCustomCloudImage());
    EXPECT_FALSE(Avatar().isCustomCloudImage());
    EXPECT_EQ(Avatar({.name = u"Ann Lee"_s}).getInitials(), u"AL"_s);
    EXPECT_EQ(Avatar({.name = u"Ann Lee"_s, .avatarInitial = u"zz"_s}).getInitials(), u"ZZ"_s);
}

// Avatar a has a session time, though under "other" and not "here", and still comes first. Neither
// p nor b has a time, as b's entry is empty, so the role decides and the account manager precedes
// the child.
TEST(AvatarListExtension, OrdersBySessionsThenRole) {
    const Avatar seenElsewhere({.id = u"a"_s});
    const Avatar neverSeen({.id = u"b"_s});
    const Avatar parent({.id = u"p"_s, .userType = UserType::ACCOUNT_MANAGER});
    AvatarListExtension::LastSessions sessions;
    sessions.insert({u"a"_s, u"other"_s}, Timestamp{100, 0});
    sessions.insert({u"b"_s, u"here"_s}, std::nullopt);
    const std::vector<Avatar> avatars{neverSeen, parent, seenElsewhere};
    const auto sorted = AvatarListExtension::sortByLastSession(avatars, &sessions, u"here"_s);
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].id, u"a"_s);
    EXPECT_EQ(sorted[1].id, u"p"_s);
    EXPECT_EQ(sorted[2].id, u"b"_s);
    // Without the last argument, or without a session map, b stays in front as in the input.
    const auto unchanged = AvatarListExtension::sortByLastSession(avatars, &sessions, std::nullopt);
    EXPECT_EQ(unchanged[0].id, u"b"_s);
    EXPECT_EQ(AvatarListExtension::sortByLastSession(avatars, nullptr, u"here"_s)[0].id, u"b"_s);
}

}  // namespace
