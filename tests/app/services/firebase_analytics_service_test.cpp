/*
 * Checks what the analytics service passes to its sender, here a lambda that stores each event in
 * sent_. The build type decides whether an event is sent or only logged, while the hub and the
 * holder supply the account, avatar and user type added to the caller's parameters. SetUp chooses
 * the production build; a test may change it before logging.
 */
#include "app/constants/generated_environment.h"
#include "app/services/firebase_analytics_service.h"
#include "app/services/log_service.h"
#include "app/services/selected_dependencies_service.h"
#include "tests/app/services/family_hub_fixture.h"
#include "app/utils/secure_platform.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::ValueMap;

namespace {

struct Sent {
    QString name;
    ValueMap parameters;
};

class AnalyticsTest : public testing::Test {
protected:
    void SetUp() override {
        GeneratedEnvironment::set({{u"buildType"_s, u"prod"}});
        SecurePlatform::setEdition(u"desktop"_s);
        // Drops whatever was logged while the members were being built, so a test can count the
        // buffer's lines exactly.
        LogService::instance().reset();
    }
    void TearDown() override {
        GeneratedEnvironment::set({});
        LogService::instance().reset();
    }
    // The members are built before SetUp runs and in this order, since the service needs the hub
    // and the hub lives in the world. The build type is therefore set after the service exists,
    // and the tests pass only if it is read when an event is logged.
    testing_support::FamilyHubWorld world_;
    SelectedDependenciesService& hub_ = world_.hub();
    std::vector<Sent> sent_;
    FirebaseAnalyticsService service_{hub_, [this](const QString& n, const ValueMap& p) { sent_.push_back({n, p}); }};
};

TEST_F(AnalyticsTest, ProductionSendsWithThePlatformOnlyWhenNothingIsSelected) {
    service_.logEvent(GaEvents::ONBORDING_LOGOUT);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].name, u"ONBORDING_LOGOUT"_s);
    // The whole map is compared, so an empty account_id or avatar_id would fail here.
    EXPECT_EQ(sent_[0].parameters, (ValueMap{{u"platform"_s, u"macos"}}));
    EXPECT_EQ(FirebaseAnalyticsService::instance(), &service_);
}

TEST_F(AnalyticsTest, WhoAndWhereReplaceTheSendersParameters) {
    hub_.setAccount(Account::fromDocumentSnapshot(u"acc1"_s, {}));
    world_.holder().avatarId.add(u"av1"_s);
    // The list's avatar has the id selected in the holder, and it alone carries the expected user
    // type.
    hub_.setListOfAvatars({Avatar::fromDocumentSnapshot(u"av1"_s, {}).copyWith({.userType = UserType::TRUSTED_CHILD})});
    // The caller's rating of 4 survives, but its platform "android" gives way to the service's own
    // "macos".
    service_.logEvent(GaEvents::APP_RATING_RATED, ValueMap{{u"rating"_s, 4}, {u"platform"_s, u"android"}});
    ASSERT_EQ(sent_.size(), 1u);
    const ValueMap& p = sent_[0].parameters;
    EXPECT_EQ(p.value(u"rating"), platform::Value(4));
    EXPECT_EQ(p.value(u"platform"), platform::Value(u"macos"));
    EXPECT_EQ(p.value(u"account_id"), platform::Value(u"acc1"));
    EXPECT_EQ(p.value(u"avatar_id"), platform::Value(u"av1"));
    EXPECT_EQ(p.value(u"user_type"), platform::Value(u"TRUSTED_CHILD"));
}

TEST_F(AnalyticsTest, OtherBuildsOnlyLogTheEvent) {
    GeneratedEnvironment::set({{u"buildType"_s, u"stage"}});
    service_.logEvent(GaEvents::GENERAL_SIGN_UP);
    EXPECT_TRUE(sent_.empty());
    ASSERT_EQ(LogService::instance().buffer().size(), 1u);
    EXPECT_EQ(LogService::instance().buffer()[0].level, LogLevel::info);
}

TEST(GaEvents, NamesAndOnboardingSteps) {
    EXPECT_EQ(toString(GaEvents::UI_ELEMENT_CLICK), u"GaEvents.UI_ELEMENT_CLICK"_s);
    // Steps count from zero, so 9 is the tenth.
    EXPECT_EQ(GaEventsExt::onboardingStep(0), GaEvents::ONBOARDING_INTRO_DETAILS);
    EXPECT_EQ(GaEventsExt::onboardingStep(9), GaEvents::ONBOARDING_COMPARABLE_PRODUCTS);
}

}  // namespace
