/*
 * Checks which modes an avatar is offered and where writes of modes land. A parameter table feeds
 * the static allowedModes one mode at a time, which tests links, blocks and rules apart from
 * accounts and clocks. The fixture tests go through the provider's service, where the selected
 * account decides which account link counts and which path is written. They call selectAccount
 * first, except the one that shows what happens without an account.
 */
#include "app/services/profile_service.h"
#include "app/services/mode_rule_service.h"
#include "app/services/time_service.h"
#include "app/utils/device_clock.h"
#include "tests/app/services/family_services_fixture.h"

using namespace Qt::StringLiterals;
using family_testing::FamilyServicesTest;
using platform::Value;
using platform::ValueMap;
using testing_support::processEventsUntil;

namespace {

// The id doubles as the name. Fields not set here keep the defaults of ProfileFields, and the
// offer test relies on the default time slots for mode "a".
Profile profileMode(const QString& id, QStringList linkedSmartIds, bool blocked = false) {
    ProfileFields fields;
    fields.id = id;
    fields.name = id;
    fields.linkedSmartIds = std::move(linkedSmartIds);
    fields.blocked = blocked;
    return Profile(fields);
}

ModeRule profileRule(ModeRuleType type, bool enabled, QStringList avatars, QStringList modes) {
    ModeRule r;
    r.ruleType = type;
    r.enabled = enabled;
    r.avatars = std::move(avatars);
    r.modes = std::move(modes);
    return r;
}

// One mode, the rules, and whether avatar "kid" of account "acc" is offered it.
struct AllowedCase {
    // Becomes part of the test's name through the lambda at the end of the table, so it must be
    // unique and free of spaces.
    const char* name;
    Profile mode;
    std::vector<ModeRule> rules;
    bool offered;
};

const auto kLinked = QStringList{u"avat_kid"_s};
const auto kAccount = QStringList{u"acc_acc"_s};
const auto kNobody = QStringList{};
const auto kOther = QStringList{u"avat_sister"_s};

class AllowedModes : public ::testing::TestWithParam<AllowedCase> {};

TEST_P(AllowedModes, OffersLinkedModesAndThoseAnEnabledAllowingRuleNames) {
    const AllowedCase& row = GetParam();
    const auto kept = ProfileService::allowedModes(u"kid"_s, u"acc"_s, row.rules, {row.mode});
    EXPECT_EQ(kept.size(), row.offered ? 1u : 0u);
}

// An account link counts when it is the sole link: {acc_acc} is offered, {acc_acc, avat_sister} is
// not. An enabled ALLOWED rule naming the avatar and the mode wins over a missing link and over a
// block. A RESTRICTED rule changes nothing either way: the linked mode stays and the unlinked one
// stays out.
INSTANTIATE_TEST_SUITE_P(
    Cases, AllowedModes,
    ::testing::Values(
        AllowedCase{"LinkedToTheAvatar", profileMode(u"m"_s, kLinked), {}, true},
        AllowedCase{"LinkedToTheWholeAccount", profileMode(u"m"_s, kAccount), {}, true},
        AllowedCase{"AccountLinkAmongOthersDoesNotCount", profileMode(u"m"_s, {u"acc_acc"_s, u"avat_sister"_s}), {}, false},
        AllowedCase{"LinkedToAnotherAvatar", profileMode(u"m"_s, kOther), {}, false},
        AllowedCase{"LinkedButBlocked", profileMode(u"m"_s, kLinked, true), {}, false},
        AllowedCase{"UnlinkedButNamedByAnAllowingRule", profileMode(u"m"_s, kNobody),
                    {profileRule(ModeRuleType::ALLOWED, true, {u"kid"_s}, {u"m"_s})}, true},
        AllowedCase{"UnlinkedAndAllModesAllowed", profileMode(u"m"_s, kNobody),
                    {profileRule(ModeRuleType::ALLOWED, true, {u"kid"_s}, {u"ALL"_s})}, true},
        AllowedCase{"BlockedButNamedByAnAllowingRule", profileMode(u"m"_s, kLinked, true),
                    {profileRule(ModeRuleType::ALLOWED, true, {u"kid"_s}, {u"m"_s})}, true},
        AllowedCase{"DisabledRuleAddsNothing", profileMode(u"m"_s, kNobody),
                    {profileRule(ModeRuleType::ALLOWED, false, {u"kid"_s}, {u"m"_s})}, false},
        AllowedCase{"RestrictingRuleAddsNothing", profileMode(u"m"_s, kNobody),
                    {profileRule(ModeRuleType::RESTRICTED, true, {u"kid"_s}, {u"ALL"_s})}, false},
        AllowedCase{"RestrictingRuleRemovesNothing", profileMode(u"m"_s, kLinked),
                    {profileRule(ModeRuleType::RESTRICTED, true, {u"kid"_s}, {u"m"_s})}, true},
        AllowedCase{"RuleForAnotherAvatar", profileMode(u"m"_s, kNobody),
                    {profileRule(ModeRuleType::ALLOWED, true, {u"sister"_s}, {u"m"_s})}, false},
        AllowedCase{"RuleForAnotherMode", profileMode(u"m"_s, kNobody),
                    {profileRule(ModeRuleType::ALLOWED, true, {u"kid"_s}, {u"other"_s})}, false}),
    [](const auto& info) { return std::string(info.param.name); });

class ProfileServiceTest : public FamilyServicesTest {
protected:
    ProfileService& profiles() { return provider->profileService(); }
};

// "a" is first in the input yet last in the result, because it is in force and "c" is not. "b" has
// no link and there are no rules, so it drops out. "a" is linked by acc_acc, which counts because
// that account is selected.
TEST_F(ProfileServiceTest, TheOfferFollowsTheSelectedAccountAndPutsModesInForceLast) {
    selectAccount(u"acc"_s);
    // At 09:30 on a Tuesday "a" is in its weekday window; "c" has no window at all.
    Profile windowless = profileMode(u"c"_s, kLinked);
    windowless.timeSlots.clear();
    const std::vector<Profile> modes{profileMode(u"a"_s, kAccount), profileMode(u"b"_s, kNobody), windowless};
    const auto offered = profiles().getAllowedModesForAvatar(u"kid"_s, std::nullopt, {}, modes, {}, {},
                                                             provider->modeRuleService());
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].profile().id, u"c"_s);
    EXPECT_EQ(offered[1].profile().id, u"a"_s);
    EXPECT_EQ(offered[1].avatarId(), u"kid"_s);
}

