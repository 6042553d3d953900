/*
 * Checks the bridges to features that live on phones, as seen from a desktop process. Calls travel
 * through a channel hub owned by the fixture, where a test may install a handler on the host side
 * to play the phone; without one a call ends in an error. Other cases cover the recognition of
 * screen time events in log text, the event stream that carries such text, and the chat bridge,
 * which keeps its own counter and takes its credentials from the generated environment.
 */
#include "app/constants/generated_environment.h"
#include "app/services/android_only_bridge.h"
#include "app/services/family_control.h"
#include "app/services/mobile_crisp_bridge.h"
#include "app/services/screen_time_events.h"
#include "app/services/vantorel_bridge.h"
#include "app/utils/secure_platform.h"
#include "platform/channel/channel_hub.h"
#include "tests/support/app_test.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::ChannelSide;
using platform::MethodCall;
using platform::MethodResult;
using testing_support::run;

namespace {

struct ScreenTimeCase {
    const char* name;
    QString text;
    std::optional<ScreenTimeEvents> event;
};

class ScreenTimeLog : public ::testing::TestWithParam<ScreenTimeCase> {};

TEST_P(ScreenTimeLog, NamesTheFirstEventItHolds) {
    EXPECT_EQ(ScreenTimeEventsParser::toScreenTimeEvent(GetParam().text), GetParam().event);
}

// Matching ignores case and finds the event's name anywhere in the text. When two names occur, the
// parser's own order decides and not their position: status_denied stands first in the second
// text, yet STATUS_APPROVED is the result. The name must match with its underscore, so a blank in
// its place finds nothing.
INSTANTIATE_TEST_SUITE_P(Texts, ScreenTimeLog,
                         ::testing::Values(ScreenTimeCase{"AnyCase", u"authorisation: Status_Denied by user"_s,
                                                          ScreenTimeEvents::STATUS_DENIED},
                                           ScreenTimeCase{"EarlierInTheOrderWins",
                                                          u"status_denied then status_approved"_s,
                                                          ScreenTimeEvents::STATUS_APPROVED},
                                           ScreenTimeCase{"BlankIsNotUnderscore", u"status approved"_s, std::nullopt},
                                           ScreenTimeCase{"Permission", u"PERMISSION_ERROR: no entitlement"_s,
                                                          ScreenTimeEvents::PERMISSION_ERROR}),
                         [](const auto& info) { return std::string(info.param.name); });

// The phones' channels seen from this computer, whose host answers none of them
// unless a test installs a handler.
class PhoneBridgesTest : public testing_support::AppTest {
protected:
    // Registers on the host side of the hub, so the bridge's call from the app's side lands in the
    // handler.
    void answer(const QString& channel, std::function<void(const MethodCall&, MethodResult)> handler) {
        hub.setMethodHandler(ChannelSide::Host, channel, std::move(handler));
    }
    platform::ChannelHub hub;
};

TEST_F(PhoneBridgesTest, WithoutAHandlerTheScreenTimeCallsFail) {
    const auto picked = run(FamilyControl::showAppSelectionDialog(hub, u"Pick"_s, {u"t1"_s}));
    ASSERT_FALSE(picked);
    // The missing handler comes back as an error value with this code, so callers can tell it from
    // an empty selection.
    EXPECT_EQ(picked.error().code, u"not-implemented"_s);
    EXPECT_FALSE(run(FamilyControl::requestAuthorizationForIndividual(hub)));
    EXPECT_FALSE(run(FamilyControl::revokeAuthorization(hub)));
}

TEST_F(PhoneBridgesTest, ThePickerSendsTheTokensAndANullAnswerIsNoTokens) {
    platform::Value sent;
    answer(QString::fromUtf16(FamilyControl::kChannel), [&](const MethodCall& call, MethodResult result) {
        sent = call.arguments;
        // Success without a value is the null answer, which the bridge turns into an empty list
        // and not into an error.
        result.success();
    });
    const auto picked = run(FamilyControl::showAppSelectionDialog(hub, u"Pick apps"_s, {u"t1"_s, u"t2"_s}));
    ASSERT_TRUE(picked);
    EXPECT_TRUE(picked->isEmpty());
    EXPECT_EQ(sent, platform::Value(platform::ValueMap{{u"subtitle"_s, u"Pick apps"_s},
                                                       {u"tokens"_s, platform::ValueList{u"t1"_s, u"t2"_s}}}));
}

TEST_F(PhoneBridgesTest, TheLogStreamPassesEachMessage) {
    std::vector<std::optional<QString>> messages;
    // The returned handle is held until the end of the test so that the listener stays attached
    // while the host sends.
    auto listening = FamilyControl::logStream(hub, [&](const std::optional<QString>& m) { messages.push_back(m); });
    platform::EventChannel host(hub, QString::fromUtf16(FamilyControl::kLogChannel), ChannelSide::Host);
    host.send(platform::ValueMap{{u"message"_s, u"STATUS_APPROVED"_s}});
    // A null message is still delivered, as an empty optional, so the listener hears two events
    // and not one.
    host.send(platform::ValueMap{{u"message"_s, platform::Value()}});
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return messages.size() == 2; }));
    EXPECT_EQ(messages[0], u"STATUS_APPROVED"_s);
    EXPECT_FALSE(messages[1]);
}

