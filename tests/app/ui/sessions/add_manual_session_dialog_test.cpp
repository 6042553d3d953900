/*
 * Checks the dialog that records a session by hand: what it writes, when it asks for a
 * confirmation first and when Save stays off. The fixture feeds the lists through stream
 * controllers, and open() passes them to the dialog together with callbacks that log reads, writes
 * and toasts. A test then makes its choices on the dialog and calls save(), which also answers the
 * confirmation if one comes up. A test that needs another manager flag or child list adds it
 * before open(). Time comes from the fixture's clock, which stands at noon until a test moves it.
 */
#include "app/ui/sessions/add_manual_session_dialog.h"

#include "app/extensions/int_extensions.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/overlay/blurred_popup.h"
#include "tests/support/hand_gate.h"
#include "tests/support/screen_test.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;

namespace {

// The fixture's start: Friday 2024-03-01 12:00 UTC, the app zone UTC.
constexpr qint64 kManualNoonMs = 1'709'294'400'000;
// Midnight of the same day: noon less 43,200,000 ms gives 1,709,251,200,000, an exact multiple of
// 86,400,000. Taking off one more day gives the midnight the tests use for yesterday.
constexpr qint64 kManualTodayMs = kManualNoonMs - 12 * 3'600'000;

Timestamp manualAt(qint64 ms) { return Timestamp::fromMillisecondsSinceEpoch(ms); }

// The same allowance goes to all seven days, so the expected numbers do not depend on the weekday.
// The rate counts minutes per token, as the token cases show: at 5, 1800 s over the allowance are
// 30 minutes and cost 6 tokens.
Avatar manualChild(const QString& id, const QString& name, qint64 allowanceSeconds, double rate) {
    const Day day(allowanceSeconds, allowanceSeconds, 0);
    // Designated initialisers must follow the order in which the struct declares its fields, so a
    // new field has to go in at its declared place.
    return Avatar().copyWith({.id = id,
                              .allowances = Allowances(day, day, day, day, day, day, day),
                              .name = name,
                              .userType = UserType::CHILD,
                              .tokenTimeRate = rate});
}

// By default the use lies at 01:00 today, so a read for today finds it and a read for yesterday
// does not.
Session manualUsed(const QString& avatarId, double seconds, qint64 atMs = kManualTodayMs + 3'600'000) {
    Session s;
    s.avatarId = avatarId;
    s.createdAt = manualAt(atMs);
    s.updatedAt = s.createdAt;
    s.secondsOffline = seconds;
    return s;
}

// A link is the avatar's id behind a prefix: avat_kid is the link that offers a mode to the child
// whose id is kid.
Profile manualMode(const QString& id, const QString& name, QStringList linked) {
    Profile mode;
    mode.id = id;
    mode.name = name;
    mode.linkedSmartIds = std::move(linked);
    return mode;
}

// One logged call of daySessions. The day is the instant exactly as the dialog passed it, before
// the fake cuts it to midnight, so a test can tell noon from a picked midnight.
struct ManualSessionDayRead {
    QString avatarId;
    Timestamp day;
};

// gtest builds a new fixture object for each test, so logs, id counter and gate start afresh. The
// dialog's callbacks capture this and must not run after the fixture is gone.
class ManualSessionTest : public testing_support::ScreenTest {
protected:
    // The devices stream gets an empty list, which is an answer with nothing to offer, while
    // selected gets no value at all: a test that needs a selected member has to add one.
    void SetUp() override {
        ScreenTest::SetUp();
        window().resize(700, 900);
        addPopupLayer();
        manager.add(true);
        modes.add(std::vector<Profile>{manualMode(u"school"_s, u"School"_s, {u"avat_kid"_s, u"avat_teen"_s}),
                                       manualMode(u"family"_s, u"Family"_s, {u"acco_acc"_s})});
        devices.add(std::vector<Device>{});
        avatars.add(
            std::vector<Avatar>{manualChild(u"kid"_s, u"Kid"_s, 3600, 5), manualChild(u"teen"_s, u"Teen"_s, 7200, 2)});
    }

