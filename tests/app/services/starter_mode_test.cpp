/*
 * Takes one new family from sign-up through its onboarding answers to the modes its child may use,
 * against the embedded back end. Each stage supplies the id or record the next one needs, so the
 * fatal assertions stop the test before a missing value is dereferenced.
 */
#include "app/model/avatar.h"
#include "app/model/onboarding_entity.h"
#include "app/model/user.h"
#include "app/services/mode_rule_service.h"
#include "app/services/profile_service.h"
#include "app/services/time_bar_service.h"
#include "app/services/time_service.h"
#include "tests/app/services/sign_in_fixture.h"

using namespace Qt::StringLiterals;
using sign_in_testing::SignInTest;
using testing_support::run;

namespace {

// A child that the onboarding made can be read by the App and has a mode to choose on a computer at once: the
// family's starter mode, as the select-user screen asks the mode service for it.
TEST_F(SignInTest, AChildMadeByTheOnboardingIsOfferedTheStarterModeNow) {
    ASSERT_EQ(run(auth().createOnboardingAccount(u"new@family.test"_s)), std::nullopt);
    const QString uid = authClient().currentUser()->uid;
    // The sign-up reaction sets the claims asynchronously, and the next statement dereferences the
    // user record and its account_id without checking either.
    ASSERT_TRUE(waitForFamily(uid));
    const QString accountId = *backend.authStore().userByUid(uid)->customClaims.value(u"account_id").asText();
    const int year = TimeService::dateTimeNow().date().year();
    const OnboardingChildEntity mia = OnboardingChildEntity(year).copyWith({.name = u"Mia"_s}, year);
    const OnboardingEntity answers(true, u"new@family.test"_s, u"Lee"_s, u"Ann"_s, year,
                                   std::vector<OnboardingChildEntity>{mia});
    ASSERT_EQ(run(auth().applyOnBoardDataNew(answers, accountId)), std::nullopt);

    selectAccount(accountId);
    auto avatars = run(documents().collection(u"accounts/"_s + accountId + u"/avatars"_s).get());
    ASSERT_TRUE(avatars);
    ASSERT_EQ(avatars->size(), 1);
    const Avatar avatar = Avatar::fromDocumentSnapshot(avatars->docs()[0].id(), avatars->docs()[0].data());
    // The App reads the child the onboarding wrote, avatar and user alike.
    ASSERT_FALSE(avatar.isPlaceholder()) << avatar.parseFailure()->toStdString();
    // The avatar document names its user by id; the two must agree both ways, so the user's
    // avatarsMap is then looked up by the avatar's id.
    const auto user = read(u"users/"_s + avatar.userId);
    ASSERT_TRUE(user);
    const auto child = User::fromDocumentSnapshot(avatar.userId, *user);
    ASSERT_TRUE(child) << child.error().message.toStdString();
    EXPECT_EQ(child->avatarsMap.value(avatar.id), platform::Value(u"Mia"_s));
    // Optional, so that a delivered empty list still ends the wait below. It is declared before
    // the subscription, whose callback writes to it by reference, and so is destroyed after it.
    std::optional<std::vector<Profile>> modes;
    const platform::Subscription listening =
        provider->profileService().profilesStream([&](const std::vector<Profile>& list) { modes = list; });
    ASSERT_TRUE(waitFor([&] { return modes.has_value(); }));

    const auto offered = provider->profileService().getAllowedModesForAvatar(avatar.id, std::nullopt, {}, *modes, {},
                                                                             {}, provider->modeRuleService());
    // Fatal because offered[0] is read below; a second mode would fail here too.
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].profile().localizedName, u"modes_dialog::starter_mode_name"_s);
    const auto timeLeft = provider->timeBarService().getTimeLeftToday(avatar, {}, 0);
    EXPECT_GT(timeLeft.first, 0);
    // The same time left is used for the check and for the availability type, which is worked out
    // and printed only on failure.
    EXPECT_TRUE(offered[0].isAvailableNow(timeLeft, TimeService::dateTimeNow()))
        << toString(offered[0].getModeAvailabilityType(timeLeft, TimeService::dateTimeNow())).toStdString();
}

}  // namespace
