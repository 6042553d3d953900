/*
 * Drives the support chat bridge against a local HTTP server, with the clock, the retry waits and
 * the panel widget replaced, so that no test sits through a real delay. configure has to run first
 * in each test, as it hands the bridge its environment and the recording callbacks. A session id
 * then makes the bridge send metadata and fetch the unread count, while opening the panel starts a
 * schedule that a test steps through by moving nowMs_. Results are read from the bridge, its
 * unread stream, the server's last request and the recorded lists.
 */
#include "app/bridge/desktop_crisp_bridge.h"

#include "app/model/account.h"
#include "app/model/avatar.h"
#include "app/utils/device_clock.h"
#include "platform/value/value_json.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_support.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

constexpr qint64 kCrispTestStartMs = 1'780'000'000'000;

// A bridge of its own over a fake REST API, on a clock the test moves.
class DesktopCrispBridgeTest : public ::testing::Test {
protected:
    // The override is asked for microseconds, hence the factor 1000. It reads nowMs_ afresh at
    // each call, so assigning nowMs_ is all it takes to move the time.
    DesktopCrispBridgeTest() : clockOverride_([this] { return nowMs_ * 1000; }) {}

    // Not done in the constructor because one test needs the bridge without its REST address.
    void configure(bool withApi = true) {
        ValueMap environment{{u"crispWebsiteId"_s, Value(u"site-1"_s)},
                             {u"crispIdentifier"_s, Value(u"11111111-2222-3333-4444-555555555555"_s)},
                             {u"crispKey"_s, Value(u"k3y"_s)},
                             {u"crispChatUrl"_s, Value(u"https://chat.example/"_s)},
                             {u"baseUrl"_s, Value(u"https://web.example"_s)}};
        if (withApi) environment.insert(u"crispApiUrl"_s, Value(server_.base()));
        bridge_.init(environment, [this](const QString& message, std::optional<ValueMap> extra) {
            warnings_.emplace_back(message, extra.value_or(ValueMap()));
        });
        // Notes the delay and returns at once: the retry steps run in order, but a 5 s wait costs
        // nothing.
        bridge_.setWait([this](std::chrono::milliseconds delay) -> QCoro::Task<void> {
            waits_.push_back(delay);
            co_return;
        });
        // A plain widget takes the place of the chat panel; the window, as its parent, deletes it.
        bridge_.setPanelFactory([this](QWidget* window, DesktopCrispBridge::PanelRequest request) -> QWidget* {
            requests_.push_back(request);
            return new QWidget(window);
        });
    }

    // No value means the count could not be learnt, which differs from a count of 0.
    std::optional<qint64> unread() {
        return testing_support::run(bridge_.getUnreadMessagesCount());
    }

    qint64 nowMs_ = kCrispTestStartMs;
    // Members are built in this order, so the fake time is in force before bridge_ is constructed
    // and until after it is destroyed.
    DeviceClock::Override clockOverride_;
    FakeHttpServer server_;
    DesktopCrispBridge bridge_;
    std::vector<std::pair<QString, ValueMap>> warnings_;
    std::vector<std::chrono::milliseconds> waits_;
    std::vector<DesktopCrispBridge::PanelRequest> requests_;
};

