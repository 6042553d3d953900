/*
 * Checks the dialog that shows one recorded session: its waiting, missing and detail views, its
 * status, its stop button and the numbers in its tables. The fixture plays the session store:
 * open() catches the dialog's callback in feed, and a test then calls feed with a session, or with
 * nothing for a missing one. So open() comes first, and a later feed replaces what is shown. The
 * stop command is held at a gate, so the state in between can be seen. The status depends on the
 * fixture's clock and is worked out again by checkStatus().
 */
#include "app/ui/sessions/session_detail_dialog.h"

#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/device_status_icon.h"
#include "app/widget/panels/swapping_expandable_panel.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/support/hand_gate.h"
#include "tests/support/screen_test.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;

namespace {

constexpr qint64 kSessionDetailNoonMs = 1'709'294'400'000;  // the fixture's start

// Counts from noon, with negative values for the past: -3600 is 11:00.
Timestamp sessionDetailAt(qint64 secondsFromNoon) {
    return Timestamp::fromMillisecondsSinceEpoch(kSessionDetailNoonMs + secondsFromNoon * 1000);
}

// A session begun at 11:00 and last updated ten seconds before noon, recent enough to be live
// while it is unfinished. A test changes the fields it cares about.
Session sessionDetailSession(bool finished = false, qint64 updatedFromNoon = -10) {
    Session s;
    s.id = u"s1"_s;
    s.avatarId = u"kid"_s;
    s.deviceId = u"mac"_s;
    s.profileId = u"school"_s;
    s.createdAt = sessionDetailAt(-3600);
    s.updatedAt = sessionDetailAt(updatedFromNoon);
    s.finished = finished;
    s.secondsOnline = 3000;
    s.secondsOnPoints = 600;
    return s;
}

// The lists hold one mode, one device and one child whose ids match those in
// sessionDetailSession(); a test gets an unknown mode by changing the session, not the lists.
class SessionDetailTest : public testing_support::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        Profile school;
        school.id = u"school"_s;
        school.name = u"School"_s;
        school.bgColor = QColor(0xFF336699);
        modes.add(std::vector<Profile>{school});
        Device mac;
        mac.id = u"mac"_s;
        mac.name = u"Mac"_s;
        devices.add(std::vector<Device>{mac});
        avatars.add(std::vector<Avatar>{Avatar().copyWith({.id = u"kid"_s, .name = u"Kid"_s})});
    }
    SessionDetailDialog* open() {
        SessionDetailDialog::Dependencies d;
        d.avatars = liveSourceOf(avatars);
        d.modes = liveSourceOf(modes);
        d.devices = liveSourceOf(devices);
        // Keeps the callback instead of calling it, so the dialog stays in its waiting view until
        // a test feeds it. The subscription gets an empty function because the fake has nothing to
        // release.
        d.sessionStream = [this](const QString& id,
                                 SessionDetailDialog::OnSession onSession) -> std::optional<platform::Subscription> {
            asked = id;
            feed = std::move(onSession);
            return platform::Subscription([] {});
        };
        d.now = [this] { return Timestamp::fromMillisecondsSinceEpoch(clock().micros() / 1000); };
        // The call is logged before the wait, so a test can count commands while the gate is shut.
        // The ids are taken by value as they belong to a coroutine that suspends, and stopStored
        // is read once the gate opens.
        d.stopSession = [this](QString id, QString deviceId) -> QCoro::Task<bool> {
            stops.push_back({id, deviceId});
            co_await gate.wait();
            co_return stopStored;
        };
        d.showToast = [this](const QString& text, ToastType type) { toasts.push_back({text, type}); };
        dialog = show(new SessionDetailDialog(u"s1"_s, std::move(d)));
        return dialog;
    }
    // A missing label gives an empty text, so a comparison with a non-empty expected value fails
    // instead of crashing on a null pointer.
    QString text(const QString& id) {
        auto* label = find<QLabel>(id);
        return label ? label->text() : QString();
    }

    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<std::vector<Device>> devices;
    QString asked;
    SessionDetailDialog::OnSession feed;
    std::vector<std::pair<QString, QString>> stops;
    testing_support::HandGate gate;
    bool stopStored = true;
    std::vector<std::pair<QString, ToastType>> toasts;
    SessionDetailDialog* dialog = nullptr;
};

