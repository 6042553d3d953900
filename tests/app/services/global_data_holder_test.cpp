#include "app/services/global_data_holder.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "app/services/session_stopper.h"
#include "app/services/sign_out_shell.h"
#include "app/utils/loc_key.h"
#include "app/utils/secure_platform.h"
#include "tests/app/services/family_hub_fixture.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::processEventsUntil;
using testing_support::run;

namespace {

// Records the shell's steps; the confirmation answers as told.
struct RecordingShell : SignOutShell {
    QCoro::Task<bool> confirmSignOut() override {
        steps.append(u"confirm"_s);
        co_return confirmAnswer;
    }
    // The text is joined to the step name, so a test can compare it in place or pick out the
    // progress steps with a filter on "progress:".
    QCoro::Task<void> showProgress(QString text) override {
        steps.append(u"progress:"_s + text);
        co_return;
    }
    void stopRelaunchAgent() override { steps.append(u"relaunchAgent"_s); }
    void clearGuide() override { steps.append(u"guide"_s); }
    void resetSupportChat() override { steps.append(u"chat"_s); }
    void unlockScreens() override { steps.append(u"unlock"_s); }
    void popToFirstRoute() override { steps.append(u"pop"_s); }
    void navigateToSplash() override { steps.append(u"splash"_s); }
    void replaceTo(const QString& route) override { steps.append(u"replace:"_s + route); }

    bool confirmAnswer = false;
    QStringList steps;
};

// Stops "the session" only when the test opens the gate, so a sign-out can be held
// in the middle of its run.
struct GatedStopper : SessionStopper {
    // The reason is noted before the wait and the count rises after it, so reasons lists stops
    // that have begun and stopped counts those that got through. The guard lives until the
    // coroutine ends, which frees the gate for the next stop.
    QCoro::Task<void> stopSession(std::optional<QString> reason) override {
        reasons.append(reason.value_or(u"(none)"_s));
        auto passing = gate.acquire();
        AsyncLock::Guard pass = co_await std::move(passing);
        ++stopped;
    }
    AsyncLock gate;
    QStringList reasons;
    int stopped = 0;
};

// Wraps the acquisition in a task so that a plain test body can drive it with run and keep the
// guard. The lock is taken by reference and must outlive the task.
QCoro::Task<AsyncLock::Guard> take(AsyncLock& lock) {
    auto acquiring = lock.acquire();
    co_return co_await std::move(acquiring);
}

class SignOutTest : public ::testing::Test {
protected:
    // The values describe a manager with a child, a device and an open page. A failed world check
    // is fatal, so the lines after it and the test body are skipped.
    void SetUp() override {
        SecurePlatform::setEdition(u"desktop"_s);
        ASSERT_TRUE(world_.ok());
        holder().setSignOutShell(&shell_);
        holder().setSessionStopper(&stopper_);
        holder().accountId.add(u"a"_s);
        holder().userId.add(u"u1"_s);
        holder().avatarId.add(u"kid"_s);
        holder().profileId.add(u"school"_s);
        holder().deviceId.add(u"mac"_s);
        holder().isManager.add(true);
        holder().isSuperAdmin.add(true);
        holder().pageRequest.add(GlobalDataHolder::PageRequest(u"/goals"_s, platform::Value(1)));
        holder().routePath.add(u"/goals"_s);
    }
    void TearDown() override {
        holder().setSignOutShell(nullptr);
        holder().setSessionStopper(nullptr);
    }
    GlobalDataHolder& holder() { return world_.holder(); }

