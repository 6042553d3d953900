/*
 * Runs MacOsAppsBlockerService against a scripted host and the family services of the fixture, and
 * checks what it asks the host, what it ends and what it writes under devices/mac-1. A test sets
 * the host's answers and the allowed or blocked list, drives a pass or a sync with run or
 * drainEvents, then reads the host's records, the log buffer or the stored documents. The service
 * is built on the first blocker() call and starts both syncs by itself, so it matters whether a
 * device is selected before that call.
 */
#include "app/services/mac_os_apps_blocker_service.h"

#include "app/model/device.h"
#include "app/model/web_rules.h"
#include "app/services/apps_supervision_host.h"
#include "app/services/selected_dependencies_service.h"
#include "app/utils/async_lock.h"
#include "tests/app/services/family_services_fixture.h"

using namespace Qt::StringLiterals;
using family_testing::FamilyServicesTest;
using platform::Value;
using testing_support::run;

namespace {

// The host as the supervisor sees it: answers from what the test set, remembers what
// it was asked, and can hold the running-applications answer back.
class BlockerTestHost : public AppsSupervisionHost {
public:
    QCoro::Task<platform::Expected<QString>> fetchRunningApps() override {
        // Counted before the wait, so a pass that is still held at the gate already shows in the
        // count.
        ++runningAsked;
        auto passing = gate.acquire();
        // With the gate free this goes straight on; while a test holds a guard the pass stays
        // suspended here. The guard lives until the coroutine ends, which frees the gate for the
        // next request.
        AsyncLock::Guard pass = co_await std::move(passing);
        // Read only after the gate opens, so the answer is whatever the test has set by then.
        co_return running;
    }
    void terminateApp(const QString& name) override { terminated.append(name); }
    QCoro::Task<platform::Expected<QString>> fetchInstalledApps() override {
        ++installedAsked;
        co_return installed;
    }
    QCoro::Task<bool> isVantorelInstalled() override {
        ++vantorelAsked;
        co_return vantorelInstalled;
    }
    QCoro::Task<void> setWebRules(WebRules rules) override {
        webRules.push_back(std::move(rules));
        co_return;
    }
    void showMultiplatformNotification(const QString& title, const QString& body, const QString& key) override {
        // Joined into one string so that a single comparison covers title, body and key, as in
        // "Warning|Safari is blocked|apps_blocked".
        notices.append(title + u'|' + body + u'|' + key);
    }

    // An empty JSON array is a valid answer that names no application, so a test that leaves it
    // alone gets neither an error nor a termination.
    platform::Expected<QString> running = u"[]"_s;
    platform::Expected<QString> installed = u"[]"_s;
    bool vantorelInstalled = false;
    AsyncLock gate;
    int runningAsked = 0;
    int installedAsked = 0;
    int vantorelAsked = 0;
    QStringList terminated;
    QStringList notices;
    std::vector<WebRules> webRules;
};

// Hands the guard on to the caller, so the lock stays taken until the caller drops it and not just
// until this coroutine ends.
QCoro::Task<AsyncLock::Guard> blockerTestHold(AsyncLock& lock) {
    auto acquiring = lock.acquire();
    co_return co_await std::move(acquiring);
}

// The id must match the devices/mac-1 document and the id that selectDevice adds, or the selection
// would point at nothing.
Device blockerTestMac() {
    DeviceFields fields;
    fields.id = u"mac-1"_s;
    fields.name = u"Study Mac"_s;
    fields.platform = u"darwin"_s;
    return Device(fields);
}

class AppsBlockerTest : public FamilyServicesTest {
protected:
    void SetUp() override {
        FamilyServicesTest::SetUp();
        // Called only for its side effect: the hub has to start here, because its start clears the
        // selection and would otherwise undo what a test selects.
        hub();
        testing_support::drainEvents();  // the hub's start clears the selection first
    }
    void TearDown() override {
        // The service was built on the provider's services, so it goes before the base fixture's
        // own teardown.
        blocker_.reset();
        FamilyServicesTest::TearDown();
    }
    SelectedDependenciesService& hub() { return provider->selectedDependenciesService(); }
    void selectDevice() {
        write(u"devices/mac-1"_s, {{u"name"_s, u"Study Mac"_s}});
        // The hub selects it as it does the account's devices.
        hub().setListOfDevices({blockerTestMac()});
        // Added last, when the document and the list entry that the id refers to are both in
        // place.
        provider->globalDataHolder().deviceId.add(u"mac-1"_s);
    }
    // Built on first use, so a test can select an account or device and set the host's answers
    // before the service starts its syncs. Later calls return the same instance, with its lists
    // and retry state.
    MacOsAppsBlockerService& blocker() {
        if (!blocker_)
            blocker_ = std::make_unique<MacOsAppsBlockerService>(
                host, LogService::instance(), provider->applicationService(), provider->globalDataHolder(), hub(),
                provider->deviceService());
        return *blocker_;
    }
    // The log service is a shared instance, so tests look for single lines with contains and do
    // not compare the whole buffer.
    static QStringList logged() {
        QStringList lines;
        for (const auto& entry : LogService::instance().buffer()) lines.append(entry.message);
        return lines;
    }
    // Empty when the document, its desktopData map or the field is absent, which keeps "never
    // written" apart from a stored false.
    std::optional<Value> vantorelField() {
        auto device = read(u"devices/mac-1"_s);
        if (!device) return std::nullopt;
        const Value& desktop = device->value(u"desktopData"_s);
        if (!desktop.isMap()) return std::nullopt;
        const Value* installed = desktop.asMap()->find(u"vantorelInstalled"_s);
        return installed ? std::optional<Value>(*installed) : std::nullopt;
    }