    // Without an id the dialog makes the first choice itself and starts on kid, the first child in
    // the list.
    AddManualSessionDialog* open(std::optional<QString> avatarId = std::nullopt) {
        AddManualSessionDialog::Dependencies d;
        d.isManager = liveSourceOf(manager);
        d.modes = liveSourceOf(modes);
        d.devices = liveSourceOf(devices);
        d.avatars = liveSourceOf(avatars);
        d.selectedAvatar = liveSourceOf(selected);
        d.now = [this] { return Timestamp::fromMillisecondsSinceEpoch(clock().micros() / 1000); };
        d.fields.now = [this] { return now(); };
        // The parameters are taken by value because the coroutine may stop at the gate and still
        // needs them afterwards. The stored sessions are filtered after the gate, so a held read
        // answers from what stored holds at its release.
        d.daySessions = [this](QString avatarId, Timestamp day) -> QCoro::Task<std::vector<Session>> {
            reads.push_back({avatarId, day});
            // The flag is looked at once, when the read starts. A read already waiting stays held
            // after the flag is cleared while a later one passes, which lets a test turn the order
            // of answers round.
            if (holdReads) co_await readGate.wait();
            std::vector<Session> answer;
            // The day of the instant, as the store's day query gives it (the zone is UTC).
            const qint64 start = day.millisecondsSinceEpoch() / 86'400'000 * 86'400'000;
            // The range takes in its start and leaves out its end, so a session at midnight
            // belongs to the day it begins. Noon divides down to day 19,783, whose start is
            // 1,709,251,200,000.
            for (const Session& s : stored)
                if (s.avatarId == avatarId && s.createdAt.millisecondsSinceEpoch() >= start &&
                    s.createdAt.millisecondsSinceEpoch() < start + 86'400'000)
                    answer.push_back(s);
            co_return answer;
        };
        // The session is logged before the answer is given, so a refused write shows up in written
        // too.
        d.save = [this](Session session) -> QCoro::Task<bool> {
            written.push_back(session);
            co_return writeStored;
        };
        d.newId = [this] { return u"id-%1"_s.arg(++ids); };
        d.showToast = [this](const QString& text, ToastType type) { toasts.push_back({text, type}); };
        dialog = show(new AddManualSessionDialog(std::move(avatarId), std::move(d)));
        QObject::connect(dialog, &DialogFrame::finished, [this](const BlurredPopup::Result& r) { result = r; });
        return dialog;
    }
    ProgressButton* saveButton() { return find<ProgressButton>(u"tid_dialog_save"_s); }
    // A closed confirmation can still be among the window's children, so closed ones are passed
    // over. Null means that no question is open.
    MobileConfirmDialog* confirmation() {
        for (auto* shown : window().findChildren<MobileConfirmDialog*>())
            if (!shown->closed()) return shown;
        return nullptr;
    }
    // Saves and answers the confirmation, when one is asked, with `confirm` (after its delay).
    void save(std::optional<bool> confirm = std::nullopt) {
        // The returned object goes out of scope with this helper, yet the save goes on:
        // TheConfirmationWaitsThreeSeconds submits after the helper has returned and still sees
        // the write.
        auto saving = dialog->save();
        (void)saving;
        testing_support::drainEvents();
        if (MobileConfirmDialog* asked = confirmation()) {
            asked_ = true;
            // With no answer given the question stays open for the test to handle, and asked_ is
            // already set.
            if (!confirm) return;
            if (*confirm) {
                // The clock has to reach the delay before submit() is accepted, so the move and
                // the tick come first. A failed ASSERT below leaves this helper only; the calling
                // test carries on with its own checks.
                advanceClock(std::chrono::seconds(AddManualSessionDialog::kConfirmDelaySeconds));
                asked->tick();
                testing_support::drainEvents();
                ASSERT_TRUE(asked->submit());
            } else {
                asked->closeWith(QVariant(false));
            }
            testing_support::drainEvents();
        }
    }