TEST_F(PhoneBridgesTest, TheAndroidExtensionCheckIsTrueOnlyForTrue) {
    const auto unanswered = run(AndroidOnlyBridge::isVantorelInstalled(hub));
    EXPECT_FALSE(unanswered);  // nobody answers the channel: an error, not "no"

    // The handler below captures this variable by reference, so one installed handler gives a
    // different answer in each round of the loop. The value set here is replaced before the first
    // call.
    platform::MethodReply reply = platform::MethodReply::error(u"NO_PACKAGE_MANAGER"_s, u"x"_s);
    answer(QString::fromUtf16(AndroidOnlyBridge::kChannel),
           [&](const MethodCall&, MethodResult result) { result.reply(reply); });
    // Once somebody answers, the result is a plain yes or no: an error reply, a null and the text
    // "true" all give false, and only the boolean true gives true.
    for (const auto& [given, expected] :
         std::vector<std::pair<platform::MethodReply, bool>>{{platform::MethodReply::error(u"E"_s, u"x"_s), false},
                                                             {platform::MethodReply::success(), false},
                                                             {platform::MethodReply::success(u"true"_s), false},
                                                             {platform::MethodReply::success(true), true}}) {
        reply = given;
        const auto installed = run(AndroidOnlyBridge::isVantorelInstalled(hub));
        ASSERT_TRUE(installed);
        EXPECT_EQ(*installed, expected);
    }
}

TEST_F(PhoneBridgesTest, TheExtensionCheckAsksThePhoneOnlyOffTheDesktop) {
    int phoneAsked = 0;
    // The handler would say yes, so a false result together with a count of zero proves that the
    // desktop did not ask it.
    answer(QString::fromUtf16(AndroidOnlyBridge::kChannel), [&](const MethodCall&, MethodResult result) {
        ++phoneAsked;
        result.success(true);
    });
    const auto onDesktop = run(VantorelBridge::isInstalled(nullptr, &hub));  // no desktop service
    ASSERT_TRUE(onDesktop);
    EXPECT_FALSE(*onDesktop);
    EXPECT_EQ(phoneAsked, 0);

    // With another edition the same call, still without a desktop service, goes to the phone's
    // channel and returns its answer.
    SecurePlatform::setEdition(u"web"_s);
    const auto elsewhere = run(VantorelBridge::isInstalled(nullptr, &hub));
    ASSERT_TRUE(elsewhere);
    EXPECT_TRUE(*elsewhere);
    EXPECT_EQ(phoneAsked, 1);
}

TEST_F(PhoneBridgesTest, OpeningThePhoneChatResetsTheCounterPlansACheckAndFails) {
    MobileCrispBridge& chat = MobileCrispBridge::instance();
    // Starts from a counter other than zero, so the reset to 0 below can be seen.
    chat.crispUnreadMessagesStreamController.add(4);
    EXPECT_FALSE(chat.openChat());
    EXPECT_EQ(chat.crispUnreadMessagesStreamController.currentValue(), 0);
    // A check is planned even though opening failed, with one minute as its interval.
    EXPECT_TRUE(chat.isCheckScheduled());
    EXPECT_EQ(chat.checkInterval(), std::chrono::minutes(1));
    // Updating fails here as well and must leave the counter at 0.
    EXPECT_FALSE(chat.updateUnreadCrispMessages());
    EXPECT_EQ(chat.crispUnreadMessagesStreamController.currentValue(), 0);
}

TEST_F(PhoneBridgesTest, TheChatCredentialsAreSettings) {
    // Checked before the settings are made, to show that the credentials are not complete by
    // themselves.
    EXPECT_FALSE(MobileCrispBridge::configuration().isComplete());
    GeneratedEnvironment::set(
        {{u"crispWebsiteId"_s, u"site"_s}, {u"crispIdentifier"_s, u"id"_s}, {u"crispKey"_s, u"key"_s}});
    const auto configuration = MobileCrispBridge::configuration();
    EXPECT_TRUE(configuration.isComplete());
    EXPECT_EQ(configuration.websiteId, u"site"_s);
    EXPECT_EQ(configuration.key, u"key"_s);
}

}  // namespace