TEST_F(ProfileServiceTest, WithoutAnAccountNothingIsWrittenButTheMapIsStampedWithTheCorrectedClock) {
    // The clock gives microseconds and the correction is in seconds: 1'700'000'000'000'000 becomes
    // 1'700'000'000'000 ms, and 90 s add 90'000 ms, which gives the expected 1'700'000'090'000.
    DeviceClock::Override deviceClock([] { return qint64(1'700'000'000'000'000); });
    prefs().setCorrectionTimeOffset(90);
    ValueMap fields{{u"name"_s, u"X"_s}};
    // update takes the map by reference and puts updatedAt into it, so the stamp can be read from
    // fields although no account is selected.
    profiles().update(u"m1"_s, fields);
    EXPECT_EQ(fields.value(u"updatedAt"), Value(platform::Timestamp::fromMillisecondsSinceEpoch(1'700'000'090'000)));
    auto stream = profiles().profilesStream([](const std::vector<Profile>&) {});
    EXPECT_FALSE(stream.isActive());
}

TEST_F(ProfileServiceTest, WritesGoToTheSelectedAccountsModes) {
    selectAccount(u"acc"_s);
    const Profile school = profileMode(u"school"_s, kLinked);
    profiles().set(u"school"_s, school);
    EXPECT_EQ(read(u"accounts/acc/profiles/school"_s), *school.forRequest());

    ValueMap fields{{u"name"_s, u"School days"_s}};
    profiles().update(u"school"_s, fields);
    const auto stored = read(u"accounts/acc/profiles/school"_s);
    EXPECT_EQ(stored->value(u"name"), Value(u"School days"_s));
    // Comparing for equality needs TimeService::now() to give the same instant at the write and
    // here.
    EXPECT_EQ(stored->value(u"updatedAt").asTimestamp(), TimeService::now());

    std::optional<std::vector<Profile>> heard;
    auto subscription = profiles().profilesStream([&](const std::vector<Profile>& list) { heard = list; });
    ASSERT_TRUE(processEventsUntil([&] { return heard.has_value(); }));
    ASSERT_EQ(heard->size(), 1u);
    EXPECT_EQ(heard->front().displayName(), u"School days"_s);

    // The failure arrives in the background, so the test waits for the log entry, which is filed
    // under updateData and not under update.
    profiles().update(u"missing"_s, fields);
    EXPECT_TRUE(processEventsUntil([&] { return loggedFrom(u"ProfileService"_s, u"updateData"_s); }));
    profiles().remove(u"school"_s);
    EXPECT_FALSE(read(u"accounts/acc/profiles/school"_s));
}

}  // namespace
