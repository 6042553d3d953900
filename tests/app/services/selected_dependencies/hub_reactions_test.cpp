#include "app/constants/generated_environment.h"
#include "app/services/device_commands/public_address_lookup.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_local_entity.h"
#include "app/services/log_service.h"
#include "app/services/selected_dependencies/desktop_heartbeat.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/sign_out_shell.h"
#include "app/utils/secure_platform.h"
#include "platform/core/error_codes.h"
#include "platform/preferences/async_preferences.h"
#include "tests/app/services/family_hub_fixture.h"
#include "tests/app/services/family_records.h"

#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using testing_support::processEventsUntil;
namespace fr = family_records;

namespace {

// Stands in for the shell and writes each call down as text in one list, so tests can check the
// order and the number of calls as well as their presence.
struct ReactionShell : SignOutShell {
    void startRelaunchAgent() override { steps.append(u"agent on"_s); }
    void stopRelaunchAgent() override { steps.append(u"agent off"_s); }
    void replaceTo(const QString& route) override { steps.append(u"replace:"_s + route); }
    QStringList steps;
};

// Keeps each configuration as one line, so a test can wait for an exact combination of ids.
struct RecordingHeartbeat : DesktopHeartbeat {
    void configure(std::optional<QString> deviceId, std::optional<QString> accountId, std::optional<QString> userId,
                   std::optional<QString> ip, std::optional<QString> avatarId) override {
        // A missing part becomes "-": device mac, account a, user u-kid, no address and avatar kid
        // give "mac|a|u-kid|-|kid".
        configured.append(deviceId.value_or(u"-"_s) + u'|' + accountId.value_or(u"-"_s) + u'|' +
                          userId.value_or(u"-"_s) + u'|' + ip.value_or(u"-"_s) + u'|' + avatarId.value_or(u"-"_s));
    }
    void start() override { ++started; }
    QStringList configured;
    int started = 0;
};

// Answers every look-up with an error, which leaves the hub without an address.
struct UnreachableAddress : PublicAddressLookup {
    QCoro::Task<platform::Expected<QString>> publicAddress() override {
        co_return platform::Error{platform::errc::kUnavailable, u"offline"_s};
    }
};

ValueMap sessionOn(const QString& avatarId, const QString& deviceId, const QString& modeId, const QDateTime& at) {
    Session record;
    record.avatarId = avatarId;
    record.deviceId = deviceId;
    record.profileId = modeId;
    record.createdAt = Timestamp::fromDateTime(at);
    // The request form is dereferenced unchecked, so the fields set above must be enough for
    // forRequest() to give a value.
    return *record.forRequest();
}

// One family of a manager and a child on this computer ("mac"), in a family zone.
class HubReactionsTest : public ::testing::Test {
protected:
    // Start time and zone are constructor arguments because world_ is built with them; derived
    // fixtures choose another day or zone here, before SetUp runs.
    explicit HubReactionsTest(const QDateTime& start = testing_support::FamilyHubWorld::defaultStart(),
                              const QTimeZone& zone = QTimeZone::utc())
        : world_(true, start, zone) {}

    void SetUp() override {
        SecurePlatform::setEdition(u"desktop"_s);
        ASSERT_TRUE(world_.ok());
        // The shell is set before any record is stored or the hub starts, so the first device
        // delivery already finds it.
        world_.holder().setSignOutShell(&shell_);
        const QString acc = u"accounts/a"_s;
        ASSERT_TRUE(world_.put(acc, {{u"name"_s, Value(u"Family"_s)}}));
        ASSERT_TRUE(world_.put(acc + u"/avatars/dad"_s, fr::avatar(u"Dad"_s, u"u-dad"_s, UserType::ACCOUNT_MANAGER)));
        ASSERT_TRUE(world_.put(acc + u"/avatars/kid"_s, fr::avatar(u"Kid"_s, u"u-kid"_s, UserType::CHILD)));
        // The child alone gets a user document. It ties u-kid to the account "a" and the avatar
        // "kid"; a test that needs the manager's user id puts it into the holder.
        ASSERT_TRUE(world_.put(u"users/u-kid"_s, fr::user(u"a"_s, u"g-kid"_s, u"kid"_s)));
        ASSERT_TRUE(world_.put(u"devices/mac"_s, fr::device(u"Mac"_s, u"a"_s)));
    }
    // shell_ is declared after world_ and so is destroyed before it; the holder must drop the
    // pointer while the shell still exists.
    void TearDown() override { world_.holder().setSignOutShell(nullptr); }

