/*
 * Drives the device command processor through a hub over a test store: a test writes a command
 * document, the hub's list of unhandled actions brings it in, and the processor acts on it and
 * marks the document done or failed. The fixture gives the hub small recorders for the screens,
 * the session, the address lookup and the server's clock, so a test waits for the mark and then
 * reads what they noted. The screen and session recorders must stay attached until the processor
 * is idle. A separate parameterised suite calls the reader of the server's clock text directly,
 * without a hub.
 */
#include "app/services/device_commands/device_command_processor.h"

#include "app/services/action_service.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/device_commands/public_address_lookup.h"
#include "app/services/global_data_holder.h"
#include "app/services/session_stopper.h"
#include "app/services/sign_out_shell.h"
#include "app/utils/secure_platform.h"
#include "platform/core/error_codes.h"
#include "tests/app/services/family_hub_fixture.h"
#include "tests/app/services/family_records.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;
using testing_support::processEventsUntil;
namespace fr = family_records;

namespace {

// Logs screen changes as short strings in call order, so a test can compare a whole sequence at
// once, such as "pop" and then "dashboard".
struct CommandShell : SignOutShell {
    void popToFirstRoute() override { steps.append(u"pop"_s); }
    void navigateToDashboard() override {
        steps.append(u"dashboard"_s);
        // The mode is read at the moment the dashboard opens, which shows whether the selection
        // came before the navigation. "-" means that no mode was selected then; without a holder
        // only the step is logged.
        if (holder) modesShown.append(holder->profileId.currentValue().value_or(u"-"_s));
    }
    void replaceTo(const QString& route) override { steps.append(u"replace:"_s + route); }
    GlobalDataHolder* holder = nullptr;
    QStringList steps;
    QStringList modesShown;
};

// Adds one entry per stop and finishes without suspending, so the list also shows how often the
// session was stopped. A stop without a reason is kept as "(none)" and not lost.
struct RecordingStopper : SessionStopper {
    QCoro::Task<void> stopSession(std::optional<QString> reason) override {
        reasons.append(reason.value_or(u"(none)"_s));
        co_return;
    }
    QStringList reasons;
};

struct FixedAddress : PublicAddressLookup {
    QCoro::Task<platform::Expected<QString>> publicAddress() override {
        ++asked;
        if (fails) co_return platform::Error{platform::errc::kUnavailable, u"offline"_s};
        co_return u"203.0.113.7"_s;
    }
    bool fails = false;
    int asked = 0;
};

struct ScriptedAppTime : AppTimeSource {
    QCoro::Task<platform::Expected<ValueMap>> getAppTime(QString ip, std::optional<QString> timezone) override {
        // Logged before the status is looked at, so a refused request is recorded too. An absent
        // zone is written as "-".
        requests.append(ip + u'|' + timezone.value_or(u"-"_s));
        // A refusal arrives as an error whose only trace of the HTTP status is the number in its
        // text, for example "Status code: 500".
        if (status != 200)
            co_return platform::Error{platform::errc::kInternal,
                                      u"Function getAppTime failed. Status code: %1"_s.arg(status)};
        co_return ValueMap{{u"clientTime"_s, Value(clientTime)}};
    }
    int status = 200;
    QString clientTime;
    QStringList requests;
};

// Wraps the wait for the lock in a task that a test can run to its end. The lock stays taken for
// as long as the caller keeps the returned guard.
QCoro::Task<AsyncLock::Guard> takeCommandLock(AsyncLock& lock) {
    auto acquiring = lock.acquire();
    co_return co_await std::move(acquiring);
}

// One family with this computer ("mac"), another computer ("pc"), a manager and a
// child with two modes; the hub runs the commands addressed to "mac".
class DeviceCommandTest : public ::testing::Test {
protected:
    // The order matters: the recorders are attached and the family is stored first, then the ids
    // select this computer and account, and only then does the hub start.
    void SetUp() override {
        SecurePlatform::setEdition(u"desktop"_s);
        ASSERT_TRUE(world_.ok());
        auto& hub = world_.hub();
        hub.setTimeCorrectionSources(&address_, &appTime_);
        world_.holder().setSignOutShell(&shell_);
        world_.holder().setSessionStopper(&stopper_);
        const QString acc = u"accounts/a"_s;
        ASSERT_TRUE(world_.put(acc, {{u"name"_s, Value(u"Family"_s)}}));
        ASSERT_TRUE(world_.put(acc + u"/avatars/dad"_s, fr::avatar(u"Dad"_s, u"u-dad"_s, UserType::ACCOUNT_MANAGER)));
        ASSERT_TRUE(world_.put(acc + u"/avatars/kid"_s, fr::avatar(u"Kid"_s, u"u-kid"_s, UserType::CHILD)));
        ASSERT_TRUE(world_.put(acc + u"/profiles/school"_s, fr::mode(u"School"_s)));
        ASSERT_TRUE(world_.put(acc + u"/profiles/free"_s, fr::mode(u"Free"_s)));
        ASSERT_TRUE(world_.put(u"devices/mac"_s, fr::device(u"Mac"_s, u"a"_s)));
        ASSERT_TRUE(world_.put(u"devices/pc"_s, fr::device(u"PC"_s, u"a"_s)));
        world_.holder().deviceId.add(u"mac"_s);
        world_.holder().accountId.add(u"a"_s);
        hub.init();
        // The tests dereference the hub's current lists without checking them, so each of these
        // streams must have delivered a value before a test body starts.
        ASSERT_TRUE(processEventsUntil([&] {
            return hub.selectedDevice.currentValue() && hub.liveAvatars.currentValue() &&
                   hub.liveModes.currentValue() && hub.unhandledActions.currentValue();
        }));
    }
    // The shell and the stopper are declared after the world and so are destroyed before it. The
    // processor has to be idle before they are detached, or a command still running would lose its
    // screens halfway.
    void TearDown() override {
        ASSERT_TRUE(processEventsUntil([&] { return !world_.hub().commandProcessor().isProcessing(); }));
        world_.holder().setSignOutShell(nullptr);
        world_.holder().setSessionStopper(nullptr);
    }

