/*
 * Holds the current selection in value streams, mirrors six of its ids to the preference store and
 * carries out the sign-out. The constructor fills those streams from the store and then attaches
 * listeners, so later changes, including the resets of a sign-out, are passed on to the store
 * without further calls. signOut() takes `lock` once it is confirmed, then ends the session, the
 * identity and the selection in that order. The shell pointer can be called without a check, while
 * the back end and the session stopper may be unbound and are tested before use.
 */
#include "app/services/global_data_holder.h"

#include "app/model/account.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/firebase_auth_provider.h"
#include "app/services/firestore_provider.h"
#include "app/services/log_service.h"
#include "app/services/record_query.h"
#include "app/services/session_stopper.h"
#include "app/services/sign_out_shell.h"
#include "app/services/start_logged.h"
#include "app/utils/loc_key.h"
#include "app/utils/secure_platform.h"
#include "platform/auth/auth_client.h"
#include "platform/firestore/firestore.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace {

// Every step does nothing until the shell installs its own.
SignOutShell& noShell() {
    // One shared instance that lives until the program ends, so a holder can keep its address.
    static SignOutShell none;
    return none;
}

platform::ValueMap signOutInfo() {
    return {{u"methodName"_s, platform::Value(u"signOut"_s)}, {u"className"_s, platform::Value(u"GlobalDataHolder"_s)}};
}


using Setter = AppSharedPreferences::Done (AppSharedPreferences::*)(const std::optional<QString>&);

// The preference store writes on its own worker pass; nobody waits for these.
void writeBack(GlobalDataHolder::Id& stream, AppSharedPreferences& preferences, Setter set) {
    // The listener keeps `preferences` by reference, so the store has to outlive the stream's use.
    stream.listen([&preferences, set](const std::optional<QString>& value) {
        auto write = (preferences.*set)(value);
        (void)write;
    });
}

}  // namespace

GlobalDataHolder::GlobalDataHolder(TimeService& timeService, AppSharedPreferences& preferences)
    : timeService_(timeService), preferences_(preferences), shell_(&noShell()) {
    // Loading comes first, so the add() calls that restore the ids happen before a write-back
    // listener is attached.
    loadPersisted();
    bindWriteBack();
}

void GlobalDataHolder::loadPersisted() {
    loggedAccountId.add(preferences_.getLoggedAccountId());
    accountId.add(preferences_.getAccountId());
    userId.add(preferences_.getUserId());
    avatarId.add(preferences_.getAvatarId());
    profileId.add(preferences_.getProfileId());
    deviceId.add(preferences_.getDeviceId());
}

void GlobalDataHolder::bindWriteBack() {
    writeBack(loggedAccountId, preferences_, &AppSharedPreferences::setLoggedAccountId);
    writeBack(accountId, preferences_, &AppSharedPreferences::setAccountId);
    writeBack(userId, preferences_, &AppSharedPreferences::setUserId);
    writeBack(avatarId, preferences_, &AppSharedPreferences::setAvatarId);
    writeBack(profileId, preferences_, &AppSharedPreferences::setProfileId);
    writeBack(deviceId, preferences_, &AppSharedPreferences::setDeviceId);
}

// Six of these streams have a write-back listener, so emptying them here also hands an empty value
// to their setters in the preference store. The other streams get no such listener in
// bindWriteBack().
void GlobalDataHolder::clearIdsCache() {
    loggedAccountId.add(std::nullopt);
    accountId.add(std::nullopt);
    authUid.add(std::nullopt);
    loggedUser.add(std::nullopt);
    loggedAvatar.add(std::nullopt);
    profileId.add(std::nullopt);
    userId.add(std::nullopt);
    deviceId.add(std::nullopt);
    avatarId.add(std::nullopt);
    isSuperAdmin.add(false);
    isManager.add(false);
    suspendedAccountId.add(std::nullopt);
    sideBarExpansion.add(std::map<QString, bool>{});
    analyticsEvent.add(std::nullopt);
}

void GlobalDataHolder::bindBackEnd(FirestoreProvider& firestore, FirebaseAuthProvider& auth) {
    firestore_ = &firestore;
    auth_ = &auth;
}

// Null becomes the do-nothing shell, which is why the sign-out calls `shell_` without testing it.
void GlobalDataHolder::setSignOutShell(SignOutShell* shell) { shell_ = shell ? shell : &noShell(); }

void GlobalDataHolder::setSessionStopper(SessionStopper* stopper) { sessionStopper_ = stopper; }

