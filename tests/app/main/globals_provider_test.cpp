/*
 * Exercises the service container: finding it from a widget, making services on demand, reporting
 * a failed making, and keeping selection and process state for as long as they should last.
 * Services are made when first asked for, each pulling in the ones it needs, and the container
 * records the rows made and the lookups between them. The ordering test compares both records with
 * a table of accessors. The later tests follow a selection through the holder into the
 * preferences, and check what happens to process-wide state once a container is gone.
 */
#include "app/main/globals_provider.h"
#include "app/services/action_service.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/firebase_analytics_service.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/localisation_service_new.h"
#include "app/services/log_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/snack_bar_service.h"
#include "app/services/time_service.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/process_state.h"
#include "platform/channel/channel_hub.h"
#include "tests/support/app_test.h"
#include "tests/support/test_support.h"

#include <QLabel>

#include <algorithm>
#include <functional>
#include <map>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::run;

namespace {

class GlobalsProviderTest : public testing_support::AppTest {
protected:
    void SetUp() override {
        // Runs first, so the base fixture is ready before the localisation service is built over
        // its preferences and data path.
        AppTest::SetUp();
        localisation_ = std::make_unique<LocalisationServiceNew>(prefs(), dataPath(u"cache"_s));
    }
    // Looks the instance up on each call instead of keeping a reference, because one test switches
    // the process state midway.
    static AppSharedPreferences& prefs() { return AppSharedPreferences::instance(); }