    // A command written by the parent's computer, `secondsAgo` before now.
    void give(const QString& id, const QString& kind, const QString& target, ValueMap payload = {},
              qint64 secondsAgo = 0) {
        // Whole seconds only, so two commands given with the same `secondsAgo` within one second
        // get equal times. Tests that depend on order pass different ages: 20 is older than 10 and
        // runs first.
        const Timestamp at{TimeService::now().seconds - secondsAgo, 0};
        // An empty payload is written as a null value, not as an empty map.
        Action command(kind, at, u"pc"_s, u"why"_s, std::nullopt, u"u-dad"_s,
                       {.payload = payload.isEmpty() ? Value() : Value(payload), .targetDeviceId = target});
        // A failed assertion here ends only this helper; the calling test goes on and usually
        // stops at its next wait.
        ASSERT_TRUE(world_.put(u"accounts/a/actions/"_s + id, command.forRequest()));
    }

    // Reads the document afresh from the store, so it sees marks whether or not the hub's list has
    // caught up. A failed read, a missing document and one that cannot be parsed all give nullopt.
    std::optional<Action> command(const QString& id) {
        auto read = testing_support::run(world_.store().doc(u"accounts/a/actions/"_s + id).get());
        if (!read || !read->exists()) return std::nullopt;
        auto action = Action::fromDocumentSnapshot(id, read->data());
        return action ? std::optional(*action) : std::nullopt;
    }

    // Both outcomes end the wait, so a test still has to check which of the two marks was set.
    bool settled(const QString& id) {
        return processEventsUntil([&] {
            const auto c = command(id);
            return c && (c->doneAt || c->failedAt);
        });
    }