    // Declared before blocker_ and therefore destroyed after it, as the service is constructed
    // with this host.
    BlockerTestHost host;

private:
    std::unique_ptr<MacOsAppsBlockerService> blocker_;
};

// One pass: the two lists, what the host reports as running, and what must follow. The order in
// terminated counts, and notice holds only the body, since the test adds the title and key.
struct SupervisionCase {
    const char* name;
    QStringList allowed;
    QStringList blocked;
    QStringList running;
    QStringList terminated;
    QString notice;  // "" when none is shown
};

class SupervisionPass : public AppsBlockerTest, public ::testing::WithParamInterface<SupervisionCase> {};

TEST_P(SupervisionPass, StopsWhatTheListsForbidWithOneNotice) {
    const SupervisionCase& c = GetParam();
    QStringList quoted;
    for (const QString& name : c.running) quoted.append(u'"' + name + u'"');
    // Builds the JSON text by hand, for example ["Finder","Kestrova","Safari"]. Nothing is
    // escaped, so names in the cases must not contain quotes or backslashes.
    host.running = QString(u"["_s + quoted.join(u',') + u"]"_s);
    blocker().restrictedApps(c.allowed, c.blocked);

    run(blocker().superviseApps());

    EXPECT_EQ(host.terminated, c.terminated);
    if (c.notice.isEmpty())
        EXPECT_TRUE(host.notices.isEmpty());
    else
        EXPECT_EQ(host.notices, QStringList{u"Warning|"_s + c.notice + u"|apps_blocked"_s});
}

// In BothListsApply Mail is allowed and stays, Safari is allowed but also blocked and goes, and
// Notes goes because a filled allowed list does not name it. SeveralInTheHostsOrder blocks Mail
// then Safari while the host reports Safari, Notes, Mail, so the result is "Safari,Mail are
// blocked": the host's order wins, and one name takes "is" where several take "are".
INSTANTIATE_TEST_SUITE_P(
    Lists, SupervisionPass,
    ::testing::Values(SupervisionCase{"AllowedListStopsTheRest",
                                      {u"Kestrova"_s, u"Finder"_s},
                                      {},
                                      {u"Finder"_s, u"Kestrova"_s, u"Safari"_s},
                                      {u"Safari"_s},
                                      u"Safari is blocked"_s},
                      SupervisionCase{"BlockedAppNotRunning", {}, {u"Safari"_s}, {u"Mail"_s}, {}, {}},
                      SupervisionCase{"SeveralInTheHostsOrder",
                                      {},
                                      {u"Mail"_s, u"Safari"_s},
                                      {u"Safari"_s, u"Notes"_s, u"Mail"_s},
                                      {u"Safari"_s, u"Mail"_s},
                                      u"Safari,Mail are blocked"_s},
                      SupervisionCase{"BothListsApply",
                                      {u"Mail"_s, u"Safari"_s},
                                      {u"Safari"_s},
                                      {u"Mail"_s, u"Safari"_s, u"Notes"_s},
                                      {u"Safari"_s, u"Notes"_s},
                                      u"Safari,Notes are blocked"_s},
                      SupervisionCase{"NamesCompareExactly", {}, {u"safari"_s}, {u"Safari"_s}, {}, {}},
                      // An allowed list that forgets the program and the desktop session must not end
                      // them: only the child's own application goes.
                      SupervisionCase{
                          "NeverTheProgramOrTheSession",
                          {u"Safari"_s},
                          {},
                          {u"Kestrova"_s, u"Finder"_s, u"gnome-shell"_s, u"Xorg"_s, u"Safari"_s, u"Notes"_s},
                          {u"Notes"_s},
                          u"Notes is blocked"_s},
                      SupervisionCase{"NotEvenWhenBlockedByName",
                                      {},
                                      {u"Kestrova"_s, u"kestrova"_s, u"Finder"_s, u"plasmashell"_s},
                                      {u"Kestrova"_s, u"kestrova"_s, u"Finder"_s, u"plasmashell"_s},
                                      {},
                                      {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppsBlockerTest, WithBothListsEmptyTheHostIsNotAsked) {
    host.running = u"[\"Safari\"]"_s;
    // Without arguments both lists become empty, and a pass with nothing to enforce ends before it
    // reaches the host.
    blocker().restrictedApps();
    run(blocker().superviseApps());
    EXPECT_EQ(host.runningAsked, 0);
    EXPECT_TRUE(host.notices.isEmpty());
}

TEST_F(AppsBlockerTest, GivingOneListEmptiesTheOtherAndSaysWhatIsInForce) {
    blocker().restrictedApps({u"Finder"_s});
    // Replaces the earlier call entirely: Finder does not stay allowed beside the new blocked
    // list.
    blocker().restrictedApps({}, {u"Safari"_s, u"Mail"_s});
    EXPECT_TRUE(blocker().allowedApps().isEmpty());
    EXPECT_EQ(blocker().blockedApps(), (QStringList{u"Safari"_s, u"Mail"_s}));
    blocker().restrictedApps();

    const QStringList lines = logged();
    // One line for each of the three calls. The blocked line gives the count and the names, the
    // allowed line is checked for its count.
    EXPECT_TRUE(lines.contains(u"ALLOW APPS. Allow: 1"_s));
    EXPECT_TRUE(lines.contains(u"BLOCK APPS. Block: 2 [Safari, Mail]"_s));
    EXPECT_TRUE(lines.contains(u"ALL APPS ALLOWED"_s));
}

TEST_F(AppsBlockerTest, AFailedOrUnreadableAnswerEndsOnlyThatPass) {
    blocker().restrictedApps({}, {u"Safari"_s});
    // An error, text that is not JSON, and JSON that is an object instead of an array. None may
    // end an application, although the object has Safari as a key.
    for (platform::Expected<QString> answer :
         {platform::Expected<QString>(platform::Error{u"UNAVAILABLE"_s, u"no host"_s}),
          platform::Expected<QString>(u"not json"_s), platform::Expected<QString>(u"{\"Safari\": 1}"_s)}) {
        host.running = answer;
        run(blocker().superviseApps());
    }
    EXPECT_TRUE(host.terminated.isEmpty());
    EXPECT_TRUE(host.notices.isEmpty());

    // Elements that are not strings are passed over one by one, so 7 and null do not keep Safari
    // from being stopped. It also shows that the failed passes left the service working.
    host.running = u"[\"Safari\", 7, null]"_s;
    run(blocker().superviseApps());
    EXPECT_EQ(host.terminated, QStringList{u"Safari"_s});
}

TEST_F(AppsBlockerTest, APassWaitingForTheHostMakesTheNextOneSkip) {
    host.running = u"[\"Safari\"]"_s;
    blocker().restrictedApps({}, {u"Safari"_s});
    // Kept in an optional so that reset can open the gate at a chosen moment.
    auto held = std::make_optional(run(blockerTestHold(host.gate)));

    // A QCoro task starts running when it is called, so this pass has asked the host and is
    // waiting at the gate before the next line runs.
    auto first = blocker().superviseApps();
    run(blocker().superviseApps());  // the next tick while the first still waits
    // Has to come before waiting for the first pass, which could not finish while the gate is
    // held.
    held.reset();
    run(std::move(first));

    // The count of 1 shows that the second pass returned without asking; had it queued up instead,
    // it would have waited for the gate as well.
    EXPECT_EQ(host.runningAsked, 1);
    EXPECT_EQ(host.terminated, QStringList{u"Safari"_s});
    run(blocker().superviseApps());  // the one after runs again
    EXPECT_EQ(host.runningAsked, 2);
}

TEST_F(AppsBlockerTest, StartingSupervisionRunsAPassAtOnceAndKeepsOneTimer) {
    host.running = u"[\"Safari\"]"_s;
    blocker().restrictedApps({}, {u"Safari"_s});
    EXPECT_FALSE(blocker().isSupervising());
    blocker().startAppsBlocker();
    blocker().startAppsBlocker();
    testing_support::drainEvents();
    // Each start runs a pass without waiting for a tick, so two starts ask twice.
    EXPECT_EQ(host.runningAsked, 2);
    EXPECT_TRUE(blocker().isSupervising());
}

TEST_F(AppsBlockerTest, WebRulesGoToTheHost) {
    WebRules rules(WebManageMode::RESTRICT_SOME_WEBSITES, {u"games.example"_s}, {}, {}, {});
    blocker().setWebRules(rules);
    // setWebRules is not awaited here, so pending events are worked off before the host's record
    // is read.
    testing_support::drainEvents();
    ASSERT_EQ(host.webRules.size(), 1u);
    EXPECT_EQ(host.webRules.front(), rules);
}

TEST_F(AppsBlockerTest, WithoutADeviceBothSyncsWarnAndRetry) {
    // Construction alone starts both syncs. With no device selected they log, arm a retry and
    // leave the host alone.
    blocker();
    testing_support::drainEvents();
    EXPECT_EQ(host.installedAsked, 0);
    EXPECT_EQ(host.vantorelAsked, 0);
    EXPECT_TRUE(blocker().installedAppsRetryPending());
    EXPECT_TRUE(blocker().vantorelStateRetryPending());
    const QStringList lines = logged();
    EXPECT_TRUE(lines.contains(u"The method syncInstalledApps skipped, retry in 20 seconds. Device is null"_s));
    EXPECT_TRUE(lines.contains(u"The method syncVantorelState skipped, retry in 20 seconds. Device is null"_s));

    // The retry restarts the sync, which now finds the device.
    selectDevice();
    // Started by hand in place of waiting out the 20 seconds.
    blocker().startSyncInstalledApps();
    blocker().startSyncVantorelState();
    testing_support::drainEvents();
    EXPECT_EQ(host.installedAsked, 1);
    EXPECT_EQ(host.vantorelAsked, 1);
    EXPECT_FALSE(blocker().installedAppsRetryPending());
    EXPECT_FALSE(blocker().vantorelStateRetryPending());
}

TEST_F(AppsBlockerTest, InstalledApplicationsAreUploadedForTheDevice) {
    selectAccount(u"acc-1"_s);
    testing_support::drainEvents();
    selectDevice();
    host.installed =
        uR"([{"id": "safari", "macInstalled": {"path": "/Applications/Safari.app", "displayName": "Safari"}},
                          {"id": "notes", "macInstalled": {"path": "/Applications/Notes.app", "displayName": "Notes"}}])"_s;
    run(blocker().syncInstalledApps());
    // The upload may land after the sync itself has returned, so the test waits for the second
    // application's document before it reads the first.
    EXPECT_TRUE(
        testing_support::processEventsUntil([&] { return read(u"devices/mac-1/applications/notes"_s).has_value(); }));
    auto safari = read(u"devices/mac-1/applications/safari"_s);
    ASSERT_TRUE(safari);
    EXPECT_EQ(safari->value(u"accountIds"_s), Value(platform::ValueList{u"acc-1"_s}));
}

// The readable Safari entry comes first in the array and still must not be stored, so one bad
// element holds back those before it too.
TEST_F(AppsBlockerTest, OneUnreadableInstalledApplicationStopsTheRound) {
    selectDevice();
    host.installed =
        uR"([{"id": "safari", "macInstalled": {"path": "/Applications/Safari.app", "displayName": "Safari"}},
                          "Notes"])"_s;
    run(blocker().syncInstalledApps());
    testing_support::drainEvents();
    EXPECT_FALSE(read(u"devices/mac-1/applications/safari"_s));
}

TEST_F(AppsBlockerTest, TheExtensionStateIsWrittenFirstAndThenOnlyWhenItChanges) {
    selectDevice();
    blocker();
    run(blocker().syncVantorelState());
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return vantorelField().has_value(); }));
    EXPECT_EQ(*vantorelField(), Value(false));  // the first sync writes even false

    // Unchanged over many ticks: no further write (the marker written here stays).
    write(u"devices/mac-1"_s,
          {{u"name"_s, u"Study Mac"_s}, {u"desktopData"_s, platform::ValueMap{{u"vantorelInstalled"_s, u"marker"_s}}}});
    for (int tick = 0; tick < 5; ++tick) run(blocker().syncVantorelState());
    testing_support::drainEvents();
    EXPECT_EQ(*vantorelField(), Value(u"marker"_s));

    host.vantorelInstalled = true;
    run(blocker().syncVantorelState());
    EXPECT_TRUE(testing_support::processEventsUntil([&] { return vantorelField() == Value(true); }));
}

}  // namespace