    ValueStreamController<bool> manager;
    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<std::vector<Device>> devices;
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<Avatar> selected;
    std::vector<Session> stored;
    std::vector<ManualSessionDayRead> reads;
    bool holdReads = false;
    testing_support::HandGate readGate;
    std::vector<Session> written;
    bool writeStored = true;
    int ids = 0;
    std::vector<std::pair<QString, ToastType>> toasts;
    // Two levels: unset while the form is open, set but empty when it closed without a value, as
    // on Escape, and holding QVariant(true) after a stored save.
    std::optional<BlurredPopup::Result> result;
    bool asked_ = false;
    AddManualSessionDialog* dialog = nullptr;
};

// The duration and onPoints are in seconds, onPoints being the part beyond the allowance and
// tokens its price. The yesterday flag moves the new session, not the entries in used.
struct ManualSessionTokenCase {
    const char* name;
    std::vector<Session> used;
    qint64 duration;
    bool yesterday;
    double onPoints;
    double tokens;
    bool confirms;
};

// gtest finds this by argument-dependent lookup and prints the case's name on a failure; it must
// stay in the namespace of the struct.
void PrintTo(const ManualSessionTokenCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds GetParam() to the existing fixture, so the plain TEST_F tests can go on
// using the base without parameters.
class ManualSessionTokens : public ManualSessionTest, public ::testing::WithParamInterface<ManualSessionTokenCase> {};

// Time beyond the day's allowance is paid in tokens; ten hours or any tokens ask first.
TEST_P(ManualSessionTokens, TheSessionIsChargedAgainstItsDay) {
    const ManualSessionTokenCase& c = GetParam();
    stored = c.used;
    open(u"kid"_s);
    dialog->chooseMode(u"school"_s);
    dialog->setDuration(c.duration);
    if (c.yesterday) dialog->chooseDay(manualAt(kManualTodayMs - 86'400'000));
    ASSERT_TRUE(dialog->canSave());
    ASSERT_TRUE(waitUntil([&] { return !reads.empty(); }));
    // The last read is the one that counts, since a read for today may come before the one for the
    // day chosen afterwards.
    EXPECT_EQ(reads.back().day.millisecondsSinceEpoch(), c.yesterday ? kManualTodayMs - 86'400'000 : kManualNoonMs);
    // The warning depends on the answer to the day read, so the test waits for it before saving.
    ASSERT_TRUE(waitUntil([&] { return bool(dialog->warning()) == (c.tokens > 0); }));
    save(true);
    EXPECT_EQ(asked_, c.confirms);
    ASSERT_EQ(written.size(), 1u);
    const Session& s = written[0];
    EXPECT_EQ(s.secondsOnPoints, c.onPoints);
    EXPECT_EQ(s.timeInTokens, c.tokens);
    // A session that costs something starts as unpaid; one within the allowance has no paid state
    // at all, which differs from false.
    EXPECT_EQ(s.paid, c.tokens > 0 || c.onPoints > 0 ? std::optional<bool>(false) : std::nullopt);
    // For today this is still noon, although save(true) has moved the clock three seconds in the
    // cases that ask. The session's time must therefore not be taken after the confirmation.
    EXPECT_EQ(s.createdAt.millisecondsSinceEpoch(), c.yesterday ? kManualTodayMs - 86'400'000 : kManualNoonMs);
    EXPECT_EQ(s.updatedAt, s.createdAt);
    // Both timestamps are equal, so the length is carried by secondsOffline alone.
    EXPECT_EQ(s.secondsOffline, double(c.duration));
    EXPECT_EQ(s.deviceId, QString());
    EXPECT_TRUE(s.finished);
    ASSERT_TRUE(result && *result);
    EXPECT_EQ(**result, QVariant(true));
}

// With 3600 s allowed, 5400 s leave 1800 s over, or 30 minutes, and 30 / 5 is 6 tokens. In the
// yesterday case the hour used lies in today; if it counted, all 5400 s would be over and cost 18.
// With the hour used up, 900 s are 15 minutes and cost 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManualSessionTokens,
    ::testing::Values(ManualSessionTokenCase{"one hour left", {}, 5400, false, 1800, 6, true},
                      ManualSessionTokenCase{
                          "yesterday counts yesterday", {manualUsed(u"kid"_s, 3600)}, 5400, true, 1800, 6, true},
                      ManualSessionTokenCase{"used up", {manualUsed(u"kid"_s, 3600)}, 900, false, 900, 3, true},
                      ManualSessionTokenCase{"within", {}, 1800, false, 0, 0, false}));

struct ManualSessionLengthCase {
    qint64 duration;
    bool confirms;
};

class ManualSessionLength : public ManualSessionTest, public ::testing::WithParamInterface<ManualSessionLengthCase> {};

// 9 h 59 within the allowance goes straight through; 10 h asks even without tokens.
TEST_P(ManualSessionLength, TenHoursAskFirst) {
    // 86,000 s is more than either length tested, so no tokens are due and the length alone
    // decides whether the dialog asks.
    avatars.add(std::vector<Avatar>{manualChild(u"kid"_s, u"Kid"_s, 86'000, 5)});
    open(u"kid"_s);
    dialog->chooseMode(u"school"_s);
    dialog->setDuration(GetParam().duration);
    save(true);
    EXPECT_EQ(asked_, GetParam().confirms);
    EXPECT_EQ(written.size(), 1u);
}

// The two cases stand on either side of the limit: 35,940 s pass and 36,000 s ask, so the limit
// itself belongs to the asking side.
INSTANTIATE_TEST_SUITE_P(Cases, ManualSessionLength,
                         ::testing::Values(ManualSessionLengthCase{9 * 3600 + 59 * 60, false},
                                           ManualSessionLengthCase{10 * 3600, true}));

TEST_F(ManualSessionTest, CancellingTheConfirmationWritesNothingAndKeepsTheForm) {
    open(u"kid"_s);
    dialog->chooseMode(u"school"_s);
    dialog->setDuration(5400);
    // 5400 s against an allowance of 3600 s cost tokens, which is what brings up the question that
    // is refused here.
    save(false);
    EXPECT_TRUE(asked_);
    EXPECT_TRUE(written.empty());
    EXPECT_FALSE(result);
    EXPECT_FALSE(dialog->isSaving());
}

// The confirmation's submit waits three seconds on the clock.
TEST_F(ManualSessionTest, TheConfirmationWaitsThreeSeconds) {
    open(u"kid"_s);
    dialog->chooseMode(u"school"_s);
    dialog->setDuration(5400);
    save();
    MobileConfirmDialog* asked = confirmation();
    ASSERT_TRUE(asked);
    EXPECT_FALSE(asked->submit());
    // Two seconds are still too few and the third completes the delay. The tick after each move is
    // made by hand, as the clock here moves only when told to.
    advanceClock(std::chrono::seconds(2));
    asked->tick();
    EXPECT_FALSE(asked->submit());
    advanceClock(std::chrono::seconds(1));
    asked->tick();
    testing_support::drainEvents();
    grab(window(), u"manual_session_confirmation"_s);
    EXPECT_TRUE(asked->submit());
    testing_support::drainEvents();
    EXPECT_EQ(written.size(), 1u);
}

// A write that was not stored leaves the form with an error; the retry writes the same
// session id, so the family is charged once.
TEST_F(ManualSessionTest, AFailedWriteKeepsTheFormAndRetriesTheSameSession) {
    writeStored = false;
    open(u"kid"_s);
    dialog->chooseMode(u"school"_s);
    // 600 s fit into the allowance, so neither save stops at a confirmation and save() needs no
    // answer.
    dialog->setDuration(600);
    save();
    ASSERT_EQ(written.size(), 1u);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].second, ToastType::ERROR);
    EXPECT_FALSE(result);
    EXPECT_TRUE(saveButton()->isEnabled());
    writeStored = true;
    save();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1].id, written[0].id);
    EXPECT_EQ(toasts.back().second, ToastType::SUCCESS);
    EXPECT_TRUE(result);
}