    // Passing nullopt as the user leaves the key out of the payload altogether, which is how a
    // test builds an incomplete request.
    static ValueMap changeTo(const QString& mode, const QString& avatar = u"kid"_s,
                             const std::optional<QString>& user = u"u-kid"_s) {
        ValueMap payload{{u"targetModeId"_s, Value(mode)}, {u"targetAvatarId"_s, Value(avatar)}};
        if (user) payload.insert(u"targetUserId"_s, Value(*user));
        return payload;
    }

    testing_support::FamilyHubWorld world_;
    FixedAddress address_;
    ScriptedAppTime appTime_;
    CommandShell shell_;
    RecordingStopper stopper_;
};

// Covers the two filters, target computer and kind. "Stop" is addressed to this computer but is
// not a kind the processor carries out, so it must stay open instead of failing; the kind in odd
// capitals must still be recognised.
TEST_F(DeviceCommandTest, OnlyTheCommandsForThisComputerThatItUnderstandsAreCarriedOutAndMarkedOnce) {
    give(u"elsewhere"_s, u"Avatar logout"_s, u"pc"_s, {}, 30);
    give(u"stop"_s, u"Stop"_s, u"mac"_s, {}, 20);
    give(u"mixedCase"_s, u"aVATAR lOGOUT"_s, u"mac"_s, {}, 10);
    ASSERT_TRUE(settled(u"mixedCase"_s));
    EXPECT_TRUE(command(u"mixedCase"_s)->doneAt);
    EXPECT_FALSE(command(u"mixedCase"_s)->failedAt);
    // New lists keep arriving (the mark, a later unrelated entry); the sign-out ran once.
    give(u"later"_s, u"Stop"_s, u"pc"_s);
    // The three open entries are "elsewhere", "stop" and "later"; "mixedCase" drops out of the
    // list once it is marked.
    ASSERT_TRUE(processEventsUntil([&] { return world_.hub().unhandledActions.currentValue()->size() == 3; }));
    EXPECT_EQ(shell_.steps.count(u"replace:/desktop_post_login"_s), 1);
    for (const QString& open : {u"elsewhere"_s, u"stop"_s, u"later"_s}) {
        const auto left = command(open);
        ASSERT_TRUE(left);
        EXPECT_FALSE(left->doneAt || left->failedAt) << open.toStdString();
    }
}

// One starting selection and the session stops expected from it. A nullopt selection means that
// nothing is selected, and an empty `stopReasons` means that the session must not be stopped at
// all.
struct ModeChangeCase {
    const char* name;
    std::optional<QString> selectedAvatar;
    std::optional<QString> selectedMode;
    QString targetAvatar;
    QStringList stopReasons;
};

// GoogleTest finds this by its name and prints the case's name in failure messages; without it the
// struct would be shown as raw bytes.
void PrintTo(const ModeChangeCase& c, std::ostream* os) { *os << c.name; }

class ModeChangeTest : public DeviceCommandTest, public ::testing::WithParamInterface<ModeChangeCase> {};

TEST_P(ModeChangeTest, StopsTheSessionAsTheSelectionRequiresThenSelectsTheTarget) {
    const ModeChangeCase& c = GetParam();
    auto& holder = world_.holder();
    auto& hub = world_.hub();
    if (c.selectedAvatar) holder.avatarId.add(*c.selectedAvatar);
    if (c.selectedMode) holder.profileId.add(*c.selectedMode);
    // Adding an id only starts the lookup of its record. The command must not be given before the
    // hub has resolved the selection, or the processor could decide on the wrong starting state.
    ASSERT_TRUE(processEventsUntil([&] {
        return bool(hub.selectedAvatar.currentValue()) == bool(c.selectedAvatar) &&
               bool(hub.selectedMode.currentValue()) == bool(c.selectedMode);
    }));
    // Taken before the command is given and later compared for equality, not within a margin, so
    // the test needs a clock that stands still while the command runs.
    const qint64 before = TimeService::now().millisecondsSinceEpoch();
    give(u"change"_s, u"Change mode request"_s, u"mac"_s,
         changeTo(u"free"_s, c.targetAvatar, c.targetAvatar == u"dad"_s ? u"u-dad"_s : u"u-kid"_s));
    ASSERT_TRUE(settled(u"change"_s));
    EXPECT_TRUE(command(u"change"_s)->doneAt);
    EXPECT_EQ(stopper_.reasons, c.stopReasons);
    EXPECT_EQ(holder.avatarId.currentValue(), c.targetAvatar);
    EXPECT_EQ(holder.profileId.currentValue(), u"free"_s);
    EXPECT_FALSE(holder.pageRequest.currentValue());
    // The whole list is compared, so a sign-out screen shown on the way, logged as "replace:",
    // would fail the test too.
    EXPECT_EQ(shell_.steps, (QStringList{u"pop"_s, u"dashboard"_s}));
    // The session that starts next counts the lock from five seconds on.
    EXPECT_EQ(AppSharedPreferences::instance().getLastLockTimeStamp(), before + 5000);
}

// The reason depends on who is selected. Going from dad to kid is a sign-out of dad, "User was
// logout"; kid staying kid but leaving school is "User changed mode"; with nothing selected there
// is no session to stop.
INSTANTIATE_TEST_SUITE_P(
    Selections, ModeChangeTest,
    ::testing::Values(ModeChangeCase{"AnotherAvatar", u"dad"_s, u"school"_s, u"kid"_s, {u"User was logout"_s}},
                      ModeChangeCase{"SameAvatarWithAMode", u"kid"_s, u"school"_s, u"kid"_s, {u"User changed mode"_s}},
                      ModeChangeCase{"NothingSelected", std::nullopt, std::nullopt, u"kid"_s, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The targets are checked before anything is touched: dad stays selected and the session is not
// stopped. The missing user shows up as "null" in the stored reason, next to the two targets that
// were present.
TEST_F(DeviceCommandTest, AChangeOfModeWithoutItsTargetsFailsAndChangesNothing) {
    auto& holder = world_.holder();
    holder.avatarId.add(u"dad"_s);
    give(u"change"_s, u"Change mode request"_s, u"mac"_s, changeTo(u"free"_s, u"kid"_s, std::nullopt));
    ASSERT_TRUE(settled(u"change"_s));
    const auto failed = command(u"change"_s);
    EXPECT_FALSE(failed->doneAt);
    EXPECT_EQ(failed->failureReason,
              u"Exception: Cannot change mode. targetModeId: free, targetAvatarId: kid, targetUserId: null"_s);
    EXPECT_EQ(holder.avatarId.currentValue(), u"dad"_s);
    EXPECT_TRUE(stopper_.reasons.isEmpty());
}

TEST_F(DeviceCommandTest, CommandsRunInTheOrderTheyWereGivenSoTheLastChangeOfModeStays) {
    // Without the holder the shell would not note which mode was selected at each visit to the
    // dashboard.
    shell_.holder = &world_.holder();
    give(u"first"_s, u"Change mode request"_s, u"mac"_s, changeTo(u"school"_s), 20);
    give(u"second"_s, u"Change mode request"_s, u"mac"_s, changeTo(u"free"_s), 10);
    ASSERT_TRUE(settled(u"first"_s) && settled(u"second"_s));
    // Comparing both visits proves the order; the final mode alone would also be right if the
    // first command had been skipped.
    EXPECT_EQ(shell_.modesShown, (QStringList{u"school"_s, u"free"_s}));
    EXPECT_EQ(world_.holder().profileId.currentValue(), u"free"_s);
}

TEST_F(DeviceCommandTest, ATimeCorrectionWritesTheServersOffsetAndZoneOntoThisDevice) {
    // The server's clock is 90 s ahead (its text has whole seconds).
    const QDateTime server = world_.clock().now().addSecs(90);
    // The answer has the form "clock|zone". The clock part follows the server's pattern of
    // unpadded month, two-digit day and twelve-hour time.
    appTime_.clientTime = QLocale::c().toString(server, u"M/dd/yyyy, hh:mm:ss AP"_s) + u"|Europe/Paris"_s;
    give(u"time"_s, u"Time correction"_s, u"mac"_s);
    ASSERT_TRUE(settled(u"time"_s));
    EXPECT_TRUE(command(u"time"_s)->doneAt);
    // One request, carrying the looked-up address and no zone.
    EXPECT_EQ(appTime_.requests, QStringList{u"203.0.113.7|-"_s});
    // The mark on the command and the change to the device are separate documents, so seeing the
    // first does not prove that the second can already be read.
    ASSERT_TRUE(processEventsUntil([&] {
        auto device = testing_support::run(world_.store().doc(u"devices/mac"_s).get());
        return device && device->data().value(u"timeOffset") == Value(90) &&
               device->data().value(u"timezone") == Value(u"Europe/Paris"_s);
    }));
}

// The 500 travels from the error's text into the stored reason, in the processor's own wording. A
// missing offset and an offset of 0 both count as untouched.
TEST_F(DeviceCommandTest, ATimeCorrectionThatTheServerRefusesFailsWithItsStatusAndLeavesTheOffset) {
    appTime_.status = 500;
    give(u"time"_s, u"Time correction"_s, u"mac"_s);
    ASSERT_TRUE(settled(u"time"_s));
    EXPECT_EQ(command(u"time"_s)->failureReason, u"Exception: getAppTime error: Response code: 500"_s);
    auto device = testing_support::run(world_.store().doc(u"devices/mac"_s).get());
    ASSERT_TRUE(device);
    EXPECT_EQ(device->data().value(u"timeOffset").asInteger().value_or(0), 0);
}

TEST_F(DeviceCommandTest, RequestsDuringAPassCollapseIntoOneMorePass) {
    auto& processor = world_.hub().commandProcessor();
    // The pass started by the first list must be over, so that the next run is the one found
    // waiting at the lock.
    ASSERT_TRUE(processEventsUntil([&] { return !processor.isProcessing(); }));
    // Hold the pass at its lock: a first run waits, three more requests come in.
    auto guard = testing_support::run(takeCommandLock(world_.hub().actionsProcessorLock));
    auto first = processor.run();
    EXPECT_TRUE(processor.isProcessing());
    give(u"out"_s, u"Avatar logout"_s, u"mac"_s);
    // The command has to be in the hub's list before the lock is released; otherwise the later
    // passes might find nothing to do and the count below would prove little.
    ASSERT_TRUE(processEventsUntil([&] { return world_.hub().unhandledActions.currentValue()->size() == 1; }));
    auto second = processor.run();
    auto third = processor.run();
    guard.release();
    ASSERT_TRUE(settled(u"out"_s));
    ASSERT_TRUE(processEventsUntil([&] { return !processor.isProcessing(); }));
    // The sign-out screen appears once although several passes were asked for: a pass that comes
    // after the command was handled must not run it again.
    EXPECT_EQ(shell_.steps.count(u"replace:/desktop_post_login"_s), 1);
}

// A pass works through a list that it read earlier, so it has to notice that a command has changed
// the account under it and leave the rest alone.
TEST_F(DeviceCommandTest, NothingMoreRunsOnceACommandHasSignedThisComputerOutOfTheAccount) {
    auto& processor = world_.hub().commandProcessor();
    shell_.holder = &world_.holder();
    ASSERT_TRUE(processEventsUntil([&] { return !processor.isProcessing(); }));
    // One list brings both: the sign-out of the whole app, then a change of mode.
    const Timestamp now = TimeService::now();
    const Action out(u"Device logout"_s, Timestamp{now.seconds - 20, 0}, u"pc"_s, u"why"_s, std::nullopt, u"u-dad"_s,
                     {.targetDeviceId = u"mac"_s});
    const Action changing(u"Change mode request"_s, Timestamp{now.seconds - 10, 0}, u"pc"_s, u"why"_s, std::nullopt,
                          u"u-dad"_s, {.payload = Value(changeTo(u"free"_s)), .targetDeviceId = u"mac"_s});
    // Two separate writes could arrive as two lists, and the change of mode might then never be in
    // the same pass as the sign-out. The batch makes both visible together.
    auto batch = world_.store().batch();
    batch.set(world_.store().doc(u"accounts/a/actions/out"_s), out.forRequest());
    batch.set(world_.store().doc(u"accounts/a/actions/change"_s), changing.forRequest());
    ASSERT_TRUE(testing_support::run(batch.commit()));
    // Only the sign-out is waited for; the change of mode is expected to stay unmarked, so waiting
    // for it would run into the time limit.
    ASSERT_TRUE(settled(u"out"_s));
    ASSERT_TRUE(processEventsUntil([&] { return !processor.isProcessing(); }));
    // The signed-out computer selects no one of the family it left, and the change
    // stays open for when it signs in again.
    auto& holder = world_.holder();
    EXPECT_FALSE(holder.accountId.currentValue());
    EXPECT_FALSE(holder.userId.currentValue());
    EXPECT_FALSE(holder.avatarId.currentValue());
    EXPECT_FALSE(holder.profileId.currentValue());
    EXPECT_FALSE(shell_.steps.contains(u"dashboard"_s));
    const auto change = command(u"change"_s);
    ASSERT_TRUE(change);
    EXPECT_FALSE(change->doneAt || change->failedAt);
}

// Without an `offset` the text must be refused, and `zone` is then not compared. `computerMillis`
// may be negative, for a computer whose clock is just short of the base time.
struct ClientTimeCase {
    const char* name;
    QString clientTime;
    qint64 computerMillis;  // after 2026-03-10 09:00:00 UTC
    std::optional<qint64> offset;
    std::optional<QString> zone;
};

void PrintTo(const ClientTimeCase& c, std::ostream* os) { *os << c.name; }

class ClientTimeTest : public ::testing::TestWithParam<ClientTimeCase> {};

TEST_P(ClientTimeTest, ReadsTheServersClockAsWholeSecondsTowardZero) {
    const ClientTimeCase& c = GetParam();
    const QDateTime base(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc());
    // The expected offset is the server's time minus the computer's: 09:01:30 against 08:59:59.100
    // is 90.9 s and gives 90.
    const auto correction = DeviceCommandProcessor::readClientTime(c.clientTime, base.addMSecs(c.computerMillis));
    ASSERT_EQ(bool(correction), bool(c.offset));
    if (!correction) return;
    EXPECT_EQ(correction->offsetSeconds, *c.offset);
    EXPECT_EQ(correction->timezone, c.zone);
}

// The pair at 90.9 s tells truncation from rounding down: -90.9 must become -90, not -91. Against
// 09:00, noon is 3 hours ahead and the next midnight 15, which catches a wrong reading of 12 AM
// and 12 PM. A zone is handed on but does not shift the clock, so the Kolkata case stays at 0.
INSTANTIATE_TEST_SUITE_P(
    Answers, ClientTimeTest,
    ::testing::Values(ClientTimeCase{"AheadByNinetyPointNine", u"3/10/2026, 09:01:30 AM"_s, -900, 90, std::nullopt},
                      ClientTimeCase{"BehindByNinetyPointNine", u"3/10/2026, 08:58:30 AM"_s, 900, -90, std::nullopt},
                      ClientTimeCase{"WithAZone", u"3/10/2026, 09:00:00 AM|Asia/Kolkata"_s, 0, 0, u"Asia/Kolkata"_s},
                      ClientTimeCase{"NoonAndMidnight", u"3/10/2026, 12:00:00 PM"_s, 0, 3 * 3600, std::nullopt},
                      ClientTimeCase{"MidnightIsTwelveAm", u"3/11/2026, 12:00:00 AM"_s, 0, 15 * 3600, std::nullopt},
                      ClientTimeCase{"TextAfterTheClockIsAccepted", u"3/10/2026, 09:00:05 AM GMT"_s, 0, 5,
                                     std::nullopt},
                      ClientTimeCase{"NotATime", u"yesterday"_s, 0, std::nullopt, std::nullopt},
                      ClientTimeCase{"NoSuchDay", u"2/30/2026, 09:00:00 AM"_s, 0, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
