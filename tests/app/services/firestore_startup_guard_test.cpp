/*
 * Checks the guard that counts starts not yet proved healthy. run() adds one to the stored count,
 * or, once two or more are stored, clears the cache and leaves the count at 1. Marking the start
 * healthy, directly or by hiding the application, sets the count to 0 and ends the watch. A fake
 * clearing step and a report list let the tests see each effect.
 */
#include "app/services/firestore_startup_guard.h"
#include "tests/app/services/family_services_fixture.h"

using namespace Qt::StringLiterals;
using family_testing::FamilyServicesTest;
using platform::Expected;
using testing_support::run;

namespace {

class FirestoreStartupGuardTest : public FamilyServicesTest {
protected:
    std::unique_ptr<FirestoreStartupGuard> guard(bool clearFails = false) {
        return std::make_unique<FirestoreStartupGuard>(
            prefs(),
            [this, clearFails]() -> QCoro::Task<Expected<void>> {
                // Counted before the outcome is chosen, so a failed clear also shows as an
                // attempt.
                ++clears;
                if (clearFails) co_return platform::Error{u"failed-precondition"_s, u"a listener is active"_s};
                co_return Expected<void>();
            },
            LogService::instance(), [this](const QString& text) { reports.append(text); });
    }
    void startWith(qint64 count) { ASSERT_TRUE(run(prefs().setStartupFailedCount(count))); }

    int clears = 0;
    QStringList reports;
};

// countBefore is what earlier starts left behind; countAfter already includes the start under
// test.
struct StartCase {
    qint64 countBefore;
    bool clears;
    qint64 countAfter;
};

class StartCounts : public FirestoreStartupGuardTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartCounts, TwoFailedStartsClearTheCacheOnTheThird) {
    startWith(GetParam().countBefore);
    auto watching = guard();
    run(watching->run());
    EXPECT_EQ(clears, GetParam().clears ? 1 : 0);
    EXPECT_EQ(prefs().getStartupFailedCount(), GetParam().countAfter);
    EXPECT_TRUE(watching->isWatching());
}

// A stored 1 becomes 2 without a clear. A stored 2 clears and ends at 1, because the current start
// is itself unproved. The 7 shows that the rule is "two or more", not "exactly two".
INSTANTIATE_TEST_SUITE_P(Counts, StartCounts,
                         ::testing::Values(StartCase{0, false, 1}, StartCase{1, false, 2}, StartCase{2, true, 1},
                                           StartCase{7, true, 1}));

TEST_F(FirestoreStartupGuardTest, ASurvivingStartResetsTheCountOnce) {
    auto watching = guard();
    run(watching->run());
    watching->markHealthy();  // what the 30 s timer does
    EXPECT_EQ(prefs().getStartupFailedCount(), 0);
    EXPECT_FALSE(watching->isWatching());

    // A hide after the start was marked healthy changes nothing.
    startWith(5);
    // The count was set to 5 by hand, so a second reset would show as 0.
    watching->onApplicationStateChanged(Qt::ApplicationHidden);
    EXPECT_EQ(prefs().getStartupFailedCount(), 5);
}

TEST_F(FirestoreStartupGuardTest, HidingTheApplicationMarksTheStartHealthy) {
    startWith(2);
    auto watching = guard();
    run(watching->run());
    watching->onApplicationStateChanged(Qt::ApplicationActive);
    // The stored 2 led to a clear and a count of 1, and becoming active leaves that alone.
    EXPECT_EQ(prefs().getStartupFailedCount(), 1);
    watching->onApplicationStateChanged(Qt::ApplicationHidden);
    EXPECT_EQ(prefs().getStartupFailedCount(), 0);
    EXPECT_FALSE(watching->isWatching());
}

TEST_F(FirestoreStartupGuardTest, AFailedClearIsLoggedAndReportedAndTheStartGoesOn) {
    startWith(2);
    auto watching = guard(true);
    run(watching->run());
    EXPECT_EQ(clears, 1);
    // The count drops to 1 even though the clear failed, so the next start would only raise it to
    // 2 and not try again at once.
    EXPECT_EQ(prefs().getStartupFailedCount(), 1);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0], u"a listener is active"_s);
    ASSERT_FALSE(loggedErrors().empty());
    // The first error is the guard's own because SetUp emptied the log.
    EXPECT_EQ(loggedErrors().front().message, u"Firestore startup guard: clearPersistence failed a listener is active"_s);
}

}  // namespace