    // Owned by the fixture and lent to the containers by reference. Fixture members go after the
    // test body has ended, so this outlives the containers made there.
    std::unique_ptr<LocalisationServiceNew> localisation_;
};

TEST_F(GlobalsProviderTest, LookupsFromAnyWidgetBelowAnswerTheSameObject) {
    auto* screen = new QLabel(u"screen"_s);
    GlobalsProvider provider(*localisation_, LogService::instance(), clients(), screen);
    // A child of the screen, so the lookup from here has to climb past the screen to reach the
    // container.
    auto* nested = new QLabel(screen);

    GlobalDataHolder& first = GlobalsProvider::of(screen).globalDataHolder();
    EXPECT_EQ(&first, &GlobalsProvider::of(nested).globalDataHolder());
    EXPECT_EQ(&provider.firestoreProvider().instance(), clients().documents);
    EXPECT_EQ(&provider.logService(), &LogService::instance());
    // The container hands back the very object it was given and makes no service of its own for
    // this row.
    EXPECT_EQ(&provider.localisationServiceNew(), localisation_.get());
    EXPECT_EQ(provider.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(provider.locale().language(), QLocale::English);
    EXPECT_NE(provider.findChild<QWidget*>(u"appToastOverlayKey"_s), nullptr);

    // With no parent there is no container to climb to, and the lookup throws instead of returning
    // something empty.
    QLabel orphan;
    EXPECT_THROW(GlobalsProvider::of(&orphan), std::logic_error);
}

TEST_F(GlobalsProviderTest, MakingAServiceMakesWhatItNeedsFirst) {
    GlobalsProvider provider(*localisation_, LogService::instance(), clients());
    // The holder needs the time service and the preferences; both come first.
    GlobalDataHolder& holder = provider.globalDataHolder();
    // A second request returns the object made by the first, so references to a service can be
    // kept while the container lives.
    EXPECT_EQ(&holder, &provider.globalDataHolder());
    EXPECT_NO_THROW(provider.timeService());
}

// Every accessor by its row, to make each row in a fresh container.
std::map<std::size_t, std::function<void(GlobalsProvider&)>> everyContainerRow() {
    // Keys are the container's own row numbers, since they are compared with the rows it reports.
    // They have gaps at 31, 59 and 60, giving 66 entries with a highest key of 69, so go by key
    // and not by position. The map keeps them sorted, which the reverse walk below relies on.
    return {
        {1, [](GlobalsProvider& c) { c.appSharedPreferences(); }},
        {2, [](GlobalsProvider& c) { c.appLinkService(); }},
        {3, [](GlobalsProvider& c) { c.mobileNotificationsService(); }},
        {4, [](GlobalsProvider& c) { c.localisationServiceNew(); }},
        {5, [](GlobalsProvider& c) { c.firestoreProvider(); }},
        {6, [](GlobalsProvider& c) { c.onlineStatusService(); }},
        {7, [](GlobalsProvider& c) { c.firebaseAuthProvider(); }},
        {8, [](GlobalsProvider& c) { c.firebaseStorageProvider(); }},
        {9, [](GlobalsProvider& c) { c.desktopService(); }},
        {10, [](GlobalsProvider& c) { c.logService(); }},
        {11, [](GlobalsProvider& c) { c.timeService(); }},
        {12, [](GlobalsProvider& c) { c.localNotificationService(); }},
        {13, [](GlobalsProvider& c) { c.appLifecycleStateService(); }},
        {14, [](GlobalsProvider& c) { c.screenLockService(); }},
        {15, [](GlobalsProvider& c) { c.timeBarService(); }},
        {16, [](GlobalsProvider& c) { c.uuidService(); }},
        {17, [](GlobalsProvider& c) { c.deviceIdService(); }},
        {18, [](GlobalsProvider& c) { c.globalDataHolder(); }},
        {19, [](GlobalsProvider& c) { c.translateService(); }},
        {20, [](GlobalsProvider& c) { c.guideDataHolder(); }},
        {21, [](GlobalsProvider& c) { c.navigationService(); }},
        {22, [](GlobalsProvider& c) { c.htmlUtils(); }},
        {23, [](GlobalsProvider& c) { c.deviceService(); }},
        {24, [](GlobalsProvider& c) { c.accountService(); }},
        {25, [](GlobalsProvider& c) { c.learningCardsService(); }},
        {26, [](GlobalsProvider& c) { c.userService(); }},
        {27, [](GlobalsProvider& c) { c.avatarService(); }},
        {28, [](GlobalsProvider& c) { c.profileService(); }},
        {29, [](GlobalsProvider& c) { c.sessionService(); }},
        {30, [](GlobalsProvider& c) { c.webHistoryService(); }},
        {32, [](GlobalsProvider& c) { c.heartbeatMetricsService(); }},
        {33, [](GlobalsProvider& c) { c.avatarLocationService(); }},
        {34, [](GlobalsProvider& c) { c.googleMapTileService(); }},
        {35, [](GlobalsProvider& c) { c.googleGeocodingService(); }},
        {36, [](GlobalsProvider& c) { c.reportIssueService(); }},
        {37, [](GlobalsProvider& c) { c.surveyService(); }},
        {38, [](GlobalsProvider& c) { c.calendarService(); }},
        {39, [](GlobalsProvider& c) { c.modeRuleService(); }},
        {40, [](GlobalsProvider& c) { c.actionService(); }},
        {41, [](GlobalsProvider& c) { c.heartbeatDesktopService(); }},
        {42, [](GlobalsProvider& c) { c.activityService(); }},
        {43, [](GlobalsProvider& c) { c.appCategoryService(); }},
        {44, [](GlobalsProvider& c) { c.transactionService(); }},
        {45, [](GlobalsProvider& c) { c.bonusService(); }},
        {46, [](GlobalsProvider& c) { c.rewardService(); }},
        {47, [](GlobalsProvider& c) { c.goalService(); }},
        {48, [](GlobalsProvider& c) { c.unlockedGoalService(); }},
        {49, [](GlobalsProvider& c) { c.activityTemplateService(); }},
        {50, [](GlobalsProvider& c) { c.selectedDependenciesService(); }},
        {51, [](GlobalsProvider& c) { c.avatarBreadcrumbService(); }},
        {52, [](GlobalsProvider& c) { c.mobileAppRatingService(); }},
        {53, [](GlobalsProvider& c) { c.firebaseAnalyticsService(); }},
        {54, [](GlobalsProvider& c) { c.notificationService(); }},
        {55, [](GlobalsProvider& c) { c.authService(); }},
        {56, [](GlobalsProvider& c) { c.groupService(); }},
        {57, [](GlobalsProvider& c) { c.dailySummaryService(); }},
        {58, [](GlobalsProvider& c) { c.applicationService(); }},
        {61, [](GlobalsProvider& c) { c.unlockPinCodeService(); }},
        {62, [](GlobalsProvider& c) { c.quitShortcutService(); }},
        {63, [](GlobalsProvider& c) { c.snackBarService(); }},
        {64, [](GlobalsProvider& c) { c.imageUploadUtils(); }},
        {65, [](GlobalsProvider& c) { c.imageGalleryService(); }},
        {66, [](GlobalsProvider& c) { c.macOsAppsBlockerService(); }},
        {67, [](GlobalsProvider& c) { c.trackingService(); }},
        {68, [](GlobalsProvider& c) { c.quizService(); }},
        {69, [](GlobalsProvider& c) { c.pairingCodeService(); }},
    };
}

TEST_F(GlobalsProviderTest, EveryRowIsMadeAfterEveryRowItLooksUp) {
    // From the last row to the first, so each making has to make what it needs.
    platform::ChannelHub hub;
    const auto rows = everyContainerRow();
    std::vector<std::size_t> expected;
    {
        // The block ends the container's life before the last check, and the hub declared outside
        // it outlives the container that uses it.
        GlobalsProvider provider(*localisation_, LogService::instance(), clients());
        provider.useHostChannels(hub);
        // Going from 69 down to 1 means a needed row has usually not been asked for yet. Row 63
        // can only come before row 67 if making a higher row brought it in, because the loop
        // itself asks for 67 first.
        for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
            // Puts the row's name into a failure message, as the accessor call alone would not
            // tell which row threw.
            SCOPED_TRACE(GlobalsProvider::rowName(row->first).toStdString());
            EXPECT_NO_THROW(row->second(provider));
        }
        std::vector<std::size_t> made = provider.madeRows();
        // A row that was never made gets the size of the list as its position, which the first
        // check below recognises as missing.
        const auto position = [&made](std::size_t row) {
            return std::find(made.begin(), made.end(), row) - made.begin();
        };
        for (const auto& [row, make] : rows) EXPECT_LT(position(row), std::ssize(made)) << "row " << row << " not made";
        // With each listed row already found, equal sizes also rule out a row made twice and a row
        // made that the table lacks.
        EXPECT_EQ(made.size(), rows.size());
        // Without this an empty record would let the loop below pass with nothing checked.
        ASSERT_FALSE(provider.lookupsWhileMaking().empty());
        for (const auto& [making, lookedUp] : provider.lookupsWhileMaking()) {
            // Lookups may only go to a smaller row number. That keeps the dependencies free of
            // cycles, so a new service needs a number above those of the services it looks up.
            EXPECT_LT(lookedUp, making) << "row " << making << " looked up row " << lookedUp;
            // The number alone proves nothing about time, so the order of making is checked as
            // well: what was looked up has to stand earlier in the list.
            EXPECT_LT(position(lookedUp), position(making)) << "row " << making << " made before row " << lookedUp;
        }
        // The tracking engine makes the snack bar holder first, and the analytics row is
        // the process-wide analytics service.
        EXPECT_LT(position(63), position(67));
        EXPECT_EQ(FirebaseAnalyticsService::instance(), &provider.firebaseAnalyticsService());
        EXPECT_EQ(provider.snackBarService().messenger(), nullptr);
    }
    // The process-wide pointer is cleared along with the container, so it does not dangle once the
    // service is gone.
    EXPECT_EQ(FirebaseAnalyticsService::instance(), nullptr);
}

TEST_F(GlobalsProviderTest, AServiceThatCannotBeMadeIsNamedAndLeavesNoHalfMadeRow) {
    // A copy, so taking the document store away leaves the fixture's own clients as they were.
    platform::BackendClients noDocuments = clients();
    noDocuments.documents = nullptr;
    GlobalsProvider provider(*localisation_, LogService::instance(), noDocuments);
    // The second attempt has to fail with the same message, which shows that the first left
    // nothing behind that would be mistaken for a finished service.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            provider.trackingService();
            // Reached only if nothing was thrown, which would otherwise pass unnoticed.
            ADD_FAILURE() << "made without a document store";
        } catch (const std::runtime_error& failure) {
            // The row that failed first, not each row on the way to it.
            EXPECT_STREQ(failure.what(),
                         "Cannot make the service FirestoreProvider (row 5): the back end gave no document store");
        }
    }
    const std::vector<std::size_t>& made = provider.madeRows();
    // Neither the row that failed nor the row asked for may be listed: 5 could not be made, and 67
    // was given up because of it.
    EXPECT_EQ(std::count(made.begin(), made.end(), std::size_t(5)), 0);
    EXPECT_EQ(std::count(made.begin(), made.end(), std::size_t(67)), 0);
    // The container stays usable after a failure for services that do not need the document store.
    EXPECT_NO_THROW(provider.timeService());
}