// Someone who does not manage the family sees the mode, duration and note only, and
// records for the member selected here; with none selected Save stays off.
TEST_F(ManualSessionTest, AMemberRecordsForTheSelectedMemberOnly) {
    manager.add(false);
    // The id passed in does not count for a member: Save stays off until the selected stream has a
    // value, and the session then goes to teen.
    open(u"kid"_s);
    EXPECT_EQ(find<QWidget>(u"sessions_page::session_avatar"_s), nullptr);
    EXPECT_EQ(find<QWidget>(u"sessions_page::session_device"_s), nullptr);
    EXPECT_EQ(find<QWidget>(u"sessions_page::session_date"_s), nullptr);
    dialog->chooseMode(u"school"_s);
    EXPECT_FALSE(dialog->canSave());
    EXPECT_FALSE(saveButton()->isEnabled());
    selected.add(manualChild(u"teen"_s, u"Teen"_s, 7200, 2));
    dialog->chooseMode(u"school"_s);
    EXPECT_TRUE(saveButton()->isEnabled());
    grab(*dialog, u"manual_session_member"_s);
    // No duration was set, so the form's starting value is used. It has to fit into teen's 7200 s,
    // or save() would stop at an unanswered confirmation and nothing would be written.
    save();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].avatarId, u"teen"_s);
    EXPECT_EQ(written[0].deviceId, QString());
}