TEST_F(SessionDetailTest, WaitsThenShowsTheSessionOrTheCardForAMissingOne) {
    open();
    EXPECT_EQ(asked, u"s1"_s);
    EXPECT_EQ(dialog->view(), SessionDetailDialog::View::waiting);
    feed(std::nullopt);
    EXPECT_EQ(dialog->view(), SessionDetailDialog::View::notFound);
    grab(*dialog, u"session_detail_not_found"_s);
    // The missing card is not final: a session that turns up later replaces it, and the feed after
    // this one brings the card back so that its button can be tried.
    feed(sessionDetailSession(true));
    EXPECT_EQ(dialog->view(), SessionDetailDialog::View::detail);
    feed(std::nullopt);
    bool closed = false;
    QObject::connect(dialog, &DialogFrame::finished, [&] { closed = true; });
    click(get(u"global::btn_big_ok"_s));
    EXPECT_TRUE(closed);
}

// A running session updated 59 s ago pulses green as live; two seconds on it pulses
// orange as offline, and the status line says so.
TEST_F(SessionDetailTest, TheStatusFollowsTheClockAroundTheMinute) {
    open();
    // 59 s is just inside the minute.
    feed(sessionDetailSession(false, -59));
    ASSERT_TRUE(dialog->statusIcon());
    EXPECT_EQ(dialog->status(), SessionStatusEnum::LIVE);
    EXPECT_TRUE(dialog->statusIcon()->isPulsing());
    EXPECT_TRUE(text(u"tid_session_status_line"_s).endsWith(SessionStatus::LIVE()));
    EXPECT_EQ(find<QLabel>(u"tid_session_status_line"_s)->palette().color(QPalette::WindowText),
              KitColors::kSessionLive);
    // The age is now 61 s. No new session is fed, so the change of status comes from the clock and
    // checkStatus() alone.
    advanceClock(std::chrono::seconds(2));
    dialog->checkStatus();
    EXPECT_EQ(dialog->status(), SessionStatusEnum::LIVE_OFFLINE);
    EXPECT_EQ(dialog->statusIcon()->status(), SessionStatusEnum::LIVE_OFFLINE);
    EXPECT_TRUE(dialog->statusIcon()->isPulsing());
    EXPECT_TRUE(text(u"tid_session_status_line"_s).endsWith(SessionStatus::OFFLINE()));
    EXPECT_EQ(find<QLabel>(u"tid_session_status_line"_s)->palette().color(QPalette::WindowText),
              KitColors::kSessionOffline);
}

// The stop waits for its command and marks: busy meanwhile (a second click sends
// nothing), the button leaves with the finished session.
TEST_F(SessionDetailTest, StoppingSendsOneCommandAndWaitsForIt) {
    open();
    feed(sessionDetailSession());
    ASSERT_TRUE(dialog->stopButton());
    EXPECT_EQ(dialog->stopButton()->toolTip(), locText(u"global"_s, u"stop_session"_s));
    // The gate is still shut, so the second click falls into the time when the first command is
    // under way.
    click(*dialog->stopButton());
    click(*dialog->stopButton());
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0], std::pair(u"s1"_s, u"mac"_s));
    EXPECT_TRUE(dialog->isStopping());
    EXPECT_FALSE(dialog->stopButton()->isEnabled());
    gate.open();
    // Checked straight after open() without draining events, so the test relies on the gate
    // resuming the waiting command within that call.
    EXPECT_FALSE(dialog->isStopping());
    EXPECT_TRUE(toasts.empty());
    // It is the finished session from the stream that takes the button away; the end of the
    // command only ends the busy state.
    feed(sessionDetailSession(true));
    EXPECT_EQ(dialog->stopButton(), nullptr);
}