TEST_F(GlobalsProviderTest, SelectionSurvivesARestartAndSignOutClearsIt) {
    GlobalsProvider provider(*localisation_, LogService::instance(), clients());
    GlobalDataHolder& holder = provider.globalDataHolder();
    // Nothing is stored yet, so a new holder starts without a selection.
    EXPECT_FALSE(holder.accountId.currentValue());
    holder.accountId.add(u"acc-1"_s);
    holder.deviceId.add(u"dev-1"_s);
    // Set so that the end of the test can show that clearing the ids leaves a pending page request
    // alone.
    holder.pageRequest.add(GlobalDataHolder::PageRequest(u"/goals"_s, platform::Value(1)));
    // Adding to the stream has already written the preference by the time the call returns, with
    // no save step in between.
    EXPECT_EQ(prefs().getAccountId(), u"acc-1"_s);

    // A second holder over the same preferences stands for the next start of the program. It takes
    // nothing from the first, so its ids can only come from what was stored.
    GlobalDataHolder restarted(provider.timeService(), prefs());
    EXPECT_EQ(restarted.accountId.currentValue(), u"acc-1"_s);
    EXPECT_EQ(restarted.deviceId.currentValue(), u"dev-1"_s);

    holder.isSuperAdmin.add(true);
    // Clears the ids in memory and in the preferences. If the stored ones stayed, the next start
    // would bring back the selection of the user who signed out.
    holder.clearIdsCache();
    EXPECT_FALSE(holder.accountId.currentValue());
    EXPECT_FALSE(prefs().getAccountId());
    EXPECT_FALSE(prefs().getDeviceId());
    // The role flags end at false: the one set to true above is reset, and the one never set here
    // reads false too.
    EXPECT_EQ(holder.isSuperAdmin.currentValue(), false);
    EXPECT_EQ(holder.isManager.currentValue(), false);
    ASSERT_TRUE(holder.pageRequest.currentValue());
    EXPECT_EQ(holder.pageRequest.currentValue()->first, u"/goals"_s);
}

