#pragma once

#include "app/enum/ga_events.h"
#include "app/model/avatar.h"
#include "app/model/user.h"
#include "app/utils/async_lock.h"
#include "app/utils/tuple.h"
#include "app/utils/value_stream_controller.h"
#include "platform/value/value.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>

#include <qcoro/qcorotask.h>

class AppSharedPreferences;
class FirebaseAuthProvider;
class FirestoreProvider;
class SessionStopper;
class SignOutShell;
class TimeService;

// Who and what is selected in the running application: the family account, user,
// avatar, mode and this computer's device record, who is signed in and with which
// rights, and which page the main screen is to show. The five selection ids and the
// staff dashboard's account survive a restart in the preference store.
class GlobalDataHolder {
public:
    using Id = ValueStreamController<QString>;
    // A route name and its arguments (null for none).
    using PageRequest = Tuple<QString, platform::Value>;
    using AnalyticsEvent = Tuple<GaEvents, std::optional<QString>>;

    GlobalDataHolder(TimeService& timeService, AppSharedPreferences& preferences);
    GlobalDataHolder(const GlobalDataHolder&) = delete;
    GlobalDataHolder& operator=(const GlobalDataHolder&) = delete;

    struct SignOutOptions {
        // Told whether the person confirmed, when a confirmation was shown.
        std::function<void(bool)> confirmCallback;
        // Stay signed in when the account can still be read (a permission error that
        // was not about the account).
        bool doubleCheck = false;
        std::optional<QString> reason;
        bool showConfirm = false;
    };

    // The full sign-out of the signed-in person. Runs under `lock`, so a second
    // request waits for the first and then runs in full.
    QCoro::Task<void> signOut(SignOutOptions options);
    QCoro::Task<void> signOut() { return signOut(SignOutOptions{}); }
    // Signs the child using this computer out: the account, the device and the
    // signed-in identity stay. Takes no lock.
    QCoro::Task<void> avatarSignOut(std::optional<QString> reason = std::nullopt);

    // Resets the selection; the page request and route path keep their values.
    void clearIdsCache();

    // The account read and the sign-in client that the sign-out uses; the container
    // binds them when it makes the holder.
    void bindBackEnd(FirestoreProvider& firestore, FirebaseAuthProvider& auth);
    // Late-bound steps: the shell's screens and the host, and the tracking service.
    // Each stays in place until replaced; none (nullptr) puts the do-nothing one back.
    void setSignOutShell(SignOutShell* shell);
    void setSessionStopper(SessionStopper* stopper);
    SignOutShell& signOutShell() const { return *shell_; }
    // Ends the running screen-time session with the reason (nothing before the tracking
    // service is bound).
    QCoro::Task<void> stopSession(std::optional<QString> reason);

    // One sign-out at a time.
    AsyncLock lock;

    Id accountId;
    Id profileId;
    Id userId;
    Id deviceId;
    Id avatarId;
    Id loggedAccountId;
    Id authUid;
    ValueStreamController<User> loggedUser;
    ValueStreamController<Avatar> loggedAvatar;
    Id suspendedAccountId;
    ValueStreamController<bool> isSuperAdmin;
    ValueStreamController<bool> isManager{false};
    ValueStreamController<PageRequest> pageRequest;
    ValueStreamController<QString> routePath;
    ValueStreamController<AnalyticsEvent> analyticsEvent;
    ValueStreamController<std::map<QString, bool>> sideBarExpansion{std::map<QString, bool>{}};

private:
    void loadPersisted();
    void bindWriteBack();
    QCoro::Task<bool> accountStillReadable(QString accountId);

    TimeService& timeService_;
    AppSharedPreferences& preferences_;
    FirestoreProvider* firestore_ = nullptr;
    FirebaseAuthProvider* auth_ = nullptr;
    SignOutShell* shell_;
    SessionStopper* sessionStopper_ = nullptr;
};