TEST_F(SessionDetailTest, AStopThatWasNotStoredShowsAnErrorAndLetsTryAgain) {
    stopStored = false;
    open();
    feed(sessionDetailSession());
    click(*dialog->stopButton());
    // The command now returns false. The session fed is still unfinished, so the button stays and
    // can be used again.
    gate.open();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].second, ToastType::ERROR);
    EXPECT_TRUE(dialog->stopButton()->isEnabled());
}

// One change to a finished session, with the texts and widgets expected from it. Expected texts
// are built with the app's own helpers, so they follow its language and format.
struct SessionDetailCase {
    const char* name;
    std::function<void(Session&)> change;
    QString title;
    QString duration;    // the first table's first value
    QString tokensUsed;  // the second table's last value
    bool reasonBox;
    bool stopShown;
};

// Shows the case's name in gtest's failure messages in place of the struct's raw bytes.
void PrintTo(const SessionDetailCase& c, std::ostream* os) { *os << c.name; }

class SessionDetailCases : public SessionDetailTest, public ::testing::WithParamInterface<SessionDetailCase> {};

TEST_P(SessionDetailCases, TheDetailShowsWhatTheSessionHolds) {
    const SessionDetailCase& c = GetParam();
    open();
    // Begun 3600 s and updated 600 s before noon, which makes a duration of 3000 s.
    Session session = sessionDetailSession(true, -600);
    c.change(session);
    feed(session);
    EXPECT_EQ(text(u"tid_session_detail_title"_s), c.title);
    EXPECT_EQ(text(u"tid_session_times_0"_s), c.duration);
    EXPECT_EQ(text(u"tid_session_tokens_2"_s), c.tokensUsed);
    EXPECT_EQ(find<QWidget>(u"tid_session_illegal_reason"_s) != nullptr, c.reasonBox);
    EXPECT_EQ(dialog->stopButton() != nullptr, c.stopShown);
    // Spaces become underscores in the picture's name: "unknown mode" is grabbed as
    // session_detail_unknown_mode.
    grab(*dialog, u"session_detail_"_s + QString::fromLatin1(c.name).replace(u' ', u'_'));
}

// gtest builds these values before a fixture's SetUp() runs, so the helpers called here cannot
// lean on the fixture.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionDetailCases,
    ::testing::Values(
        SessionDetailCase{"finished", [](Session&) {},
                          u"School "_s + StringExtensions::inject(locText(u"global"_s, u"on_device"_s), u"Mac"_s),
                          IntExtensions::formatSecondsToHm(3000), u"\u2014"_s, false, false},
        SessionDetailCase{"running",
                          [](Session& s) {
                              // The duration stays at 3000 s, so it runs to the last update and
                              // not to the present, which would give 3600 s. The update is ten
                              // minutes old, and the stop button is offered all the same.
                              s.finished = false;
                              // Tokens are shown with one decimal, so 1.26 reads 1.3. The cases
                              // without tokens show a dash.
                              s.timeInTokens = 1.26;
                          },
                          u"School "_s + StringExtensions::inject(locText(u"global"_s, u"on_device"_s), u"Mac"_s),
                          IntExtensions::formatSecondsToHm(3000), u"1.3"_s, false, true},
        SessionDetailCase{"illegal",
                          [](Session& s) {
                              s.illegally = true;
                              s.illegallyReason = u"**Blocked** by the bedtime rule"_s;
                          },
                          u"School "_s + StringExtensions::inject(locText(u"global"_s, u"on_device"_s), u"Mac"_s),
                          IntExtensions::formatSecondsToHm(3000), u"\u2014"_s, true, false},
        SessionDetailCase{"manual",
                          [](Session& s) {
                              // With equal timestamps the duration becomes a dash although
                              // secondsOnline is still 3000, so the first value comes from the
                              // timestamps and not from the counted seconds. Without a device the
                              // title is the mode's name alone.
                              s.updatedAt = s.createdAt;
                              s.deviceId = QString();
                          },
                          u"School"_s, u"\u2014"_s, u"\u2014"_s, false, false},
        SessionDetailCase{"unknown mode", [](Session& s) { s.profileId = u"gone"_s; },
                          u"????? "_s + StringExtensions::inject(locText(u"global"_s, u"on_device"_s), u"Mac"_s),
                          IntExtensions::formatSecondsToHm(3000), u"\u2014"_s, false, false}));