// One read per child and day; a change of duration works on the answer in hand, and the
// answer for a child no longer chosen is dropped.
TEST_F(ManualSessionTest, OneReadPerChildAndDayAndOlderAnswersDropped) {
    // With the hour used, 1800 s would cost kid tokens and raise a warning, while teen has 7200 s
    // free. A warning at the end would therefore come from the wrong child's answer.
    stored = {manualUsed(u"kid"_s, 3600)};
    holdReads = true;
    open(u"kid"_s);
    dialog->chooseMode(u"school"_s);
    EXPECT_EQ(dialog->dayReads(), 1);
    dialog->setDuration(1200);
    dialog->setDuration(1800);
    EXPECT_EQ(dialog->dayReads(), 1);
    // Cleared before the child changes, so teen's read passes at once while kid's still waits at
    // the gate.
    holdReads = false;
    dialog->chooseAvatar(u"teen"_s);
    EXPECT_EQ(dialog->dayReads(), 2);
    ASSERT_TRUE(waitUntil([&] { return reads.size() == 2; }));
    readGate.open();  // the kid's answer comes in last: it would warn, but is dropped
    testing_support::drainEvents();
    EXPECT_FALSE(dialog->warning());
}

// A mode linked to the whole account only is not offered.
TEST_F(ManualSessionTest, OnlyModesLinkedToTheChildAreOffered) {
    open(u"kid"_s);
    const std::vector<Profile> offered = dialog->offeredModes();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].id, u"school"_s);
    grab(*dialog, u"manual_session_parent"_s);
}

TEST_F(ManualSessionTest, TheIdIsMadeOncePerDialogAndSaveNeedsEveryChoice) {
    open();
    EXPECT_EQ(dialog->sessionId(), u"id-1"_s);
    EXPECT_EQ(dialog->chosenAvatarId(), std::optional<QString>(u"kid"_s));
    // An empty id inside the optional is a choice, namely no device; an unset optional would mean
    // that nothing was chosen.
    EXPECT_EQ(dialog->chosenDeviceId(), std::optional<QString>(QString()));
    EXPECT_FALSE(dialog->canSave());  // no mode
    dialog->chooseMode(u"school"_s);
    EXPECT_TRUE(dialog->canSave());
    // Save was on without a call to setDuration, so the form starts with a length above zero; zero
    // turns it off again.
    dialog->setDuration(0);
    EXPECT_FALSE(dialog->canSave());
    EXPECT_EQ(ids, 1);
}

}  // namespace

namespace {

// Focus starts on the first field (the child, for a parent); Esc closes without writing.
TEST_F(ManualSessionTest, FocusStartsOnTheFirstFieldAndEscapeCloses) {
    open(u"kid"_s);
    // Qt reports a focus widget only while one of the application's windows is active, hence the
    // activation and the wait.
    window().activateWindow();
    ASSERT_TRUE(waitUntil([&] {
        QWidget* focused = QApplication::focusWidget();
        return focused && dialog->isAncestorOf(focused);
    }));
    QWidget* users = find<QWidget>(u"sessions_page::session_avatar"_s);
    ASSERT_TRUE(users);
    // The field may pass the focus to a widget inside it, so a focused descendant counts as well.
    EXPECT_TRUE(users == QApplication::focusWidget() || users->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_TRUE(written.empty());
}

}  // namespace
