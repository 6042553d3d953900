/*
 * Tests a support chat panel that controls a web page through scripts, with a fake page that
 * records them and answers from a shared state. Once the page has loaded, the panel probes until
 * the chat is ready, resets the old session if one is pending, sets the user and then looks for a
 * session id. The tests end the load themselves and call each check directly, draining events
 * after it because scripts run as coroutines. Callbacks from the panel go into one event list, so
 * their order can be compared.
 */
#include "app/widget/support_chat/desktop_crisp_chat_overlay.h"

#include "app/utils/crisp_commands.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A chat page that records every script and answers from the test's rules.
struct FakeChatPageState {
    // Kept in the order they were run, probes included, so tests can check what came before what.
    std::vector<QString> scripts;
    // Loading ends when the test calls this, which lets it inspect the panel while the page is
    // still loading.
    std::function<void()> finished;
    QUrl loaded;
    bool ready = false;
    QString sessionId;
    bool failReset = false;
};

class FakeChatPage : public ChatPage {
public:
    explicit FakeChatPage(std::shared_ptr<FakeChatPageState> state) : state_(std::move(state)) {}
    QWidget* view() override { return new QLabel(u"page"_s); }
    void load(const QUrl& url, std::function<void()> finished) override {
        state_->loaded = url;
        state_->finished = std::move(finished);
    }
    QCoro::Task<platform::Expected<QString>> runScript(const QString& script) override {
        // A local copy of the pointer keeps the state alive for the coroutine even if the page
        // object is deleted meanwhile.
        std::shared_ptr<FakeChatPageState> state = state_;
        state->scripts.push_back(script);
        // Probes are recognised by their exact text and answered with the strings a script would
        // return, not with booleans.
        if (script == CrispCommands::readinessProbe()) co_return state->ready ? u"true"_s : u"false"_s;
        if (script == CrispCommands::sessionIdProbe()) co_return state->sessionId;
        if (script == CrispCommands::sessionReset() && state->failReset)
            co_return platform::Error{u"script"_s, u"no chat"_s};
        co_return QString();
    }

private:
    std::shared_ptr<FakeChatPageState> state_;
};

class DesktopCrispChatOverlayTest : public ::testing::Test {
protected:
    // The default nickname contains an apostrophe, a character that matters once the name is
    // placed inside script text.
    DesktopCrispChatOverlay* open(bool resetPending, std::optional<QString> nickname = u"O'Brien"_s) {
        window_.resize(1260, 840);
        DesktopCrispChatOverlay::Options options;
        options.embedUrl = QUrl(u"https://chat.example/chat/embed/?website_id=w"_s);
        options.nickname = std::move(nickname);
        options.resetPending = resetPending;
        options.position = QPoint(820, 160);
        options.close = [this] { ++closes_; };
        options.resetDone = [this] { events_.push_back(u"reset done"_s); };
        options.sessionIdFound = [this](const QString& id) { events_.push_back(u"id "_s + id); };
        // Captures the current state by value, so a test can put a new state into page_ for its
        // next panel. That must happen before open() is called.
        options.makePage = [state = page_] { return std::make_unique<FakeChatPage>(state); };
        options.warn = [this](const QString& message) { events_.push_back(u"warn "_s + message); };
        // Notes the delay and returns at once, so the tests see how long the panel would wait
        // without waiting.
        options.wait = [this](std::chrono::milliseconds delay) -> QCoro::Task<void> {
            events_.push_back(u"wait "_s + QString::number(delay.count()));
            co_return;
        };
        // The window is the parent and owns the panel; the QPointer member turns null if a test
        // deletes the panel earlier.
        panel_ = new DesktopCrispChatOverlay(std::move(options), &window_);
        return panel_;
    }
    // The scripts the page ran that were neither probes nor the reset.
    std::vector<QString> commandsRun() const {
        std::vector<QString> commands;
        for (const QString& script : page_->scripts)
            if (script != CrispCommands::readinessProbe() && script != CrispCommands::sessionIdProbe() &&
                script != CrispCommands::sessionReset())
                commands.push_back(script);
        return commands;
    }

    QWidget window_;
    std::shared_ptr<FakeChatPageState> page_ = std::make_shared<FakeChatPageState>();
    QPointer<DesktopCrispChatOverlay> panel_;
    std::vector<QString> events_;
    int closes_ = 0;
};

