/*
 * Checks that avatars are written to, and listed from, the account that is selected at the time.
 * Without an account the service must log and do nothing. With one, a single test follows an
 * avatar through set, live list, partial update, a refused write and removal, reading the stored
 * document in between.
 */
#include "app/services/avatar_service.h"
#include "tests/app/services/family_services_fixture.h"

using namespace Qt::StringLiterals;
using family_testing::FamilyServicesTest;
using platform::Value;
using platform::ValueMap;
using testing_support::processEventsUntil;

namespace {

// Starts from a default Avatar and fills in only the fields given here, with a user id derived
// from the avatar's: "kid" gets "u-kid".
Avatar avatar(const QString& id, const QString& name) {
    return Avatar().copyWith({.id = id, .groupId = u"g"_s, .name = name, .userId = u"u-"_s + id});
}

class AvatarServiceTest : public FamilyServicesTest {
protected:
    AvatarService& avatars() { return provider->avatarService(); }
};

TEST_F(AvatarServiceTest, WithoutAnAccountNothingIsReadOrWritten) {
    avatars().set(u"kid"_s, avatar(u"kid"_s, u"Kid"_s));
    auto stream = avatars().avatarsStream([](const std::vector<Avatar>&) {});
    // The caller still gets a subscription object, only an inactive one.
    EXPECT_FALSE(stream.isActive());
    EXPECT_TRUE(loggedFrom(u"AvatarService"_s, u"Set avatar data"_s));
    EXPECT_TRUE(loggedFrom(u"AvatarService"_s, u"avatarsStream"_s));
}

TEST_F(AvatarServiceTest, WritesAndTheLiveListFollowTheSelectedAccount) {
    selectAccount(u"acc"_s);
    const Avatar kid = avatar(u"kid"_s, u"Kid"_s);
    avatars().set(u"kid"_s, kid);
    // Compares the whole document, so an extra or missing field fails too.
    EXPECT_EQ(read(u"accounts/acc/avatars/kid"_s), *kid.forRequest());

    std::optional<std::vector<Avatar>> heard;
    auto subscription = avatars().avatarsStream([&](const std::vector<Avatar>& list) { heard = list; });
    ASSERT_TRUE(processEventsUntil([&] { return heard && heard->size() == 1; }));
    EXPECT_EQ(heard->front().name, u"Kid"_s);

    avatars().update(u"kid"_s, {{u"name"_s, u"Kiddo"_s}});
    ASSERT_TRUE(processEventsUntil([&] { return heard && heard->front().name == u"Kiddo"_s; }));

    // A placeholder would replace the stored balance with defaults.
    const Avatar broken = Avatar::fromDocumentSnapshot(u"kid"_s, {{u"name"_s, 5}});
    // A name of the wrong type makes the parsed avatar a placeholder; without that the refusal
    // below would prove nothing.
    ASSERT_TRUE(broken.isPlaceholder());
    avatars().set(u"kid"_s, broken);
    EXPECT_TRUE(loggedFrom(u"AvatarService"_s, u"Set avatar data"_s));
    EXPECT_EQ(read(u"accounts/acc/avatars/kid"_s)->value(u"name"), Value(u"Kiddo"_s));

    // Updating a document that does not exist fails only once events have run, hence the wait for
    // the log entry.
    avatars().update(u"missing"_s, {{u"name"_s, u"X"_s}});
    EXPECT_TRUE(processEventsUntil([&] { return loggedFrom(u"AvatarService"_s, u"Update avatar data"_s); }));
    avatars().remove(u"kid"_s);
    EXPECT_FALSE(read(u"accounts/acc/avatars/kid"_s));
}

}  // namespace
