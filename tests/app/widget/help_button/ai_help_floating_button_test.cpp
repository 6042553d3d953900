/*
 * Checks the floating help button by itself and inside the app's window. By itself it takes its
 * unread count from a stream made by the test. In the window a press stores the screen's name in
 * the DesktopCrispBridge session, opens the chat panel and sets the count to zero. The bridge is a
 * single shared instance, so the route tests act on the same session and count.
 */
#include "app/widget/help_button/ai_help_floating_button.h"
#include "app/main/app_sign_out_shell.h"
#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/bridge/desktop_crisp_bridge.h"
#include "app/root/support_chat_routes.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "tests/support/app_test.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct BadgeCase {
    qint64 count;
    bool shown;
    // Compared only when the badge is expected to show.
    const char* text;
};

class UnreadBadgeTest : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(UnreadBadgeTest, ShowsTheCountFromOne) {
    const BadgeCase& c = GetParam();
    // Starts at 5, which none of the cases use, so the badge has to react to the value added later
    // and cannot pass on the first one.
    ValueStreamController<qint64> unread{qint64(5)};
    AIHelpFloatingButton button(HelpTargetScreen::SignIn, {.unread = liveSourceOf(unread), .openChat = {}});
    button.resize(button.sizeHint());
    button.show();
    EXPECT_TRUE(button.badge()->isVisible()) << "the stream gives its value at once";
    unread.add(c.count);
    EXPECT_EQ(button.badge()->isVisible(), c.shown);
    if (c.shown) EXPECT_EQ(button.badge()->text(), QString::fromUtf8(c.text));
    EXPECT_TRUE(button.isVisible()) << "the help button never hides";
}

INSTANTIATE_TEST_SUITE_P(Counts, UnreadBadgeTest,
                         ::testing::Values(BadgeCase{0, false, ""}, BadgeCase{1, true, "1"}, BadgeCase{3, true, "3"}));

struct PanelPlaceCase {
    QSize window;
    QPoint expected;
};

class ChatPanelPlaceTest : public ::testing::TestWithParam<PanelPlaceCase> {};

// The expected points fit the window size minus 440 and 680, but never below 20. A window of 1280
// by 800 gives (840, 120), and 460 by 700 gives exactly (20, 20). For 300 by 300 the difference
// would be negative, so both coordinates stay at 20.
TEST_P(ChatPanelPlaceTest, PanelStaysInsideTheWindow) {
    EXPECT_EQ(DesktopCrispBridge::panelPosition(GetParam().window), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Windows, ChatPanelPlaceTest,
                         ::testing::Values(PanelPlaceCase{{1280, 800}, {840, 120}},
                                           PanelPlaceCase{{460, 700}, {20, 20}}, PanelPlaceCase{{300, 300}, {20, 20}},
                                           PanelPlaceCase{{10, 10}, {20, 20}}));

class HelpButtonRouteTest : public testing_support::AppTest {
protected:
    // Puts a page with the button into the app's window and drains the events, so the button is
    // laid out and visible when a test presses it. The layouts make the page and the button
    // children of the window, which deletes them.
    AIHelpFloatingButton* showButton(HelpTargetScreen screen) {
        GlobalsProvider& window = container();
        SupportChatRoutes::install(window);
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        AIHelpFloatingButton* button = ScreenRoutes::makeAiHelpButton(window, screen, page);
        layout->addWidget(button);
        window.layout()->addWidget(page);
        // The size of the first panel case above, which is why the panel is expected at (840, 120)
        // later.
        window.resize(1280, 800);
        window.show();
        testing_support::drainEvents();
        return button;
    }
};

TEST_F(HelpButtonRouteTest, PressingTellsTheScreenThenOpensTheChatAndClearsTheCount) {
    DesktopCrispBridge& chat = DesktopCrispBridge::instance();
    // Added before the button exists, so the 4 on the badge shows that a new button picks up the
    // current count.
    chat.crispUnreadMessagesStreamController.add(4);
    AIHelpFloatingButton* button = showButton(HelpTargetScreen::SignIn);
    EXPECT_EQ(button->badge()->text(), u"4"_s);
    QTest::mouseClick(button, Qt::LeftButton);
    testing_support::drainEvents();
    EXPECT_EQ(chat.sessionString(u"targetScreen"_s), u"SignIn"_s);
    // Stops the test here if the chat is closed, since the next lines use the panel.
    ASSERT_TRUE(chat.isChatOpen());
    EXPECT_EQ(chat.panel()->parentWidget(), button->window());
    EXPECT_EQ(chat.panel()->pos(), QPoint(840, 120));
    EXPECT_EQ(chat.crispUnreadMessagesStreamController.currentValue(), 0);
    EXPECT_FALSE(button->badge()->isVisible());
    auto* text = chat.panel()->findChild<QLabel*>(u"tid_support_chat_unavailable"_s);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), locText(u"support_chat"_s, u"unavailable"_s));

    // Turns null by itself when the panel is deleted, so the last check can accept a panel that
    // was deleted as well as one that was hidden.
    QPointer<QWidget> first = chat.panel();
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(chat.panel(), first.data()) << "an open chat is not opened twice";

    // The key goes to the focused child if the panel has one, as a real key press would, and
    // otherwise to the panel itself.
    QTest::keyClick(chat.panel()->focusWidget() ? chat.panel()->focusWidget() : chat.panel(), Qt::Key_Escape);
    testing_support::drainEvents();
    EXPECT_FALSE(chat.isChatOpen());
    EXPECT_TRUE(first.isNull() || first->isHidden());
}

// The press fills the session and opens the chat, so the reset has something to undo. Afterwards
// the whole session must be empty, not just the screen's name.
TEST_F(HelpButtonRouteTest, SigningOutForgetsTheScreenAndClosesTheChat) {
    DesktopCrispBridge& chat = DesktopCrispBridge::instance();
    AIHelpFloatingButton* button = showButton(HelpTargetScreen::ChildDashboard);
    button->click();
    EXPECT_EQ(chat.sessionString(u"targetScreen"_s), u"ChildDashboard"_s);
    AppSignOutShell shell(container().navigationService(), container().guideDataHolder(), nullptr);
    shell.resetSupportChat();
    testing_support::drainEvents();
    EXPECT_FALSE(chat.isChatOpen());
    EXPECT_TRUE(chat.sessionStrings().empty());
}

}  // namespace