    // Starts the hub and returns once device, avatars and today's sessions have values. Store what
    // the first delivery should hold before calling this. A failed wait leaves this helper but not
    // the calling test.
    void select() {
        auto& hub = world_.hub();
        world_.holder().deviceId.add(u"mac"_s);
        world_.holder().accountId.add(u"a"_s);
        hub.init();
        ASSERT_TRUE(processEventsUntil([&] {
            return hub.selectedDevice.currentValue() && hub.liveAvatars.currentValue() &&
                   hub.todaysSessions.currentValue();
        }));
    }

    // Keeps the hub's order. A stream without a value gives an empty list, the same as a day
    // without sessions.
    QStringList todaysSessionIds() {
        QStringList ids;
        for (const Session& session : world_.hub().todaysSessions.currentValue().value_or(std::vector<Session>{}))
            ids.append(session.id);
        return ids;
    }

    // A failed read and a missing document both give nullopt, which lets waits call this again and
    // again until the document looks as expected.
    std::optional<ValueMap> document(const QString& path) {
        auto read = testing_support::run(world_.store().doc(path).get());
        if (!read || !read->exists()) return std::nullopt;
        return read->data();
    }

    testing_support::FamilyHubWorld world_;
    ReactionShell shell_;
};

// --- today's sessions on a clock-change day ---------------------------------------

struct ClockChangeDay {
    const char* name;
    QDate day;
};

// Shows the day's name in failures instead of the raw bytes of the parameter.
void PrintTo(const ClockChangeDay& c, std::ostream* os) { *os << c.name; }

class ClockChangeDayTest : public HubReactionsTest, public ::testing::WithParamInterface<ClockChangeDay> {
protected:
    // GoogleTest sets the parameter before it builds the fixture, so GetParam() works here. Noon
    // in Berlin is 10:00 UTC on the March day and 11:00 UTC on the October day.
    ClockChangeDayTest()
        : HubReactionsTest(QDateTime(GetParam().day, QTime(12, 0), QTimeZone("Europe/Berlin")).toUTC(),
                           QTimeZone("Europe/Berlin")) {}
};

TEST_P(ClockChangeDayTest, TodaysSessionsAreThoseOfTheCalendarDayWhateverItsLength) {
    const QTimeZone berlin("Europe/Berlin");
    const QDate day = GetParam().day;
    const QString sessions = u"accounts/a/sessions/"_s;
    // The three sessions sit close to the day's edges to catch a fixed 24-hour day. In March the
    // day starts at 23:00 UTC on the 28th, and "next" falls at 22:30 UTC on the 29th, within 24
    // hours. In October it starts at 22:00 UTC on the 24th, and "late" falls at 22:30 UTC on the
    // 25th, beyond 24 hours.
    ASSERT_TRUE(
        world_.put(sessions + u"early"_s, sessionOn(u"kid"_s, u"mac"_s, u"m"_s, QDateTime(day, QTime(0, 30), berlin))));
    ASSERT_TRUE(
        world_.put(sessions + u"late"_s, sessionOn(u"kid"_s, u"mac"_s, u"m"_s, QDateTime(day, QTime(23, 30), berlin))));
    ASSERT_TRUE(world_.put(sessions + u"next"_s,
                           sessionOn(u"kid"_s, u"mac"_s, u"m"_s, QDateTime(day.addDays(1), QTime(0, 30), berlin))));
    select();
    // The latest session comes first, and the one from the following day is left out.
    EXPECT_EQ(todaysSessionIds(), (QStringList{u"late"_s, u"early"_s}));
}

// GoogleTest takes only letters, digits and underscores in the names given by the generator, so
// the case names hold no spaces.
INSTANTIATE_TEST_SUITE_P(Days, ClockChangeDayTest,
                         ::testing::Values(ClockChangeDay{"TwentyThreeHours", QDate(2026, 3, 29)},
                                           ClockChangeDay{"TwentyFiveHours", QDate(2026, 10, 25)}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the last-session maps ----------------------------------------------------------

TEST_F(HubReactionsTest, TheLastSessionMapsHoldEachAvatarsLatestAndComeBackAfterASignOut) {
    const auto at = [](int hour) { return QDateTime(QDate(2026, 3, 10), QTime(hour, 0), QTimeZone::utc()); };
    // The later session, at 9:00, has the earlier id "a", so an answer that followed the ids
    // instead of the times would not pass by luck.
    ASSERT_TRUE(world_.put(u"accounts/a/sessions/b"_s, sessionOn(u"kid"_s, u"pc"_s, u"school"_s, at(8))));
    ASSERT_TRUE(world_.put(u"accounts/a/sessions/a"_s, sessionOn(u"kid"_s, u"pc"_s, u"school"_s, at(8).addSecs(3600))));
    select();
    auto& hub = world_.hub();
    using Key = SelectedDependenciesService::AvatarDeviceKey;
    // The manager has no session at all and is entered under "unknown_device" without a time.
    // Waiting for that key shows that avatars without sessions have been dealt with too.
    ASSERT_TRUE(processEventsUntil([&] {
        const auto& map = hub.lastSessionByAvatarDevice.currentValue();
        return map && map->contains(Key{u"dad"_s, u"unknown_device"_s});
    }));
    // A copy, so deliveries that come later cannot change the map while it is checked.
    const auto byDevice = *hub.lastSessionByAvatarDevice.currentValue();
    EXPECT_EQ(byDevice.at(Key{u"kid"_s, u"pc"_s}), Timestamp::fromDateTime(at(9)));
    // The key is present but its time is empty; at() would throw if the key itself were missing.
    EXPECT_FALSE(byDevice.at(Key{u"dad"_s, u"unknown_device"_s}));
    EXPECT_EQ(hub.lastSessionByAvatarMode.currentValue()->at(Key{u"kid"_s, u"school"_s}),
              Timestamp::fromDateTime(at(9)));

    // Signed out and back in: the map of modes is kept again (it was lost until restart).
    world_.holder().accountId.add(std::nullopt);
    world_.holder().accountId.add(u"a"_s);
    ASSERT_TRUE(processEventsUntil([&] {
        const auto& map = hub.lastSessionByAvatarMode.currentValue();
        return map && map->contains(Key{u"kid"_s, u"school"_s});
    }));
}

TEST_F(HubReactionsTest, LastSessionsLookedUpForASignedOutFamilyAreNotKept) {
    // The child's last session was yesterday, so the hub looks it up in the history.
    const QDateTime yesterday(QDate(2026, 3, 9), QTime(18, 0), QTimeZone::utc());
    ASSERT_TRUE(world_.put(u"accounts/a/sessions/old"_s, sessionOn(u"kid"_s, u"pc"_s, u"school"_s, yesterday)));
    auto& hub = world_.hub();
    auto& holder = world_.holder();
    // The family signs out while the look-ups of its first list of today's sessions run.
    bool leaving = false;
    // Subscribed before init(), so the first list of sessions cannot be missed.
    auto signOut = hub.todaysSessions.subscribe([&](const auto& sessions) {
        // Skips the state without a value, and lets the sign-out be scheduled once even if more
        // lists follow.
        if (!sessions || leaving) return;
        leaving = true;
        // Put off to a later turn of the event loop, so the hub has taken in the list and begun
        // its look-ups before the account goes away.
        QTimer::singleShot(0, [&] { holder.accountId.add(std::nullopt); });
    });
    holder.deviceId.add(u"mac"_s);
    holder.accountId.add(u"a"_s);
    hub.init();
    ASSERT_TRUE(processEventsUntil([&] { return leaving && !holder.accountId.currentValue(); }));
    // Gives look-ups that were already under way the time to finish; a result that was wrongly
    // kept would show in the map below.
    testing_support::drainEvents();
    const auto& map = hub.lastSessionByAvatarDevice.currentValue();
    // The map must exist and be empty, which is not the same as a stream without a value.
    ASSERT_TRUE(map);
    EXPECT_TRUE(map->empty());
}

// --- the day timer ---------------------------------------------------------------------

TEST_F(HubReactionsTest, ANewDayRenewsTodaysSessionsAndATickRepublishesThemAtMostOncePerMinute) {
    const QDateTime lateToday(QDate(2026, 3, 10), QTime(23, 0), QTimeZone::utc());
    ASSERT_TRUE(world_.put(u"accounts/a/sessions/tonight"_s, sessionOn(u"kid"_s, u"mac"_s, u"m"_s, lateToday)));
    select();
    auto& hub = world_.hub();
    ASSERT_TRUE(processEventsUntil([&] { return todaysSessionIds() == QStringList{u"tonight"_s}; }));
    int published = 0;
    auto listening = hub.todaysSessions.subscribe([&](const auto&) { ++published; });
    // Subscribing may deliver the current value at once, so the count starts again from zero.
    published = 0;
    hub.dayTick();  // within the minute of the last result: nothing
    EXPECT_EQ(published, 0);
    // One second more than the minute during which a tick stays silent.
    world_.clock().advance(std::chrono::seconds(61));
    hub.dayTick();
    EXPECT_EQ(published, 1);  // the same sessions, told again
    // Past midnight: the new day's (none) replace yesterday's.
    world_.clock().advance(std::chrono::hours(15));
    // The new day's sessions have to be fetched, so this result is waited for, while the repeat
    // above came during the tick itself.
    hub.dayTick();
    ASSERT_TRUE(processEventsUntil([&] { return todaysSessionIds().isEmpty(); }));
}

// --- today's agenda ------------------------------------------------------------------

TEST_F(HubReactionsTest, TodaysActivitiesGiveTheCountsAndTheOutstandingList) {
    select();
    auto& hub = world_.hub();
    // The status keeps its default, which counts as outstanding; the approved copy below has the
    // same owner and counts as completed.
    Activity open;
    open.id = u"open"_s;
    open.belongSmartIds = {u"avat_kid"_s};
    Activity finished = open;
    finished.id = u"finished"_s;
    finished.status = ActivityStatusEnum::approved;
    std::vector<QString> heard;
    auto listening = hub.todaysOutstandingActivitiesStream([&](const std::vector<Activity>& activities) {
        heard.clear();
        for (const Activity& a : activities) heard.push_back(a.id.value_or(QString()));
    });
    hub.setTodaysAvatarsAgenda({open, finished});
    // Checked without running the event loop: the listener is told before setTodaysAvatarsAgenda()
    // returns. The approved activity is not in its list.
    EXPECT_EQ(heard, std::vector<QString>{u"open"_s});
    // The look-up takes the bare avatar id, while the activity names its owner as "avat_kid". Both
    // activities count here, whatever their status.
    EXPECT_EQ(hub.currentActivities(u"kid"_s).size(), 2u);
    const auto& agendas = *hub.todaysAgendas.currentValue();
    // Both avatars of the family get an agenda, also the manager, who has no activity.
    ASSERT_EQ(agendas.size(), 2u);
    const auto kid =
        std::find_if(agendas.begin(), agendas.end(), [](const auto& a) { return a.avatarId == u"avat_kid"_s; });
    ASSERT_NE(kid, agendas.end());
    EXPECT_EQ(kid->outstanding, 1);
    EXPECT_EQ(kid->completed, 1);
}

// --- the device record -----------------------------------------------------------------

TEST_F(HubReactionsTest, TheDeviceRecordStartsAndStopsTheRelaunchAgentOnlyWhenTrackingChanges) {
    select();
    ASSERT_TRUE(processEventsUntil([&] { return shell_.steps.contains(u"agent on"_s); }));
    // A child's computer tracks time unless told otherwise; a rename changes nothing.
    ValueMap renamed = fr::device(u"Mac 2"_s, u"a"_s);
    ASSERT_TRUE(world_.put(u"devices/mac"_s, renamed));
    // Once the new name shows, the hub has taken in the changed record, so the check of the steps
    // below speaks about that delivery too.
    ASSERT_TRUE(processEventsUntil([&] { return world_.hub().selectedDevice.currentValue()->name == u"Mac 2"_s; }));
    EXPECT_EQ(shell_.steps, QStringList{u"agent on"_s});
    renamed.insert(u"enableTimeTracking"_s, Value(false));
    ASSERT_TRUE(world_.put(u"devices/mac"_s, renamed));
    // The switch from on to off adds one step, which makes two in all.
    ASSERT_TRUE(processEventsUntil([&] { return shell_.steps.size() == 2; }));
    EXPECT_EQ(shell_.steps, (QStringList{u"agent on"_s, u"agent off"_s}));
}

TEST_F(HubReactionsTest, AskingForTheLogSetsTheRequestBackAtOnce) {
    ValueMap device = fr::device(u"Mac"_s, u"a"_s);
    // Set before the hub starts, so the first delivery of the device already carries the request.
    device.insert(u"uploadLog"_s, Value(true));
    ASSERT_TRUE(world_.put(u"devices/mac"_s, device));
    select();
    // Looks at the stored document, not the hub's copy, because the reset has to reach the store.
    // The outcome of the upload plays no part here.
    ASSERT_TRUE(processEventsUntil([&] {
        const auto stored = document(u"devices/mac"_s);
        return stored && stored->value(u"uploadLog") == Value(false);
    }));
}

// A parent asks this computer for its log: the log goes once the upload has it, and
// stays for the next request when the upload fails.
struct LogUploadCase {
    // The bucket name decides the outcome: "logs" is accepted and "Not a bucket!" is refused. sent
    // states whether the local log is expected to be gone afterwards.
    const char* name;
    QString bucket;
    bool sent;
};

void PrintTo(const LogUploadCase& c, std::ostream* os) { *os << c.name; }

class LogUploadTest : public HubReactionsTest, public ::testing::WithParamInterface<LogUploadCase> {
protected:
    // The log writes to this back end's store: it lets go of it before the back end
    // goes, also when a failed wait ended the test early.
    void TearDown() override {
        // The log service is a single instance that outlives this test, so its entries and its
        // pointer to the store are cleared before the base class finishes.
        LogService::instance().reset();
        LogService::instance().setStore(nullptr);
        HubReactionsTest::TearDown();
    }
};

TEST_P(LogUploadTest, TheLocalLogGoesOnlyOnceItWasSent) {
    // The bucket is set before the hub starts, since the stored request is acted on as soon as the
    // device record arrives.
    GeneratedEnvironment::set({{u"firebase"_s, ValueMap{{u"storageBucketLogs"_s, GetParam().bucket}}}});
    LogService& log = LogService::instance();
    log.setStore(&world_.backend().asyncPreferences());
    log.info(u"before the request"_s);
    // Moves the entry from memory into the store, so that storedHas() can find it before the
    // upload begins.
    ASSERT_TRUE(testing_support::run(log.flushLogBuffer()));
    // Whether the stored log holds an entry (read without taking part in an upload).
    platform::AsyncPreferences& stored = world_.backend().asyncPreferences();
    // Searches every stored text value, so it need not know the log's keys. A failed read counts
    // as not found.
    const auto storedHas = [&](const QString& message) {
        const auto all = testing_support::run(stored.getAll());
        if (!all) return false;
        for (const auto& [key, value] : *all)
            if (const QString* text = value.asText(); text && text->contains(message)) return true;
        return false;
    };
    const auto kept = [&] { return storedHas(u"before the request"_s); };
    ValueMap device = fr::device(u"Mac"_s, u"a"_s);
    device.insert(u"uploadLog"_s, Value(true));
    ASSERT_TRUE(world_.put(u"devices/mac"_s, device));
    select();
    // The upload's last step: the log cleared, or its failure logged (still in memory, or
    // already stored by the log's own flush timer).
    const auto failureLogged = [&] {
        return std::any_of(log.buffer().begin(), log.buffer().end(),
                           [](const LogLocalEntity& entry) { return entry.message.startsWith(u"Log upload failed"_s); }) ||
               storedHas(u"Log upload failed"_s);
    };
    // The two outcomes need different waits. When the log is sent, its entry disappears. When the
    // upload is refused, the entry is there from the start, so checking it at once would pass
    // before the upload had even run; the logged failure marks the end instead.
    if (GetParam().sent)
        ASSERT_TRUE(processEventsUntil([&] { return !kept(); }));
    else
        ASSERT_TRUE(processEventsUntil(failureLogged));
    EXPECT_EQ(kept(), !GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, LogUploadTest,
                         ::testing::Values(LogUploadCase{"Sent", u"logs"_s, true},
                                           LogUploadCase{"Refused", u"Not a bucket!"_s, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HubReactionsTest, ABlockedUserIsSignedOutOnceNotOnEveryDeliveryOfTheDevice) {
    // User and avatar are known before the hub starts, so the block applies on the first delivery
    // of the device.
    world_.holder().userId.add(u"u-kid"_s);
    world_.holder().avatarId.add(u"kid"_s);
    ValueMap device = fr::device(u"Mac"_s, u"a"_s);
    device.insert(u"usersBlackList"_s, Value(ValueList{Value(u"u-kid"_s)}));
    ASSERT_TRUE(world_.put(u"devices/mac"_s, device));
    select();
    ASSERT_TRUE(processEventsUntil([&] { return shell_.steps.contains(u"replace:/desktop_post_login"_s); }));
    // The record comes again (renamed) while the block stands.
    world_.holder().userId.add(u"u-kid"_s);
    // The same map is stored again with a new name, so the second delivery still carries the
    // block, and the user id was just set again for it to match.
    device.insert(u"name"_s, Value(u"Mac again"_s));
    ASSERT_TRUE(world_.put(u"devices/mac"_s, device));
    ASSERT_TRUE(processEventsUntil([&] { return world_.hub().selectedDevice.currentValue()->name == u"Mac again"_s; }));
    // Checked after the renamed record has reached the hub, so a second sign-out during that
    // delivery would be counted.
    EXPECT_EQ(shell_.steps.count(u"replace:/desktop_post_login"_s), 1);
    // No command went through the family's log: this computer acted on its own.
    auto actions = testing_support::run(world_.store().collection(u"accounts/a/actions"_s).get());
    // A failed read must not pass for an empty collection.
    ASSERT_TRUE(actions);
    EXPECT_TRUE(actions->docs().empty());
}

TEST_F(HubReactionsTest, AManagerIsNeverSignedOutByABlock) {
    world_.holder().userId.add(u"u-dad"_s);
    world_.holder().avatarId.add(u"dad"_s);
    ValueMap device = fr::device(u"Mac"_s, u"a"_s);
    device.insert(u"usersBlackList"_s, Value(ValueList{Value(u"u-dad"_s)}));
    ASSERT_TRUE(world_.put(u"devices/mac"_s, device));
    select();
    // The role is known only after the avatar has been read, so the test waits for it before the
    // devices are delivered once more.
    ASSERT_TRUE(processEventsUntil([&] { return world_.holder().isManager.currentValue() == true; }));
    // Hands the hub its own list of devices again, so the block is judged a second time, now with
    // the manager's role known.
    world_.hub().setListOfDevices(*world_.hub().liveDevices.currentValue());
    // The steps cover the whole test, so a sign-out before the role was known would fail here as
    // well.
    EXPECT_FALSE(shell_.steps.contains(u"replace:/desktop_post_login"_s));
}

// --- heartbeat and time zone -------------------------------------------------------

TEST_F(HubReactionsTest, TheHeartbeatStartsEvenWhenTheAddressCannotBeLookedUp) {
    RecordingHeartbeat heartbeat;
    UnreachableAddress address;
    world_.hub().setDesktopHeartbeat(&heartbeat);
    world_.hub().setTimeCorrectionSources(&address, nullptr);
    world_.holder().avatarId.add(u"kid"_s);
    select();
    // The "-" in fourth place is the address that could not be found; the other ids must be
    // complete.
    ASSERT_TRUE(processEventsUntil([&] { return heartbeat.configured.contains(u"mac|a|u-kid|-|kid"_s); }));
    // Loading the records may start the heartbeat more than once, so the exact number is left
    // open.
    EXPECT_GE(heartbeat.started, 1);
    // The hub holds a pointer to a local object, so it is taken back before that object goes out
    // of scope.
    world_.hub().setDesktopHeartbeat(nullptr);
}

TEST_F(HubReactionsTest, TheHeartbeatRestartsOnlyWhenItsAvatarOrUserChanges) {
    RecordingHeartbeat heartbeat;
    UnreachableAddress address;
    world_.hub().setDesktopHeartbeat(&heartbeat);
    world_.hub().setTimeCorrectionSources(&address, nullptr);
    world_.holder().avatarId.add(u"kid"_s);
    select();
    ASSERT_TRUE(processEventsUntil([&] { return heartbeat.configured.contains(u"mac|a|u-kid|-|kid"_s); }));
    // Starts made while the records loaded do not matter; later checks compare with this count.
    const int started = heartbeat.started;

    // A charged balance changes the avatar's document on every tick.
    ValueMap kid = fr::avatar(u"Kid"_s, u"u-kid"_s, UserType::CHILD);
    kid.insert(u"debitTokens"_s, Value(qint64(41)));
    ASSERT_TRUE(world_.put(u"accounts/a/avatars/kid"_s, kid));
    // Waits until the hub holds the new balance, otherwise the check below could run before the
    // change had arrived.
    ASSERT_TRUE(processEventsUntil([&] {
        const auto& avatar = world_.hub().selectedAvatar.currentValue();
        return avatar && avatar->debitTokens == 41;
    }));
    // A restart caused by the balance might still be queued; running the remaining events lets it
    // show in the count.
    testing_support::drainEvents();
    EXPECT_EQ(heartbeat.started, started);

    // Another user behind the avatar is another heartbeat.
    kid = fr::avatar(u"Kid"_s, u"u-kid2"_s, UserType::CHILD);
    ASSERT_TRUE(world_.put(u"accounts/a/avatars/kid"_s, kid));
    ASSERT_TRUE(processEventsUntil([&] { return heartbeat.configured.contains(u"mac|a|u-kid2|-|kid"_s); }));
    // Exactly one more start: the change of user restarts the heartbeat once, and the change of
    // balance added none.
    EXPECT_EQ(heartbeat.started, started + 1);
    world_.hub().setDesktopHeartbeat(nullptr);
}

// Runs the same family in a zone whose offset is not a whole number of hours.
class IndiaHubTest : public HubReactionsTest {
protected:
    IndiaHubTest() : HubReactionsTest(testing_support::FamilyHubWorld::defaultStart(), QTimeZone("Asia/Kolkata")) {}
};

TEST_F(IndiaHubTest, AFamilyZoneOfFiveAndAHalfHoursGoesOntoTheAvatarAndTheUserAsFive) {
    // India is 5 hours 30 minutes ahead of UTC; the half hour is dropped and not rounded up, so
    // 5.5 becomes 5.0.
    EXPECT_EQ(world_.hub().getTimezoneOffset(), 5.0);
    world_.holder().userId.add(u"u-kid"_s);
    world_.holder().avatarId.add(u"kid"_s);
    select();
    auto& hub = world_.hub();
    // The update works on the selected user and avatar, so both must have loaded before the tick
    // is called by hand.
    ASSERT_TRUE(
        processEventsUntil([&] { return hub.selectedUser.currentValue() && hub.selectedAvatar.currentValue(); }));
    hub.updateTimezone();  // the 900-second tick
    ASSERT_TRUE(processEventsUntil([&] {
        const auto avatar = document(u"accounts/a/avatars/kid"_s);
        const auto user = document(u"users/u-kid"_s);
        return avatar && user && avatar->value(u"timezoneOffsetHours") == Value(5.0) &&
               user->value(u"timezoneOffsetHours") == Value(5.0);
    }));
    // Without a user the update answers with a failure instead of writing.
    EXPECT_FALSE(hub.updateUserTimeZone(std::nullopt, 5.0).isSucceed);
    // The store may have the new offset before the hub's own copy does. The next call passes that
    // copy, so it must show 5.0 first.
    ASSERT_TRUE(processEventsUntil([&] { return hub.selectedUser.currentValue()->timezoneOffsetHours == 5.0; }));
    // The offset passed equals the one already on the user, which is answered with its own
    // message.
    EXPECT_EQ(hub.updateUserTimeZone(hub.selectedUser.currentValue(), 5.0).message, u"User time zone is up to date"_s);
}

}  // namespace