// Loaded, the panel waits for the chat script, sets who is chatting, then looks for the
// session's id, reports it and sets the user once more.
TEST_F(DesktopCrispChatOverlayTest, ReadyPageGetsTheUserThenReportsTheSession) {
    DesktopCrispChatOverlay* panel = open(false);
    EXPECT_EQ(page_->loaded, QUrl(u"https://chat.example/chat/embed/?website_id=w"_s));
    EXPECT_TRUE(panel->isLoading());
    ASSERT_TRUE(page_->finished);
    page_->finished();
    // No reset is pending here, so the end of loading alone uncovers the page while the readiness
    // checks begin.
    EXPECT_FALSE(panel->isLoading());
    EXPECT_TRUE(panel->isCheckingReadiness());
    panel->checkReadiness();
    testing_support::drainEvents();
    EXPECT_TRUE(commandsRun().empty()) << "not ready yet";
    page_->ready = true;
    panel->checkReadiness();
    testing_support::drainEvents();
    EXPECT_FALSE(panel->isCheckingReadiness());
    ASSERT_EQ(commandsRun().size(), 1u);
    EXPECT_EQ(commandsRun()[0], CrispCommands::build(u"O'Brien"_s, std::nullopt, {}));
    EXPECT_TRUE(panel->isSeekingSessionId());

    panel->trySessionId();
    testing_support::drainEvents();
    EXPECT_TRUE(events_.empty()) << "an empty id is no id";
    // The id arrives as a quoted string, as a script result in JSON would, and must be reported
    // without the quotes.
    page_->sessionId = u"\"session_9\""_s;
    panel->trySessionId();
    testing_support::drainEvents();
    EXPECT_EQ(events_, std::vector<QString>{u"id session_9"_s});
    EXPECT_FALSE(panel->isSeekingSessionId());
    EXPECT_EQ(commandsRun().size(), 2u) << "the user is set again";
}

// After a sign-out the chat's session is reset before the new user is set; a failed
// reset keeps the spinner and sets nothing.
TEST_F(DesktopCrispChatOverlayTest, APendingResetRunsFirst) {
    DesktopCrispChatOverlay* panel = open(true);
    page_->finished();
    EXPECT_TRUE(panel->isLoading()) << "covered until the reset is done";
    page_->ready = true;
    panel->checkReadiness();
    testing_support::drainEvents();
    ASSERT_GE(page_->scripts.size(), 2u);
    // Index 0 is the readiness probe, so the reset is the first thing run once the chat is ready.
    EXPECT_EQ(page_->scripts[1], CrispCommands::sessionReset());
    // The order matters: the panel waits 500 ms after the reset and only then reports it as done.
    EXPECT_EQ(events_, (std::vector<QString>{u"wait 500"_s, u"reset done"_s}));
    EXPECT_FALSE(panel->isLoading());
    EXPECT_EQ(commandsRun().size(), 1u);
    delete panel;

    // A fresh state drops the scripts and the readiness left from the first panel, so the failing
    // reset is judged alone.
    page_ = std::make_shared<FakeChatPageState>();
    page_->failReset = true;
    events_.clear();
    panel = open(true);
    page_->finished();
    page_->ready = true;
    panel->checkReadiness();
    testing_support::drainEvents();
    EXPECT_TRUE(panel->isLoading());
    EXPECT_TRUE(commandsRun().empty());
    // The warning is the sole event: after a failed reset there is neither a wait nor a report
    // that it is done, so the reset is not recorded as finished.
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_TRUE(events_[0].startsWith(u"warn Crisp session reset failed: "_s));
}

// The checks give up: readiness after 50, and with nothing to set no session is sought.
TEST_F(DesktopCrispChatOverlayTest, ChecksEndAndNothingToSetSeeksNoSession) {
    DesktopCrispChatOverlay* panel = open(false);
    page_->finished();
    // Ten calls more than the limit of 50; the surplus must neither raise the counter nor restart
    // the checks.
    for (int i = 0; i < 60; ++i) panel->checkReadiness();
    testing_support::drainEvents();
    EXPECT_EQ(panel->readinessChecks(), DesktopCrispChatOverlay::kReadinessChecks);
    EXPECT_FALSE(panel->isCheckingReadiness());
    delete panel;

    page_ = std::make_shared<FakeChatPageState>();
    page_->ready = true;
    // Ready page but no nickname: there is no user to set, so the panel runs no command and has no
    // reason to look for a session.
    panel = open(false, std::nullopt);
    page_->finished();
    panel->checkReadiness();
    testing_support::drainEvents();
    EXPECT_TRUE(commandsRun().empty());
    EXPECT_FALSE(panel->isSeekingSessionId());
}

// Without a page the panel says the chat cannot be reached and runs nothing; dragging
// keeps the header inside the window; Esc closes.
TEST_F(DesktopCrispChatOverlayTest, UnreachableDraggedAndClosed) {
    window_.resize(1260, 840);
    // Neither a page factory nor an embed URL is given, so the panel has to show its notice and
    // offers no button to open the chat in a browser.
    auto* panel = new DesktopCrispChatOverlay({.position = QPoint(820, 160), .close = [this] { ++closes_; }}, &window_);
    EXPECT_FALSE(panel->hasPage());
    EXPECT_NE(panel->findChild<QLabel*>(u"tid_support_chat_unavailable"_s), nullptr);
    EXPECT_EQ(panel->findChild<QWidget*>(u"tid_support_chat_open_in_browser"_s), nullptr);
    EXPECT_EQ(panel->pos(), QPoint(820, 160));
    panel->dragBy(QPoint(5000, 5000));
    // Sideways the whole width must stay inside, but downwards just the header: y would be 160 +
    // 5000 and is held at 840 minus the header height, so the panel can still be grabbed.
    EXPECT_EQ(panel->pos(), QPoint(1260 - DesktopCrispChatOverlay::kWidth, 840 - DesktopCrispChatOverlay::kHeaderHeight));
    panel->dragBy(QPoint(-9000, -9000));
    // The upper left limit is the window's corner, so negative positions become 0 on both axes.
    EXPECT_EQ(panel->pos(), QPoint(0, 0));
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_EQ(closes_, 1);
}

}  // namespace