TEST_F(GlobalsProviderTest, TheProgramsContainerKeepsItsProcessStateCurrentUntilItGoes) {
    // Kept to compare with at the end, when this state has to be current again.
    ProcessState& outer = ProcessState::current();
    auto owned = std::make_unique<ScopedProcessState>();
    // Taken before the move below, after which the owning pointer is empty.
    ProcessState& inner = owned->state();
    // Set after the new state was made, so the zone belongs to that state and disappears with it.
    // Set earlier, it would still be in force at the end and the UTC check would fail.
    AppTimeZone::set(QTimeZone(QByteArrayLiteral("Europe/Berlin")));
    prefs().configure(clients().preferences);
    // Opened before the container is built, which is why the preferences it hands out are already
    // initialised.
    ASSERT_TRUE(prefs().open());
    {
        // Takes over the process state, so the state lives exactly as long as the container.
        GlobalsProvider provider(std::move(owned), clients(), dataPath(u"program-texts"_s), new QLabel(u"root"_s));
        EXPECT_EQ(&ProcessState::current(), &inner);
        EXPECT_EQ(&provider.appSharedPreferences(), &AppSharedPreferences::instance());
        EXPECT_EQ(&provider.logService(), &LogService::instance());
        EXPECT_FALSE(AppTimeZone::isUtc());
        // Services made over the owned state see it.
        EXPECT_TRUE(provider.appSharedPreferences().isInitialized());
        EXPECT_NO_THROW(provider.globalDataHolder());
    }
    // Destroying the container restores the earlier state, and with it the UTC zone that was in
    // force before.
    EXPECT_EQ(&ProcessState::current(), &outer);
    EXPECT_TRUE(AppTimeZone::isUtc());
    // This form of the constructor refuses a missing state outright and does not fall back on the
    // current one.
    EXPECT_THROW(GlobalsProvider(nullptr, clients(), dataPath(u"x"_s)), std::logic_error);
}

TEST_F(GlobalsProviderTest, TheStateHubFollowsTheSelectionOnceTheContainerIsBuilt) {
    GlobalsProvider provider(*localisation_, LogService::instance(), clients());
    // The hub comes after the action log it reads, and starts following the holder
    // after the container has finished.
    SelectedDependenciesService& hub = provider.selectedDependenciesService();
    EXPECT_EQ(&hub, &provider.selectedDependenciesService());
    EXPECT_NO_THROW(provider.actionService());
    auto& accountId = provider.globalDataHolder().accountId;
    // Counted before any events have run, when the hub exists but does not listen yet. Other
    // listeners may already be included, so the check is on the difference.
    const auto before = accountId.listenerCount();
    testing_support::drainEvents();
    // Exactly one more, although the hub was asked for twice: a count of 2 before would have to be
    // 3 now.
    EXPECT_EQ(accountId.listenerCount(), before + 1);
}

}  // namespace