Account crispTestAccount(bool withCreation) {
    Account account = Account::fromDocumentSnapshot(u"fam"_s, ValueMap{{u"name"_s, Value(u"Kims"_s)}});
    if (withCreation) account.createdAt = platform::Timestamp{1'700'000'000, 0};
    return account;
}

Avatar crispTestMember() {
    Avatar member;
    member.id = u"av-1"_s;
    member.name = u"O'Brien"_s;
    member.userType = UserType::ACCOUNT_MANAGER;
    return member;
}

// Who is chatting: the account's and the member's strings are replaced on each call,
// extra values with a key and a text kept, the help button's screen left alone.
TEST_F(DesktopCrispBridgeTest, SessionStringsFollowTheChatUser) {
    configure();
    // Set before the chat user, so it must stay first in the list and survive both setChatUser
    // calls.
    bridge_.setSessionString(u"SignIn"_s);
    // Of the five extra values three are kept: the one with an empty key and the one with an empty
    // text are dropped, and the number 2 turns into the text "2".
    bridge_.setChatUser(crispTestAccount(true), crispTestMember(),
                        ValueMap{{u"ip"_s, Value(u"203.0.113.5"_s)},
                                 {u"appVersion"_s, Value(u"1.2.3"_s)},
                                 {u""_s, Value(u"no key"_s)},
                                 {u"empty"_s, Value(u""_s)},
                                 {u"screens"_s, Value(qint64(2))}},
                        u"ann@family.test"_s);
    EXPECT_EQ(bridge_.nickname(), u"O'Brien"_s);
    EXPECT_EQ(bridge_.email(), u"ann@family.test"_s);
    EXPECT_EQ(bridge_.sessionString(u"AccountUrl"_s), u"https://web.example/#/main?a=fam"_s);
    EXPECT_EQ(bridge_.sessionString(u"accountId"_s), u"fam"_s);
    EXPECT_NE(bridge_.sessionString(u"joinDate"_s), u"N/A"_s);
    EXPECT_FALSE(bridge_.sessionString(u"joinDate"_s).isEmpty());
    EXPECT_EQ(bridge_.sessionString(u"userType"_s), u"ACCOUNT_MANAGER"_s);
    EXPECT_EQ(bridge_.sessionString(u"avatarId"_s), u"av-1"_s);
    EXPECT_EQ(bridge_.sessionString(u"ip"_s), u"203.0.113.5"_s);
    EXPECT_EQ(bridge_.sessionString(u"screens"_s), u"2"_s);
    EXPECT_EQ(bridge_.sessionString(u"empty"_s), QString());
    EXPECT_EQ(bridge_.sessionString(u"targetScreen"_s), u"SignIn"_s);
    EXPECT_EQ(bridge_.sessionStrings().front().first, u"targetScreen"_s) << "kept in the order first set";

    // Later: an account without a creation time and no member.
    bridge_.setChatUser(crispTestAccount(false), std::nullopt, {}, std::nullopt);
    EXPECT_EQ(bridge_.nickname(), std::nullopt);
    EXPECT_EQ(bridge_.sessionString(u"joinDate"_s), u"N/A"_s);
    // The previous member's id must not linger, or the chat would be credited to someone who is no
    // longer there.
    EXPECT_EQ(bridge_.sessionString(u"avatarId"_s), QString());
    EXPECT_EQ(bridge_.sessionString(u"userType"_s), QString());
    EXPECT_EQ(bridge_.sessionString(u"ip"_s), u"203.0.113.5"_s) << "earlier extra values stay";
    EXPECT_EQ(bridge_.sessionString(u"targetScreen"_s), u"SignIn"_s);

    bridge_.resetChat();
    EXPECT_TRUE(bridge_.sessionStrings().empty());
    EXPECT_EQ(bridge_.email(), std::nullopt);
    EXPECT_TRUE(bridge_.resetPending());
}

// The panel opens once, at its place in the window, and starts the unread checks: 20 of
// them, 1, 2, … 20 minutes apart, each asking nothing without a conversation.
TEST_F(DesktopCrispBridgeTest, OpeningPlacesThePanelOnceAndSchedulesTwentyChecks) {
    configure();
    QWidget window;
    window.resize(1260, 840);
    // A count left from before, so the drop to 0 on opening can be seen.
    bridge_.crispUnreadMessagesStreamController.add(7);
    bridge_.openChat(&window);
    ASSERT_EQ(requests_.size(), 1u);
    // In a window of 1260 by 840 this leaves 440 to the right edge and 680 to the bottom one.
    EXPECT_EQ(requests_[0].position, QPoint(820, 160));
    EXPECT_EQ(requests_[0].embedUrl, QUrl(u"https://chat.example/chat/embed/?website_id=site-1"_s));
    EXPECT_EQ(bridge_.crispUnreadMessagesStreamController.currentValue(), 0);
    ASSERT_EQ(bridge_.nextUnreadCheckAtMs(), kCrispTestStartMs + 60'000);

    // Had the second openChat restarted the schedule, the next check would be due 90 s after the
    // start, not 60 s.
    nowMs_ += 30'000;
    bridge_.openChat(&window);
    EXPECT_EQ(requests_.size(), 1u) << "an open chat is not opened again";
    EXPECT_EQ(bridge_.nextUnreadCheckAtMs(), kCrispTestStartMs + 60'000) << "nor its checks started again";

    nowMs_ = kCrispTestStartMs;
    int checks = 0;
    // Ends when the bridge has no further check planned. Each gap counts from the check before it:
    // the first is due at minute 1, the second at 3, the third at 6 and the twentieth at 210.
    for (int minutes = 1; bridge_.nextUnreadCheckAtMs(); ++minutes) {
        ASSERT_EQ(*bridge_.nextUnreadCheckAtMs(), nowMs_ + minutes * 60'000) << "check " << minutes;
        nowMs_ += minutes * 60'000 - 1;
        bridge_.runDueUnreadCheck();
        ASSERT_TRUE(bridge_.nextUnreadCheckAtMs()) << "not due a millisecond early";
        nowMs_ += 1;
        bridge_.runDueUnreadCheck();
        ++checks;
    }
    EXPECT_EQ(checks, DesktopCrispBridge::kUnreadChecks);
    testing_support::drainEvents();
    EXPECT_EQ(server_.lastTarget, QString()) << "no request without a conversation";

    // Closing keeps the checks; signing out stops them.
    bridge_.closeChat();
    // The twenty checks are used up by now, so the chat is closed and opened once more to get a
    // running schedule.
    bridge_.openChat(&window);
    bridge_.closeChat();
    EXPECT_TRUE(bridge_.nextUnreadCheckAtMs());
    bridge_.resetChat();
    EXPECT_FALSE(bridge_.nextUnreadCheckAtMs());
}

// An answer from the REST API and what it should lead to; no expected value means the count stays
// unknown and the stream untouched.
struct UnreadAnswerCase {
    const char* name;
    int status;
    QByteArray body;
    std::optional<qint64> expected;
};

// gtest finds this by its name and argument types, and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const UnreadAnswerCase& c, std::ostream* os) { *os << c.name; }

class DesktopCrispUnreadAnswers : public DesktopCrispBridgeTest,
                                  public ::testing::WithParamInterface<UnreadAnswerCase> {};

TEST_P(DesktopCrispUnreadAnswers, TheCountIsReadFromTheAnswer) {
    const UnreadAnswerCase& c = GetParam();
    configure();
    // The session id also triggers a metadata request; a 200 here ends it without retries or a
    // warning.
    server_.answer(u"/v1/website/site-1/conversation/session_a%2F..%2Fb/meta"_s, {200, "{}"});
    const QString path = u"/v1/website/site-1/conversation/session_a%2F..%2Fb"_s;
    server_.answer(path, {c.status, c.body});
    // A good answer replaces this 9, while a refused or unreadable one leaves it standing.
    bridge_.crispUnreadMessagesStreamController.add(9);
    // The id comes from the chat page: encoded, it cannot leave its path segment.
    bridge_.onSessionIdFound(u"session_a/../b"_s);
    // This first request comes from the bridge itself, set off by the session id; unread() below
    // then asks once more.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return server_.hits(path) >= 1; }));
    EXPECT_EQ(unread(), c.expected);
    const QByteArray credentials = QByteArray("11111111-2222-3333-4444-555555555555:k3y").toBase64();
    EXPECT_TRUE(server_.lastHeaders.contains(QByteArray(QByteArray("Authorization: Basic ") + credentials)));
    EXPECT_TRUE(server_.lastHeaders.contains(QByteArrayLiteral("X-Crisp-Tier: plugin")));
    // The stream follows the answer in its own time, so this waits for it and leaves the verdict
    // to the check below. In the failure cases the value is 9 already.
    testing_support::processEventsUntil([&] {
        return bridge_.crispUnreadMessagesStreamController.currentValue() == c.expected.value_or(9);
    });
    EXPECT_EQ(bridge_.crispUnreadMessagesStreamController.currentValue(), c.expected.value_or(9));
}

// A missing data, unread or visitor entry is read as a count of 0. An error status or a body that
// is not JSON gives no value.
INSTANTIATE_TEST_SUITE_P(
    Answers, DesktopCrispUnreadAnswers,
    ::testing::Values(UnreadAnswerCase{"counted", 200, R"({"data":{"unread":{"visitor":3}}})", 3},
                      UnreadAnswerCase{"no_data", 200, "{}", 0},
                      UnreadAnswerCase{"no_unread", 200, R"({"data":{}})", 0},
                      UnreadAnswerCase{"no_visitor", 200, R"({"data":{"unread":{"operator":2}}})", 0},
                      UnreadAnswerCase{"refused", 401, R"({"reason":"unauthorized"})", std::nullopt},
                      UnreadAnswerCase{"not_json", 200, "<html>", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The metadata: a conversation not known yet is asked again after 5 s, 5 requests in all;
// any other failure is logged with its status and reason.
TEST_F(DesktopCrispBridgeTest, MetadataRetriesAnUnknownConversationAndLogsFailures) {
    configure();
    bridge_.setChatUser(crispTestAccount(false), crispTestMember(), {}, u"ann@family.test"_s);
    const QString path = u"/v1/website/site-1/conversation/s1"_s;
    server_.answer(path, {200, "{}"});
    server_.answer(path + u"/meta"_s, {404, R"({"reason":"not_found"})"});
    bridge_.onSessionIdFound(u"s1"_s);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return server_.hits(path + u"/meta"_s) >= 5; }));
    // Events left over run here, so a sixth request would show up in the count.
    testing_support::drainEvents();
    EXPECT_EQ(server_.hits(path + u"/meta"_s), 5);
    // Five requests have four gaps, hence four waits.
    EXPECT_EQ(waits_, std::vector<std::chrono::milliseconds>(4, std::chrono::milliseconds(5'000)));
    const auto body = platform::parseJson(QByteArrayView(server_.lastBody));
    ASSERT_TRUE(body && body->asMap());
    EXPECT_EQ(*body->asMap()->find(u"nickname"_s), Value(u"O'Brien"_s));
    EXPECT_EQ(*body->asMap()->find(u"email"_s), Value(u"ann@family.test"_s));
    ASSERT_NE(body->asMap()->find(u"data"_s), nullptr);
    EXPECT_TRUE(server_.lastHeaders.contains("Content-Type: application/json"));

    server_.answer(path + u"/meta"_s, {500, R"({"reason":"boom"})"});
    testing_support::run(bridge_.updateConversationMeta());
    ASSERT_FALSE(warnings_.empty());
    EXPECT_EQ(warnings_.back().first, u"Crisp conversation meta update failed"_s);
    EXPECT_EQ(warnings_.back().second,
              (ValueMap{{u"statusCode"_s, Value(qint64(500))}, {u"reason"_s, Value(u"boom"_s)}}));
    for (const auto& [message, extra] : warnings_) EXPECT_FALSE(message.contains(u"k3y"_s)) << "the key is never logged";
}

// Without the REST address nothing is asked, whatever the conversation.
TEST_F(DesktopCrispBridgeTest, NoApiAddressNoRequest) {
    // The website id and credentials are still set, so the missing address alone has to stop the
    // requests.
    configure(false);
    bridge_.onSessionIdFound(u"s1"_s);
    EXPECT_EQ(unread(), std::nullopt);
    testing_support::run(bridge_.updateConversationMeta());
    testing_support::drainEvents();
    EXPECT_EQ(server_.lastTarget, QString());
}

}  // namespace