QCoro::Task<void> GlobalDataHolder::stopSession(std::optional<QString> reason) {
    if (!sessionStopper_) co_return;
    auto task = sessionStopper_->stopSession(std::move(reason));
    co_await std::move(task);
}

// Answers false when no back end is bound or the read fails, so a double-checked sign-out is
// stopped only by an account that was really read.
QCoro::Task<bool> GlobalDataHolder::accountStillReadable(QString accountId) {
    if (!firestore_) co_return false;
    const auto document = firestore_->instance().collection(u"accounts"_s).doc(accountId);
    auto task = record_query::get<Account>(document, u"GlobalDataHolder.signOut"_s,
                                           [](const QString& id, const platform::ValueMap& data) {
                                               return platform::Expected<Account>(
                                                   Account::fromDocumentSnapshot(id, data));
                                           });
    auto account = co_await std::move(task);
    // A failed read counts as a missing account: the sign-out goes on.
    co_return account && account->has_value();
}

QCoro::Task<void> GlobalDataHolder::signOut(SignOutOptions options) {
    // The question is asked before the lock is taken, so an open confirmation does not hold up
    // another sign-out. The callback hears both answers, and a refusal ends here with nothing
    // changed.
    if (options.showConfirm) {
        auto asked = shell_->confirmSignOut();
        const bool confirmed = co_await std::move(asked);
        if (options.confirmCallback) options.confirmCallback(confirmed);
        if (!confirmed) co_return;
    }

    auto acquiring = lock.acquire();
    AsyncLock::Guard guard = co_await std::move(acquiring);

    // Checked under the lock, so it sees what a preceding sign-out left behind: if that one
    // emptied `accountId`, there is nothing to read and this one goes on.
    if (options.doubleCheck) {
        if (const auto account = accountId.currentValue()) {
            auto check = accountStillReadable(*account);
            if (co_await std::move(check)) co_return;
        }
    }

    const bool desktop = SecurePlatform::isMacOS();
    // Progress and log show the translated default when no reason is given, but stopSession()
    // below receives the reason as it came, possibly none.
    const QString text = options.reason.value_or(LocKey(u"global"_s, u"signing_out_from_account"_s).text());
    if (desktop) {
        auto progress = shell_->showProgress(text);
        co_await std::move(progress);
    }

    auto cleanOnboard = preferences_.cleanOnboard();
    auto cleaned = co_await std::move(cleanOnboard);
    if (!cleaned) LogService::instance().error(cleaned.error().message, signOutInfo());

    LogService::instance().info(text, signOutInfo());

    // The session is stopped while the selected ids are still set; clearIdsCache() further down
    // empties them.
    if (desktop) {
        auto stop = stopSession(options.reason);
        co_await std::move(stop);
        shell_->stopRelaunchAgent();
    }

    // Not awaited, so the sign-out goes on before the claims are removed.
    startLogged(preferences_.removeUserClaims(), LogService::instance(), u"GlobalDataHolder.signOut"_s);

    if (auth_) {
        // The client can report a failure as an error value or as a std::exception. Both are only
        // logged, so the selection below is cleared even when the back end did not sign out.
        try {
            auto signingOut = auth_->instance().signOut();
            auto signedOut = co_await std::move(signingOut);
            if (!signedOut) LogService::instance().error(signedOut.error().message, signOutInfo());
        } catch (const std::exception& error) {
            LogService::instance().error(QString::fromUtf8(error.what()), signOutInfo());
        }
    }

    clearIdsCache();
    // No main screen survives the sign-out: the next one is built on its own page.
    pageRequest.add(std::nullopt);
    shell_->clearGuide();

    if (desktop) {
        shell_->resetSupportChat();
        shell_->unlockScreens();
        shell_->popToFirstRoute();
        shell_->navigateToSplash();
    }
}

QCoro::Task<void> GlobalDataHolder::avatarSignOut(std::optional<QString> reason) {
    if (!SecurePlatform::isMacOS()) co_return;
    auto stop = stopSession(reason.value_or(LocKey(u"service_tracking"_s, u"stop_session_action_user_logout"_s).text()));
    co_await std::move(stop);
    // Only these ids are reset, so the account and device stay selected for the next child at the
    // post-login page. The resets reach the preference store through the write-back listeners.
    userId.add(std::nullopt);
    avatarId.add(std::nullopt);
    profileId.add(std::nullopt);
    pageRequest.add(std::nullopt);
    shell_->popToFirstRoute();
    shell_->replaceTo(u"/desktop_post_login"_s);
}