// One multiplier: the short face alone; three: the newest first, each older one ending
// where the one above began.
TEST_F(SessionDetailTest, TheMultiplierHistory) {
    open();
    Session one = sessionDetailSession(true, -600);
    one.historicalMultipliers = {
        HistoricalMultiplier{.startTime = 9 * 3600, .multiplier = 2, .createdAt = sessionDetailAt(-3000)}};
    feed(one);
    auto* panel = find<SwappingExpandablePanel>(u"tid_history_multipliers_panel"_s);
    ASSERT_TRUE(panel);
    // A panel without a header has nothing to unfold, which is how the test recognises the short
    // face.
    EXPECT_EQ(panel->header(), nullptr);

    Session three = one;
    // Given out of order on purpose of the check: created 3500, 1000 and 2000 s before noon.
    // Newest first, the multipliers must come out as 0.5, 2 and 1.
    three.historicalMultipliers = {
        HistoricalMultiplier{.startTime = 9 * 3600, .multiplier = 1, .createdAt = sessionDetailAt(-3500)},
        HistoricalMultiplier{
            .startTime = 11 * 3600, .multiplier = 0.5, .note = u"Reading"_s, .createdAt = sessionDetailAt(-1000)},
        HistoricalMultiplier{.startTime = 10 * 3600, .multiplier = 2, .createdAt = sessionDetailAt(-2000)}};
    feed(three);
    const auto rows = SessionDetailDialog::multiplierRows(three, sessionDetailAt(0));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].multiplier.multiplier, 0.5);
    EXPECT_EQ(rows[1].multiplier.multiplier, 2);
    EXPECT_EQ(rows[2].multiplier.multiplier, 1);
    // Row 1, created 2000 s before noon, ends where row 0 starts, so the rows join without a gap
    // or an overlap.
    EXPECT_EQ(rows[1].end, rows[0].start);
    EXPECT_EQ(rows[2].end, rows[1].start);
    // Looked up again because the new feed may have replaced the panel found before.
    panel = find<SwappingExpandablePanel>(u"tid_history_multipliers_panel"_s);
    ASSERT_TRUE(panel && panel->header());
    panel->toggle();
    EXPECT_TRUE(panel->isExpanded());
    grab(*dialog, u"session_detail_history"_s);
}

}  // namespace

namespace {

// Focus starts on the stop button of a running session; Esc closes.
TEST_F(SessionDetailTest, FocusStartsOnStopAndEscapeCloses) {
    open();
    feed(sessionDetailSession());
    window().activateWindow();
    // The wait also makes sure that the key below goes to the stop button; the empty stops list
    // then shows that Escape closed the dialog without pressing it.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == dialog->stopButton(); }));
    bool closed = false;
    QObject::connect(dialog, &DialogFrame::finished, [&] { closed = true; });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(stops.empty());
}

}  // namespace

namespace {

// 59.9 offline and 0.5 online count 60 s; of them 30.7 on tokens show 30 s, and the free
// time, cut after the subtraction, 29 s.
TEST_F(SessionDetailTest, SecondsAreCutToWholeOnesBeforeTheyAreShown) {
    open();
    Session session = sessionDetailSession(true, -600);
    session.secondsOffline = 59.9;
    session.secondsOnline = 0.5;
    session.secondsOnPoints = 30.7;
    feed(session);
    // The parts are added before the cut: 59.9 + 0.5 is 60.4 and gives 60, while cutting each part
    // first would give 59.
    EXPECT_EQ(text(u"tid_session_times_2"_s), IntExtensions::formatSecondsToHm(60));
    // 60.4 - 30.7 is 29.7 and gives 29; subtracting the values already cut, 60 - 30, would give
    // 30. The free time and the token time shown can thus add up to one second less than the
    // total.
    EXPECT_EQ(text(u"tid_session_tokens_0"_s), IntExtensions::formatSecondsToHm(29));
    EXPECT_EQ(text(u"tid_session_tokens_1"_s), IntExtensions::formatSecondsToHm(30));
}

}  // namespace