    testing_support::FamilyHubWorld world_{false};
    RecordingShell shell_;
    GatedStopper stopper_;
};

TEST_F(SignOutTest, ClearsTheSelectionItsStoredKeysAndThePageRequest) {
    // Someone is signed in, with the identity and records the sign-in gave.
    auto& auth = world_.backend().auth();
    ASSERT_TRUE(run(world_.backend().authStore().createUser(u"ann@family.test"_s, u"Family-pass-1"_s)));
    ASSERT_TRUE(run(auth.signInWithEmailAndPassword(u"ann@family.test"_s, u"Family-pass-1"_s)));
    holder().authUid.add(auth.currentUser()->uid);
    holder().loggedUser.add(User(QString(), NotificationSettings{}, NotificationSettings{},
                                 SessionNotificationsSettings{}));
    holder().suspendedAccountId.add(u"a"_s);

    // Nobody holds the gate here, so the session stop passes it without help from the test.
    run(holder().signOut(GlobalDataHolder::SignOutOptions{.reason = u"Bye"_s}));

    EXPECT_FALSE(auth.currentUser());
    EXPECT_FALSE(holder().authUid.currentValue());
    EXPECT_FALSE(holder().loggedUser.currentValue());
    EXPECT_FALSE(holder().suspendedAccountId.currentValue());

    EXPECT_FALSE(holder().accountId.currentValue());
    EXPECT_FALSE(holder().userId.currentValue());
    EXPECT_FALSE(holder().avatarId.currentValue());
    EXPECT_FALSE(holder().deviceId.currentValue());
    // The role flags are expected to hold false, while the ids above are expected to hold no
    // value.
    EXPECT_EQ(holder().isManager.currentValue(), false);
    EXPECT_EQ(holder().isSuperAdmin.currentValue(), false);
    EXPECT_FALSE(holder().pageRequest.currentValue());
    // The route path outlives the sign-out, although the page request made for the same route is
    // cleared.
    EXPECT_EQ(holder().routePath.currentValue(), u"/goals"_s);
    // Queued events run before the preferences are read, so that work still waiting on the event
    // loop is counted.
    testing_support::drainEvents();
    auto& prefs = AppSharedPreferences::instance();
    EXPECT_FALSE(prefs.getAccountId());
    EXPECT_FALSE(prefs.getDeviceId());
    EXPECT_FALSE(prefs.getAvatarId());
    EXPECT_FALSE(prefs.getUserId());
    EXPECT_FALSE(prefs.getProfileId());

    EXPECT_EQ(stopper_.reasons, QStringList{u"Bye"_s});
    // No "confirm" step appears because showConfirm was not set. The comparison is exact, so an
    // extra, missing or reordered step fails it.
    EXPECT_EQ(shell_.steps, (QStringList{u"progress:Bye"_s, u"relaunchAgent"_s, u"guide"_s, u"chat"_s, u"unlock"_s,
                                         u"pop"_s, u"splash"_s}));
}

TEST_F(SignOutTest, ASecondSignOutWaitsForTheFirstToFinish) {
    // The first run will wait inside its session stop until the gate opens.
    auto heldGuard = std::make_unique<AsyncLock::Guard>(run(take(stopper_.gate)));

    // QCoro tasks start running when called, so the first is already on its way when the second is
    // made, and neither has to be awaited to get going.
    auto first = holder().signOut(GlobalDataHolder::SignOutOptions{.reason = u"first"_s});
    auto second = holder().signOut(GlobalDataHolder::SignOutOptions{.reason = u"second"_s});
    testing_support::drainEvents();
    // The first is inside its run; the second has not begun its own.
    EXPECT_EQ(stopper_.reasons, QStringList{u"first"_s});
    // The second run is queued on the holder's own lock, not on the gate. The account is still
    // selected, which shows that clearing comes after the session stop.
    EXPECT_EQ(holder().lock.waiting(), 1);
    EXPECT_EQ(holder().accountId.currentValue(), u"a"_s);

    // Frees the gate: the first stop passes, its run ends, and then the second goes through the
    // same gate.
    heldGuard.reset();
    ASSERT_TRUE(processEventsUntil([&] { return stopper_.stopped == 2; }));
    EXPECT_EQ(stopper_.reasons, (QStringList{u"first"_s, u"second"_s}));
    EXPECT_EQ(shell_.steps.filter(u"progress:"_s), (QStringList{u"progress:first"_s, u"progress:second"_s}));
    // The first ran to its end before the second showed anything.
    EXPECT_EQ(shell_.steps.indexOf(u"splash"_s), shell_.steps.indexOf(u"progress:second"_s) - 1);
    // The second stop is counted before its sign-out ends. Waiting for the lock keeps that run
    // from using the shell and stopper after the test has destroyed them.
    ASSERT_TRUE(processEventsUntil([&] { return !holder().lock.isLocked(); }));
}

// With doubleCheck, a sign-out first looks at the account document. While it can be read the call
// ends without a shell step; once the document is removed, the same call clears the account.
TEST_F(SignOutTest, TheDoubleCheckKeepsAReadableAccountSignedIn) {
    ASSERT_TRUE(world_.put(u"accounts/a"_s, {{u"name"_s, platform::Value(u"Family"_s)}}));
    run(holder().signOut(GlobalDataHolder::SignOutOptions{.doubleCheck = true}));
    EXPECT_EQ(holder().accountId.currentValue(), u"a"_s);
    EXPECT_TRUE(shell_.steps.isEmpty());

    ASSERT_TRUE(world_.remove(u"accounts/a"_s));
    run(holder().signOut(GlobalDataHolder::SignOutOptions{.doubleCheck = true}));
    EXPECT_FALSE(holder().accountId.currentValue());
}

// The optional tells a callback that was given false from one that was not called. The shell
// answers false by default, so the run ends right after the question.
TEST_F(SignOutTest, ACancelledConfirmationChangesNothing) {
    std::optional<bool> told;
    run(holder().signOut(
        GlobalDataHolder::SignOutOptions{.confirmCallback = [&](bool ok) { told = ok; }, .showConfirm = true}));
    EXPECT_EQ(told, false);
    EXPECT_EQ(shell_.steps, QStringList{u"confirm"_s});
    EXPECT_EQ(holder().accountId.currentValue(), u"a"_s);
}

// The child's way out stops the session with a localised reason and clears user, avatar, profile
// and page request. It shows no progress and goes to the desktop page after login instead of the
// splash page.
TEST_F(SignOutTest, TheChildsSignOutKeepsTheAccountAndTheDevice) {
    run(holder().avatarSignOut());
    EXPECT_EQ(stopper_.reasons,
              QStringList{LocKey(u"service_tracking"_s, u"stop_session_action_user_logout"_s).text()});
    EXPECT_FALSE(holder().userId.currentValue());
    EXPECT_FALSE(holder().avatarId.currentValue());
    EXPECT_FALSE(holder().profileId.currentValue());
    EXPECT_FALSE(holder().pageRequest.currentValue());
    EXPECT_EQ(holder().accountId.currentValue(), u"a"_s);
    EXPECT_EQ(holder().deviceId.currentValue(), u"mac"_s);
    EXPECT_EQ(shell_.steps, (QStringList{u"pop"_s, u"replace:/desktop_post_login"_s}));
}

}  // namespace
