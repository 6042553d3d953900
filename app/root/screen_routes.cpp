/*
 * Builds the dependency structs that keep the app's views apart from its services: the route
 * functions pack services from the container as live sources, for values a view watches, or as
 * closures, for values it asks for and actions it starts. Small coroutines beside them compare
 * PINs, store a member's PIN and load, save or remove the onboarding record. Some structs are
 * composed from others: the desktop user choice borrows closures of the switch-mode panel, and the
 * PIN view nests the forgotten-PIN dependencies. The closures hold services by reference, so the
 * container must outlive the views built from them.
 */
#include "app/root/screen_routes.h"

#include "app/root/member_settings_routes.h"
#include "app/root/top_bar_routes.h"

#include "app/bridge/desktop_native_bridge.h"
#include "app/constants/generated_environment.h"
#include "app/desktop/app_lifecycle_state_service.h"
#include "app/desktop/desktop_service.h"
#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/model/user.h"
#include "app/services/account_service.h"
#include "app/services/action_service.h"
#include "app/services/activity_template_service.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/auth_service.h"
#include "app/services/family_server_setting.h"
#include "app/services/html_utils.h"
#include "app/bridge/desktop_crisp_bridge.h"
#include "app/services/device_service.h"
#include "app/services/device_id_service.h"
#include "app/services/firebase_analytics_service.h"
#include "app/services/firebase_auth_provider.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/localisation_service_new.h"
#include "app/services/log_service.h"
#include "app/services/mode_rule_service.h"
#include "app/services/notification_service.h"
#include "app/services/online_status_service.h"
#include "app/services/pairing_code_service.h"
#include "app/services/profile_service.h"
#include "app/services/quit_shortcut_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/start_logged.h"
#include "app/services/time_bar_service.h"
#include "app/services/time_service.h"
#include "app/services/tracking/tracking_service.h"
#include "app/services/unlock_pin_code_service.h"
#include "app/services/user_service.h"
#include "app/services/uuid_service.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/device_clock.h"
#include "app/utils/lang_enum.h"
#include "app/utils/loc_key.h"
#include "app/utils/secure_platform.h"
#include "app/ui/switch_profile/mode_row_figures.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/url_opener.h"
#include "platform/auth/auth_client.h"
#include "platform/core/error_codes.h"
#include "platform/firestore/firestore.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
// Checks an entry for the unlock dialog and answers true when it is accepted. The entry is taken
// by value, because a coroutine does not keep the targets of its reference parameters alive while
// it is suspended; the three services are references and must outlive the comparison.
QCoro::Task<bool> screenRoutesComparePin(UnlockPinCodeService& pins, SelectedDependenciesService& hub,
                                         DeviceService& devices, QString entered) {
    // Without a device record any entry is accepted; with one the back end compares
    // (the App never holds the PIN, and a device without one accepts any entry).
    const auto& device = hub.selectedDevice.currentValue();
    if (!device) {
        auto comparing = pins.compareUnlockPin(std::move(entered), std::nullopt);
        co_return co_await std::move(comparing);
    }
    // Only the device's id goes into the closure, and as a copy: the selection may change while
    // the comparison is suspended, and the check must still ask about the device that was selected
    // when the PIN was entered.
    auto comparing = pins.compareUnlockPinBy(std::move(entered), [&devices, id = device->id](QString typed) {
        return devices.checkUnlockPin(id, std::move(typed));
    });
    co_return co_await std::move(comparing);
}

// Compares an entry with the quit code through the same UnlockPinCodeService whose lockoutLeft
// supplies the locked text in quitShortcutDialog. The code is read once into a local, so one
// comparison uses one code throughout.
QCoro::Task<bool> screenRoutesCheckQuitCode(UnlockPinCodeService& pins, QuitShortcutService& codes, QString entered) {
    // Without the secret no code quits, and there is no try to count.
    const std::optional<QString> code = codes.getCurrentSecretCode();
    if (!code) co_return false;
    auto comparing = pins.compareUnlockPin(std::move(entered), *code);
    co_return co_await std::move(comparing);
}

}  // namespace

// The account facts for the views that take them beside their own dependencies, here the
// onboarding view and the redirect to the notification settings. The three values are live, so a
// view can follow a change without being built again; errors go through the log singleton, so that
// closure captures nothing.
AccountFacts ScreenRoutes::accountFacts(GlobalsProvider& container) {
    GlobalDataHolder& holder = container.globalDataHolder();
    return {.isSuperAdmin = liveSourceOf(holder.isSuperAdmin),
            .isManager = liveSourceOf(holder.isManager),
            .accountId = liveSourceOf(holder.accountId),
            .logError = [](const QString& message) { LogService::instance().error(message); }};
}

OfflineWidget::Dependencies ScreenRoutes::offlineWidget(GlobalsProvider& container) {
    return {.status = liveSourceOf(container.onlineStatusService().status)};
}

AvatarListScreen::Dependencies ScreenRoutes::avatarList(GlobalsProvider& container) {
    return {.avatars = liveSourceOf(container.selectedDependenciesService().liveAvatars)};
}

namespace {
// A member's new PIN, in its stored form; true once written. A free coroutine, so that
// it holds its own copies and not the route's closure.
QCoro::Task<bool> saveMemberPin(FirestoreProvider& firestore, QString userId, QString pin) {
    // A PIN that cannot be encoded is reported as not saved, and nothing is sent to the database.
    const std::optional<QString> stored = User::encode(pin);
    if (!stored) co_return false;
    // Writes just the pin field of the member's document; the other fields stay as they are. The
    // write is awaited, so true means that it went through and not merely that it was started.
    auto writing =
        firestore.instance().collection(u"users"_s).doc(userId).update(platform::ValueMap{{u"pin"_s, *stored}});
    const auto written = co_await std::move(writing);
    if (!written) LogService::instance().error(u"The new PIN was not stored: "_s + written.error().message);
    co_return bool(written);
}
}  // namespace

// Serves the PIN view in both its forms, the popup (provePin below and the pinPad opener) and the
// pad embedded in the desktop user choice. The services are looked up once here and the closures
// keep references to them, while admin PINs, users and the device id are read at the moment of the
// call.
MobilePinVerifyView::Dependencies ScreenRoutes::mobilePinVerify(GlobalsProvider& container) {
    AppSharedPreferences& preferences = container.appSharedPreferences();
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    GlobalDataHolder& holder = container.globalDataHolder();
    NotificationService& notifications = container.notificationService();
    FirestoreProvider& firestore = container.firestoreProvider();
    return {
        .clock = &container.clock(),
        .wrongAttempts = {.read = [&preferences]() -> std::optional<platform::ValueMap> {
                              // A record that cannot be read counts as none: the next wrong PIN writes it anew.
                              const auto stored = preferences.getPinWrongAttemptTime();
                              // Two layers are checked: the outer one says whether the read
                              // worked, the inner one whether a record is stored. The record is
                              // copied out only when both hold, so the view cannot tell a failed
                              // read from an empty store.
                              return stored && *stored ? std::optional<platform::ValueMap>(**stored) : std::nullopt;
                          },
                          .write =
                              [&preferences](const std::optional<platform::ValueMap>& record) {
                                  preferences.setPinWrongAttemptTime(record);
                              }},
        .adminPins = [&hub] { return hub.adminPins(); },
        .emailOfUser = [&hub](const QString& userId) -> std::optional<QString> {
            // The back end mails a forgotten-PIN code to a manager only: nobody else is
            // offered the mail.
            const auto& account = hub.currentAccount.currentValue();
            // While the account is not loaded nobody counts as a manager. With managers u1 and u2,
            // an id u3 stops here even if that user has an email, and u1 goes on to the lookup
            // below.
            if (!account || !account->accountManagers.contains(userId)) return std::nullopt;
            // A user list that is not loaded and a manager missing from it end the same way,
            // without an email, so the answer can change once the users arrive.
            const auto& users = hub.liveUsers.currentValue();
            if (!users) return std::nullopt;
            for (const User& user : *users)
                if (user.id == userId) return user.email;
            return std::nullopt;
        },
        .notifyParents =
            [&holder, &notifications](const QString& message) {
                // The message is sent with the device id that the holder has at the moment of the
                // call. The send runs on its own: the PIN view neither waits for it nor hears of a
                // failure.
                auto sending = notifications.sendNotification(holder.deviceId.currentValue(), message,
                                                              {.status = NotificationStatus::ASAP});
                (void)sending;
            },
        .saveUserPin = [&firestore](
                           QString userId,
                           QString pin) { return saveMemberPin(firestore, std::move(userId), std::move(pin)); },
        .forgotPin = forgotPin(container),
    };
}

// The forgotten-PIN flow: a code is mailed and later checked, while sent, recordSent and clearSent
// read, write and drop a record per email address in the preferences. The time for reading and
// writing that record is an argument, and now supplies it from the time service's corrected clock.
ForgotPinView::Dependencies ScreenRoutes::forgotPin(GlobalsProvider& container) {
    AppSharedPreferences& preferences = container.appSharedPreferences();
    AuthService& auth = container.authService();
    GlobalDataHolder& holder = container.globalDataHolder();
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .now = [&clock] { return clock.dateTimeNow(); },
        .sent = [&preferences](const QString& email,
                               const QDateTime& now) -> std::optional<std::pair<qint64, QDateTime>> {
            const auto record = preferences.getForgotPinEmailSentTimes(email, now);
            // A record that cannot be read counts as none.
            if (!record || !*record) return std::nullopt;
            return std::pair<qint64, QDateTime>((**record).first, (**record).second);
        },
        .recordSent = [&preferences](const QString& email,
                                     const QDateTime& now) { preferences.setForgotPinEmailSentTimes(email, now); },
        .clearSent = [&preferences](const QString& email) { preferences.removeForgotPinEmailSentTimes(email); },
        .sendCode =
            [&auth, &holder](QString email) {
                // The account id is read when the code is requested and not when the dependencies
                // are built, so a switch of account in between is taken into account; with no
                // account id an empty one goes out. Verifying reads it again in the same way.
                return auth.sendPinVerificationCode(std::move(email),
                                                    holder.accountId.currentValue().value_or(QString()));
            },
        .verifyCode =
            [&auth, &holder](QString email, QString code) {
                return auth.verifyPinVerificationCode(
                    std::move(email), holder.accountId.currentValue().value_or(QString()), std::move(code));
            },
    };
}

// Binds the mode rule service to the profile service's lookup, so that a view passes in just the
// family data. The return type is taken from the view's field, so a change of that field's
// signature shows up here at compile time.
decltype(SwitchProfileView::Dependencies::allowedModes) ScreenRoutes::allowedModesBy(ProfileService& profiles,
                                                                                     ModeRuleService& modeRules) {
    return [&profiles, &modeRules](const QString& avatarId, const std::optional<Device>& device,
                                   const std::vector<ModeRule>& rules, const std::vector<Profile>& modes,
                                   const std::vector<Activity>& activities, const std::vector<Session>& sessions) {
        return profiles.getAllowedModesForAvatar(avatarId, device, rules, modes, activities, sessions, modeRules);
    };
}

// The sessions and the token count come from the caller, so nothing is read from the hub here. The
// desktop user choice uses the same closure, as a copy out of switchProfile.
decltype(SwitchProfileView::Dependencies::timeLeftToday) ScreenRoutes::timeLeftTodayBy(TimeBarService& timeBar) {
    return [&timeBar](const Avatar& avatar, const std::vector<Session>& sessions, double tokens) {
        return timeBar.getTimeLeftToday(avatar, sessions, tokens);
    };
}

// Sorts the members by their last session on the device that is selected at the moment of the
// call. The sortAvatars closure of mobileSwitchUser does the same with a device id given by its
// view, so the two belong together when the sorting changes.
decltype(DesktopSelectUserView::Dependencies::sortAvatars) ScreenRoutes::sortAvatarsOnSelectedDevice(
    SelectedDependenciesService& hub) {
    return [&hub](const std::vector<Avatar>& avatars) {
        AvatarListExtension::LastSessions last;
        // Session times that are not loaded yet leave the map empty, and the sort still runs
        // instead of being skipped. The entries are copied over one by one because the sort takes
        // its own map type, through a pointer to this local.
        if (const auto& known = hub.lastSessionByAvatarDevice.currentValue())
            for (const auto& [key, at] : *known) last.insert(key, at);
        const auto& device = hub.selectedDevice.currentValue();
        // With no device selected the sort gets no id, and the list still comes back in the order
        // that the sort gives without one.
        return AvatarListExtension::sortByLastSession(avatars, &last,
                                                      device ? std::optional<QString>(device->id) : std::nullopt);
    };
}

// The figures of a mode row come from the allowance, the time left and the given time alone: the
// optional second argument of compute is left empty. The closure captures nothing and so depends
// on no service.
decltype(DesktopSelectUserView::Dependencies::modeFigures) ScreenRoutes::selectUserModeFigures() {
    return [](const ModeAllowance& allowance, const ModeAllowance::TimeLeft& timeLeft, const QDateTime& now) {
        return ModeRowFigures::compute(allowance, std::nullopt, timeLeft, now);
    };
}

// Data that the sheet follows is handed over as live sources, and data it needs at one moment as
// closures that read the hub when called. desktopSelectUser copies several of these closures, so a
// change here reaches the desktop choice as well.
SwitchProfileView::Dependencies ScreenRoutes::switchProfile(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    ProfileService& profiles = container.profileService();
    ModeRuleService& modeRules = container.modeRuleService();
    TimeBarService& timeBar = container.timeBarService();
    ActionService& actions = container.actionService();
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .avatars = liveSourceOf(hub.liveAvatars),
        .balances = liveSourceOf(hub.avatarBalances),
        .devices = liveSourceOf(hub.liveDevices),
        .modes = liveSourceOf(hub.liveModes),
        .todaysSessions = liveSourceOf(hub.todaysSessions),
        .modeRules = liveSourceOf(hub.liveModeRules),
        .isManager = liveSourceOf(container.globalDataHolder().isManager),
        .selectedAvatar = [&hub] { return hub.selectedAvatar.currentValue(); },
        .currentActivities = [&hub](const QString& avatarId) { return hub.currentActivities(avatarId); },
        .lastModeSession = [&hub](const QString& avatarId,
                                  const QString& modeId) -> std::optional<platform::Timestamp> {
            // The key is the pair of member and mode. Nothing is returned both when the sessions
            // are not loaded and when the pair has none, so the caller cannot tell the two apart:
            // with an entry for a1 and m1 alone, a1 with m2 gives nothing.
            const auto& last = hub.lastSessionByAvatarMode.currentValue();
            if (!last) return std::nullopt;
            const auto found = last->find({avatarId, modeId});
            return found == last->end() ? std::nullopt : std::optional<platform::Timestamp>(found->second);
        },
        .allowedModes = allowedModesBy(profiles, modeRules),
        .timeLeftToday = timeLeftTodayBy(timeBar),
        .now = [&clock] { return clock.dateTimeNow(); },
        .changeMode =
            [&actions](std::optional<Avatar> actor, QString deviceId, Avatar target, QString targetDeviceId,
                       Profile mode) {
                // The sheet uses the waiting form of the mode change, while the desktop choice
                // below uses changeModeActionWithId and can follow the action by its id. The
                // arguments are taken by value and moved on, so the change does not lean on
                // objects of the view.
                return actions.changeModeActionAndWait(std::move(actor), std::move(deviceId), std::move(target),
                                                       std::move(targetDeviceId), std::move(mode));
            },
    };
}

// Wires the sheet that switches between members. The proof by PIN and the mode choice open as
// further popups from the widget given as opener, each with dependencies built at that moment, so
// they see the container as it is then.
MobileSwitchUserView::Dependencies ScreenRoutes::mobileSwitchUser(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    GlobalDataHolder& holder = container.globalDataHolder();
    return {
        .selectedDevice = liveSourceOf(hub.selectedDevice),
        .avatars = liveSourceOf(hub.liveAvatars),
        .selectedAvatar = liveSourceOf(hub.selectedAvatar),
        .selectedMode = liveSourceOf(hub.selectedMode),
        .sortAvatars =
            [&hub](const std::vector<Avatar>& avatars, const std::optional<QString>& deviceId) {
                // Here the device comes from the view and not from the hub's selection, which is
                // the one difference from sortAvatarsOnSelectedDevice; unloaded session times
                // again give an empty map.
                AvatarListExtension::LastSessions last;
                if (const auto& known = hub.lastSessionByAvatarDevice.currentValue())
                    for (const auto& [key, at] : *known) last.insert(key, at);
                return AvatarListExtension::sortByLastSession(avatars, &last, deviceId);
            },
        .users = liveSourceOf(hub.liveUsers),
        .usersError = liveSourceOf(hub.liveUsersError),
        .pinOfUser =
            [&hub](const QString& userId) {
                // The set holds one PIN or none. It is empty while the users are not loaded, for
                // an unknown user, and for a user whose PIN is missing or empty, so an empty set
                // does not say which of these was the case.
                const auto& users = hub.liveUsers.currentValue();
                if (users)
                    for (const User& user : *users)
                        if (user.id == userId && user.pin && !user.pin->isEmpty()) return PinSet({*user.pin});
                return PinSet();
            },
        .provePin =
            [&container](QWidget* opener, PinSet pins, Avatar current, Avatar tapped) {
                // No type is set in the options here, so the view's default applies, where the
                // pinPad opener names POPUP outright. The result is returned, so the caller can
                // learn how the proof ended.
                return MobilePinVerifyView::showPopup(
                    opener, mobilePinVerify(container),
                    {.pins = std::move(pins), .currentAvatar = std::move(current), .avatar = std::move(tapped)});
            },
        .switchMode =
            [&container](QWidget* opener, QString avatarId, QString viewerAvatarId, std::optional<QString> deviceId) {
                // One id serves as both the target and the current device. It is copied into both
                // fields, because moving it into the first would leave a moved-from value for the
                // second.
                openSwitchProfile(container, opener,
                                  {.avatarId = std::move(avatarId),
                                   .viewerAvatarId = std::move(viewerAvatarId),
                                   .targetDeviceId = deviceId,
                                   .currentDeviceId = deviceId});
            },
        .deviceId = [&holder] { return holder.deviceId.currentValue(); },
        .logMeOut = [&holder] { return holder.avatarSignOut(); },
    };
}

// Wires the desktop choice of a member together with the mode choice, an embedded PIN pad and the
// question for the quit PIN. It can be built without a desktop host, since the host is looked up
// when a lock is asked for.
DesktopSelectUserView::Dependencies ScreenRoutes::desktopSelectUser(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    GlobalDataHolder& holder = container.globalDataHolder();
    ActionService& actions = container.actionService();
    UserService& users = container.userService();
    // The mode choice reads the same family data and rules as the switch-mode panel.
    SwitchProfileView::Dependencies modes = switchProfile(container);
    // The closures taken from modes below are copies that refer to the services and not to modes
    // itself, so modes may go out of scope when this function returns.
    return {
        .account = liveSourceOf(hub.currentAccount),
        .selectedDevice = liveSourceOf(hub.selectedDevice),
        .avatars = liveSourceOf(hub.liveAvatars),
        .sortAvatars = sortAvatarsOnSelectedDevice(hub),
        .forceLock =
            [&container] {
                // The host is asked for on each call, and without one the lock request does
                // nothing.
                if (DesktopService* desktop = container.desktopServiceIfProvided())
                    desktop->desktopNativeBridge().forceLock();
            },
        .users = liveSourceOf(hub.liveUsers),
        .usersError = liveSourceOf(hub.liveUsersError),
        .pinOfUser = [&hub](const QString& userId) -> std::optional<QString> {
            // The PIN is handed on just as the user record has it. Where pinOfUser of
            // mobileSwitchUser drops an empty PIN, this one lets it through, so none here means
            // unloaded users, an unknown user or a record without a PIN.
            if (const auto& known = hub.liveUsers.currentValue())
                for (const User& user : *known)
                    if (user.id == userId) return user.pin;
            return std::nullopt;
        },
        .selectedAvatar = modes.selectedAvatar,
        .todaysSessions = [&hub] { return hub.todaysSessions.currentValue().value_or(std::vector<Session>()); },
        .tokensOf = [&hub](const QString& avatarId) -> double {
            // A member counts as having 0 tokens both while the balances are not loaded and when
            // none is found for the member. With a balance of 5 tokens for a1 alone, a1 gives 5.0
            // and a2 gives 0.0.
            const auto& balances = hub.avatarBalances.currentValue();
            const std::optional<ActivityReward> balance = balances ? balanceOf(*balances, avatarId) : std::nullopt;
            return balance ? balance->tokens : 0.0;
        },
        .modeRules = [&hub](const QString& avatarId) { return hub.currentModeRules(avatarId); },
        .modes = [&hub] { return hub.liveModes.currentValue().value_or(std::vector<Profile>()); },
        .currentActivities = modes.currentActivities,
        .allowedModes = modes.allowedModes,
        .timeLeftToday = modes.timeLeftToday,
        .modeFigures = selectUserModeFigures(),
        .now = modes.now,
        .clock = &container.clock(),
        .changeMode =
            [&actions](std::optional<Avatar> actor, QString deviceId, Avatar target, QString targetDeviceId,
                       Profile mode) {
                // Starts the change in the form that goes with followAction below, which watches
                // an action by its id. switchProfile uses the waiting form, so this field is not
                // copied from modes like its neighbours.
                return actions.changeModeActionWithId(std::move(actor), std::move(deviceId), std::move(target),
                                                      std::move(targetDeviceId), std::move(mode));
            },
        .followAction =
            [&actions](const QString& id, std::function<void(const std::optional<Action>&)> onAction) {
                // An empty subscription stands in when the service gives none, so the view holds
                // the same type in both cases and needs no check of its own.
                return actions.actionStream(id, std::move(onAction)).value_or(platform::Subscription());
            },
        .saveNewPin =
            [&users](const QString& userId, const QString& pin) {
                // A PIN that cannot be encoded is dropped without a write. This closure returns
                // nothing, whereas saveUserPin of the PIN view answers true or false once its
                // write has ended.
                if (const std::optional<QString> stored = User::encode(pin))
                    users.update(userId, platform::ValueMap{{u"pin"_s, *stored}});
            },
        .makePinPad =
            [&container](DesktopSelectUserView::PinPad pad, QWidget* parent) -> QWidget* {
                // The pad is built as a child of parent, which under Qt's rules deletes it in the
                // end. The PINs and callbacks are moved out of the pad argument, which is this
                // closure's own copy; of the callbacks listed here, saveNewPin alone is passed
                // empty, and onNewPin carries the caller's handler.
                return new MobilePinVerifyView(mobilePinVerify(container),
                                               {.pins = std::move(pad.pins),
                                                .currentAvatar = std::move(pad.currentAvatar),
                                                .avatar = std::move(pad.avatar),
                                                .type = PinViewType::EMBEDDED,
                                                .onNewPin = std::move(pad.onNewPin),
                                                .saveNewPin = {},
                                                .onSuccess = std::move(pad.onSuccess),
                                                .onForgotPinVerified = std::move(pad.onForgotPinVerified)},
                                               parent);
            },
        .askQuitPin = [&container](QWidget* opener) -> QCoro::Task<bool> {
            // Shows the unlock dialog and waits for its result. The container is used before the
            // wait and nothing captured is touched after it, which matters because the captures of
            // a lambda coroutine live in the closure and not in the coroutine's own frame.
            auto showing = PopupStack::showInPopup(opener, new UnlockPinDialog(unlockPinDialog(container)));
            const BlurredPopup::Result result = co_await std::move(showing);
            // A dialog that ends without a result counts as a no: the answer is true just when a
            // result is there and reads as true.
            co_return result && result->toBool();
        },
        .signOut = [&holder] { return holder.signOut(); },
        .showToast =
            [&container](const QString& text, ToastType type) {
                TopToast::show(container.toastOverlay(), {.text = text, .type = type});
            },
        .makeLangSelector = [&container](std::function<void()> onLanguageApplied, QWidget* parent) -> QWidget* {
            // The selector reports which language was chosen, but this view wants just the news
            // that one was applied, so the wrapper drops the argument. The sign-in, onboarding and
            // set-up views use the same adapter.
            return makeLangSelector(
                container, [onLanguageApplied = std::move(onLanguageApplied)](LangEnum) { onLanguageApplied(); },
                parent);
        },
        .makeHelpButton = [&container](HelpTargetScreen screen, QWidget* parent) -> QWidget* {
            return makeAiHelpButton(container, screen, parent);
        },
    };
}

// Opens the sheet and does not wait for it; what the showing yields is dropped, so callers learn
// nothing of the outcome. The dependencies are built anew for each opening.
void ScreenRoutes::openSwitchProfile(GlobalsProvider& container, QWidget* opener, MobileSwitchProfileArgs args) {
    auto showing = PopupStack::showInModalBottomSheet(opener, new SwitchProfileView(switchProfile(container), args));
    (void)showing;
}

// The member settings have routes of their own; this forwards to them, so that callers of
// ScreenRoutes need not know which namespace opens the page.
void ScreenRoutes::openAvatarSettings(GlobalsProvider& container, QWidget* opener, MobileAvatarSettingsArgs args) {
    MemberSettingsRoutes::openAvatarSettings(container, opener, std::move(args));
}

// Starts the sheet and drops its result, as openSwitchProfile does.
void ScreenRoutes::openMobileSwitchUser(GlobalsProvider& container, QWidget* opener) {
    auto showing = PopupStack::showInModalBottomSheet(opener, new MobileSwitchUserView(mobileSwitchUser(container)));
    (void)showing;
}

// The widget asks for the time whenever it needs it and gets it from the time service's corrected
// clock, so a correction made later still reaches it. The clock is held by reference and must
// outlive the widget.
DueTimeWidget::Dependencies ScreenRoutes::dueTimeWidget(GlobalsProvider& container) {
    const CorrectedClock& clock = container.timeService().clock();
    return {.now = [&clock] { return clock.dateTimeNow(); }};
}

FieldDependencies ScreenRoutes::fieldDependencies(GlobalsProvider& container) {
    const CorrectedClock& clock = container.timeService().clock();
    return {.now = [&clock] { return clock.dateTimeNow(); }};
}

// The locale is worked out once, when the struct is built, so a table made before a change of
// language keeps the old locale until its dependencies are built again. The toast overlay, in
// contrast, is looked up when an error is shown.
AdvancedTableWidget::Dependencies ScreenRoutes::dataTable(GlobalsProvider& container) {
    const CorrectedClock& clock = container.timeService().clock();
    return {.dateTimeNow = [&clock] { return clock.dateTimeNow(); },
            .fileSaver = std::make_shared<NativeCsvFileSaver>(),
            .showError =
                [&container](const QString& text) {
                    TopToast::show(container.toastOverlay(), {.text = text, .type = ToastType::ERROR});
                },
            .locale = QLocale(LangEnumExt::code(LocalisationTables::selectedLanguage()))};
}

WidgetMarkerRenderer::Dependencies ScreenRoutes::markerRenderer(GlobalsProvider& container) {
    const AppLifecycleStateService& lifecycle = container.appLifecycleStateService();
    // Background needs both a known state and one that is not foreground. Before the first state
    // is known the answer is therefore false, so the app is not taken to be in the background
    // merely because nothing has been reported.
    return {.isInBackground = [&lifecycle] { return lifecycle.state() && !lifecycle.isForeground(); },
            .monotonicMs = [] { return DeviceClock::nowMillis(); }};
}

// The container is not used: the chat bridge is a single instance, and the button follows the
// unread messages from there.
AIHelpFloatingButton::Dependencies ScreenRoutes::aiHelpButton(GlobalsProvider&) {
    DesktopCrispBridge& chat = DesktopCrispBridge::instance();
    return {.unread = liveSourceOf(chat.crispUnreadMessagesStreamController),
            .openChat = [&chat](const QString& targetScreen, QWidget* context) {
                // The screen is set before the chat opens, so that the chat starts with the screen
                // it was called from already noted.
                chat.setSessionString(targetScreen);
                chat.openChat(context);
            }};
}

LangSelector::Dependencies ScreenRoutes::langSelector(GlobalsProvider& container) {
    return {.language = liveSourceOf(LocalisationServiceNew::selectedLangStreamController()),
            .sync = [&container]() -> QCoro::Task<void> { return container.localisationServiceNew().sync(); },
            .saveLanguage =
                [&container](LangEnum language) {
                    // The language is set first and stored afterwards, so the switch does not wait
                    // for the store. The write is started and not awaited; startLogged gets the
                    // log service and a label to name it by.
                    LocalisationServiceNew::setSelectedLanguage(language);
                    AppSharedPreferences& preferences = container.appSharedPreferences();
                    startLogged(preferences.setSelectedLanguage(language), container.logService(),
                                u"Storing the selected language"_s);
                }};
}

// Adapts the pairing code service to the QR widget: the state of the code, the seconds left and a
// retry each become a closure. Both subscriptions report the present value at once and later
// changes after that, so the widget needs no separate first read.
QrCodePairingWidget::Dependencies ScreenRoutes::qrCodePairingWidget(GlobalsProvider& container) {
    PairingCodeService& service = container.pairingCodeService();
    // Turns the service's nested state into the widget's three cases: no state gives nothing, a
    // state without a code gives failed with no data, and a code gives its QR data. The lambda is
    // copied into the code closure below and so outlives this function.
    const auto current = [&service]() -> std::optional<QrPairingCode> {
        const PairingCodeService::CodeState& code = service.code();
        if (!code) return std::nullopt;
        if (!*code) return QrPairingCode{.failed = true, .qrData = {}};
        return QrPairingCode{.failed = false, .qrData = service.getQrImageData()};
    };
    return {
        .code =
            [&service, current](std::function<void(const std::optional<QrPairingCode>&)> listener) {
                // The view the service counts: one per subscription, gone with it.
                auto* view = new QObject(&service);
                // The listener is put behind a shared pointer because it is called from two
                // places, by the service's callback and right below; both then use one listener
                // object and whatever state it keeps.
                auto told =
                    std::make_shared<std::function<void(const std::optional<QrPairingCode>&)>>(std::move(listener));
                service.subscribe(view, [told, current] { (*told)(current()); });
                (*told)(current());
                // Ends the subscription by telling the service first and deleting the view second,
                // so the service is not left with a dead view. Both pointers are guarded, because
                // the view is a child of the service and goes away with it, while the subscription
                // may be held for longer.
                return platform::Subscription(
                    [view = QPointer<QObject>(view), service = QPointer<PairingCodeService>(&service)] {
                        if (!service || !view) return;  // gone with the service
                        service->unsubscribe(view);
                        delete view;
                    });
            },
        .secondsLeft =
            [&service](std::function<void(const std::optional<int>&)> listener) {
                // The present value is delivered by hand, since the signal fires just on later
                // changes. The signal carries a plain number, so a report that comes through it
                // holds a value.
                listener(service.secondsLeft());
                // No receiver object is given, so the connection does not end with the widget: it
                // ends when the returned subscription runs the disconnect or when the service
                // itself is destroyed.
                const QMetaObject::Connection connection = QObject::connect(
                    &service, &PairingCodeService::secondsLeftChanged, [listener](int seconds) { listener(seconds); });
                return platform::Subscription([connection] { QObject::disconnect(connection); });
            },
        .retry =
            [&service] {
                // Starts a new code and does not wait for it; the widget sees what comes of it
                // through the code subscription above.
                auto running = service.generatePairingCode();
                (void)running;
            },
    };
}

AIHelpFloatingButton* ScreenRoutes::makeAiHelpButton(GlobalsProvider& container, HelpTargetScreen screen,
                                                     QWidget* parent) {
    return new AIHelpFloatingButton(screen, aiHelpButton(container), parent);
}

LangSelector* ScreenRoutes::makeLangSelector(GlobalsProvider& container,
                                             std::function<void(LangEnum)> onLanguageApplied, QWidget* parent) {
    return new LangSelector(langSelector(container), std::move(onLanguageApplied), parent);
}

// Hands over the hub's selectedDevice itself and not a live source made from it, as the other
// routes do, and leaves the launcher empty.
VantorelInstall::Dependencies ScreenRoutes::vantorelInstall(GlobalsProvider& container) {
    return {.selectedDevice = container.selectedDependenciesService().selectedDevice, .launcher = {}};
}

// Both steps take a code: the first turns it into the email address, the second hands it in
// together with the new password. Note the order in resetPassword, password before code, as both
// are plain strings and a swap would compile.
MobileResetPasswordDialog::Dependencies ScreenRoutes::resetPasswordDialog(GlobalsProvider& container) {
    AuthService& auth = container.authService();
    return {
        .getResetEmail = [&auth](QString code) { return auth.getResetEmail(std::move(code)); },
        .resetPassword = [&auth](QString password,
                                 QString code) { return auth.resetPassword(std::move(password), std::move(code)); }};
}

OfflineWidget* ScreenRoutes::makeOfflineWidget(GlobalsProvider& container, QWidget* parent) {
    return new OfflineWidget(offlineWidget(container), parent);
}

AvatarListScreen* ScreenRoutes::makeAvatarList(GlobalsProvider& container, QWidget* parent) {
    return new AvatarListScreen(avatarList(container), parent);
}

// Whether someone is signed in and which account is suspended are read when the view calls, so it
// sees the state at that moment, for example after autologin has run, and not the state at the
// time the view was built.
DesktopSplashView::Dependencies ScreenRoutes::desktopSplashView(GlobalsProvider& container) {
    GlobalDataHolder& holder = container.globalDataHolder();
    return {
        .syncTexts = [&container]() -> QCoro::Task<void> { return container.localisationServiceNew().sync(); },
        .selectedLanguage = [] { return LocalisationServiceNew::selectedAppLocale(); },
        .signedIn = [&container] { return container.firebaseAuthProvider().instance().currentUser().has_value(); },
        .autologin =
            [&container](std::function<void(bool)> callback) {
                return container.authService().autologin(std::move(callback));
            },
        .suspendedAccountId = [&holder] { return holder.suspendedAccountId.currentValue(); },
        .replaceTo = [&container](const QString& route) { container.navigationService().replaceTo(route); },
        .signOut = [&holder]() { return holder.signOut(); },
    };
}

FamilyServerForm::Dependencies ScreenRoutes::familyServerForm(GlobalsProvider& container) {
    FamilyServerSetting& setting = FamilyServerSetting::current();
    // The web edition's pages run in a browser, and a program without a data folder
    // keeps no choice: neither shows the form.
    if (SecurePlatform::isWeb() || !setting.configured()) return {};
    // inUse and fromCommandLine are read once, so the form keeps the values from when it was
    // built, while chosen is read anew on each call. The restart goes through the native bridge of
    // the host.
    return {.inUse = setting.inUse(),
            .fromCommandLine = setting.fromCommandLine(),
            .chosen = [&setting] { return setting.chosen(); },
            .chooseServer = [&setting](const QString& pasted) { return setting.chooseServer(pasted); },
            .chooseThisComputerOnly = [&setting] { return setting.chooseThisComputerOnly(); },
            .restart = TopBarRoutes::hostCall(container, &DesktopNativeBridge::selfRestart, u"selfRestart"_s)};
}

// Wires the sign-in page with its ways in: email and password, the desktop sign-in by Google or
// Apple, a hand-off from the phone, and the pairing code. The auth service does the signing in;
// the auth client is used directly just to watch the user, to give the current user to the claims
// check and to answer signedIn.
AuthView::Dependencies ScreenRoutes::authView(GlobalsProvider& container) {
    AuthService& auth = container.authService();
    GlobalDataHolder& holder = container.globalDataHolder();
    platform::AuthClient& authClient = container.firebaseAuthProvider().instance();
    NavigationService& navigation = container.navigationService();
    return {
        .syncTexts = [&container]() -> QCoro::Task<void> { return container.localisationServiceNew().sync(); },
        .account = liveSourceOf(container.selectedDependenciesService().currentAccount),
        .loggedUser = liveSourceOf(holder.loggedUser),
        .suspendedAccountId = liveSourceOf(holder.suspendedAccountId),
        .resetSuspendedAccountId = [&holder] { holder.suspendedAccountId.replaceQuietly(std::nullopt); },
        .userChanges =
            [&authClient](std::function<void(const std::optional<platform::AuthUser>&)> listener) {
                return authClient.onUserChanged(std::move(listener));
            },
        .checkClaims = [&auth, &authClient]() -> QCoro::Task<bool> {
            // Runs the service's check on the current user and reduces the outcome to yes or no:
            // no user in the result gives false. The captured references are not used after the
            // wait, when the closure may already be gone.
            auto checking = auth.handleUser(authClient.currentUser());
            auto user = co_await std::move(checking);
            co_return user.has_value();
        },
        .generalLogin = [&auth](QString email, QString password) { return auth.generalLogin(email, password); },
        .newUuid = [&container] { return container.uuidService().generateUUID(); },
        .desktopSignInStart =
            [&auth](AuthView::Provider provider, QString uuid, AuthView::HandOffCallback callback) {
                // The view's callback takes a yes or no where the service's takes a record, so the
                // first is wrapped in the second. If the view passes no callback, told stays
                // empty, because a wrapper around an empty function would throw when called.
                AuthService::AuthenticationCallback told;
                if (callback)
                    told = [callback](const std::optional<Authentication>& record,
                                      const std::optional<QString>& error) { callback(record.has_value(), error); };
                // A provider other than Google takes the Apple path, so a third provider would
                // need a branch of its own here.
                return provider == AuthView::Provider::Google ? auth.googleDesktopSignInStart(uuid, told)
                                                              : auth.appleDesktopSignInStart(uuid, told);
            },
        .cancelHandOff = [&auth](std::optional<QString> uuid) { return auth.cancelAuthenticationSubscription(uuid); },
        .signedIn = [&holder, &authClient] {
            // Either sign is enough, a user id in the holder or a user at the auth client, so a
            // sign-in counts as soon as one of the two knows of it.
            return holder.userId.currentValue().has_value() || authClient.currentUser().has_value();
        },
        .appLoginHandOff =
            [&auth, &container](QString uuid, AuthView::HandOffCallback callback) {
                // The services are resolved here and captured by reference, because the listener
                // runs later, when a record or an error arrives. It takes its own copy of the
                // callback too, and so needs nothing from this closure by then.
                AppSharedPreferences& preferences = container.appSharedPreferences();
                LogService& log = container.logService();
                return auth.subscribeToAuthentication(
                    uuid, [&preferences, &log, callback](const std::optional<Authentication>& record,
                                                         const std::optional<QString>& error) {
                        // The marker and the onboarding answers are each stored by a task that is
                        // started and not awaited, so the view's callback below may run before
                        // they are written. A report without a record stores nothing.
                        if (record) {
                            startLogged(preferences.setFromMobileHandoff(), log, u"Marking the phone's hand-off"_s);
                            if (record->onboarding) {
                                // The year is taken in the app's time zone, which matters around
                                // New Year: at 23:30 UTC on 31 December a zone one hour ahead is
                                // already in the next year, and the answers are then read with
                                // that year.
                                const int year =
                                    QDateTime::fromMSecsSinceEpoch(DeviceClock::nowMillis(), AppTimeZone::zone())
                                        .date()
                                        .year();
                                // Only answers that read as onboarding answers are kept.
                                if (auto answers = OnboardingEntity::fromJson(*record->onboarding, year))
                                    startLogged(preferences.setOnboard(answers->toJson()), log,
                                                u"Storing the phone's onboarding answers"_s);
                                else
                                    log.error(u"The phone's onboarding answers could not be read: "_s +
                                              answers.error().message);
                            }
                        }
                        // The callback is told of each report, with or without a record, after the
                        // storing has been started. Onboarding answers that cannot be read are
                        // logged but do not turn the yes into a no.
                        if (callback) callback(record.has_value(), error);
                    });
            },
        .isOnBoardRequired = [&auth](Account account, User user) { return auth.isOnBoardRequiredNew(account, user); },
        .currentRoutePath = [&navigation]() -> std::optional<QString> {
            // Cuts the query off, so that the path stands by itself: /login?next=home gives
            // /login, and a route without a question mark comes back whole.
            const auto route = navigation.getCurrentRoute();
            if (!route) return std::nullopt;
            return route->section(u'?', 0, 0);
        },
        .replaceTo = [&navigation](const QString& route) { navigation.replaceTo(route); },
        .navigateToSplash = [&navigation] { navigation.navigateToSplash(); },
        .reactivateAccount = [&auth](const QString& accountId) { auth.reactivateAccount(accountId); },
        .signOut = [&holder]() { return holder.signOut(); },
        .sendRecoveryEmail = [&auth](QString email) { return auth.sendRecoveryEmail(email); },
        .createOnboardingAccount = [&auth](QString email) { return auth.createOnboardingAccount(email); },
        .sendWelcomeEmail = [&auth](QString email) { return auth.sendWelcomeSetPasswordEmail(email); },
        .openUrl = [&container](const QUrl& url) { return container.htmlUtils().launchUrl(url); },
        .logEvent =
            [&container](GaEvents event, std::optional<platform::ValueMap> parameters) {
                container.firebaseAnalyticsService().logEvent(event, std::move(parameters));
            },
        .pairingCode = qrCodePairingWidget(container),
        .familyServer = familyServerForm(container),
        .makeLangSelector = [&container](std::function<void()> onLanguageApplied, QWidget* parent) -> QWidget* {
            return makeLangSelector(
                container, [onLanguageApplied](LangEnum) { onLanguageApplied(); }, parent);
        },
        .makeHelpButton = [&container](HelpTargetScreen screen, QWidget* parent) -> QWidget* {
            return makeAiHelpButton(container, screen, parent);
        },
    };
}

namespace {
// The stored onboarding record; none when nothing is stored or it cannot be read.
QCoro::Task<std::optional<OnboardingEntity>> loadOnboardingRecord(AppSharedPreferences& preferences, LogService& log,
                                                                  int currentYear) {
    // The result has two layers: an outer failure means that the store could not be read, an inner
    // none that nothing is stored. The three ways to end without a record differ just in the log:
    // a failed read and an unreadable record write an error, while an absent record is normal and
    // stays silent.
    auto reading = preferences.getOnboard();
    const auto stored = co_await std::move(reading);
    if (!stored) {
        log.error(u"Reading the onboarding answers: "_s + stored.error().message);
        co_return std::nullopt;
    }
    if (!*stored) co_return std::nullopt;
    // Stored answers go through the same parser as the phone's answers in authView; those it turns
    // down are logged and treated as absent, so the caller gets either a whole record or none.
    auto record = OnboardingEntity::fromJson(**stored, currentYear);
    if (!record) {
        log.error(u"The stored onboarding answers could not be read: "_s + record.error().message);
        co_return std::nullopt;
    }
    co_return std::move(*record);
}

// The record is taken by value, so that it lives in the coroutine's frame until the write is done.
// A failure is logged here and also returned as false, so the caller need not log it again.
QCoro::Task<bool> saveOnboardingRecord(AppSharedPreferences& preferences, LogService& log, OnboardingEntity record) {
    auto writing = preferences.setOnboard(record.toJson());
    const auto written = co_await std::move(writing);
    if (!written) log.error(u"Storing the onboarding answers: "_s + written.error().message);
    co_return bool(written);
}

// A failed removal is logged and goes no further: the task has no result, so the caller carries on
// the same way in both cases.
QCoro::Task<void> cleanOnboardingRecord(AppSharedPreferences& preferences, LogService& log) {
    auto cleaning = preferences.cleanOnboard();
    const auto cleaned = co_await std::move(cleaning);
    if (!cleaned) log.error(u"Removing the onboarding answers: "_s + cleaned.error().message);
}

// The public website's testimonials page; none when no website is configured.
QUrl onboardingTestimonialsUrl() {
    // asText gives a pointer, which is null when there is no text to give; an empty text is
    // treated the same. The empty QUrl returned here and below is how the caller sees that there
    // is no page.
    const QString* site = GeneratedEnvironment::environment().value(u"websiteUrl").asText();
    if (!site || site->isEmpty()) return {};
    QUrl url(*site);
    // Web addresses alone pass: a setting that does not parse or names another scheme, such as
    // ftp, is treated like no website.
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http")) return {};
    // Trailing slashes go first, so that one slash joins the two parts: /site// becomes /site and
    // then /site/testimonials, and a lone / becomes /testimonials. Just the path is replaced; the
    // other parts of the configured address stay.
    QString path = url.path();
    while (path.endsWith(u'/')) path.chop(1);
    url.setPath(path + u"/testimonials"_s);
    return url;
}
}  // namespace

// Wires the onboarding page with its record storage, templates, sign-out and navigation. The route
// to go to at the end is the caller's choice and is moved through, while the testimonials address
// is worked out once, at this call.
OnboardingView::Dependencies ScreenRoutes::onboardingView(GlobalsProvider& container, QString finishedRoute) {
    AppSharedPreferences& preferences = container.appSharedPreferences();
    LogService& log = container.logService();
    GlobalDataHolder& holder = container.globalDataHolder();
    NavigationService& navigation = container.navigationService();
    AuthService& auth = container.authService();
    AccountService& accounts = container.accountService();
    ActivityTemplateService& templates = container.activityTemplateService();
    // The year that loadRecord passes to the parser comes from this corrected clock and is worked
    // out at each load, not when the page is built.
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .account = liveSourceOf(container.selectedDependenciesService().currentAccount),
        .templates = [&templates, &log](std::function<void(const OnboardingView::Dependencies::Templates&)> listener)
            -> std::optional<platform::Subscription> {
            // A failed read is logged here and still passed to the listener, so the page can react
            // to it too. The subscription stays optional, so the page must cope with getting none.
            return templates.activityTemplatesStream(
                [&log, listener](const record_query::Records<ActivityTemplate>& records) {
                    if (!records) log.error(u"Reading the activity templates: "_s + records.error().message);
                    listener(records);
                });
        },
        .loadRecord = [&preferences, &log,
                       &clock]() { return loadOnboardingRecord(preferences, log, clock.dateTimeNow().date().year()); },
        .saveRecord =
            [&preferences, &log](OnboardingEntity record) {
                // The record is moved into the coroutine's own parameter, so neither the page nor
                // this closure has to keep it alive during the write.
                return saveOnboardingRecord(preferences, log, std::move(record));
            },
        .cleanRecord = [&preferences, &log]() { return cleanOnboardingRecord(preferences, log); },
        .urlQueryParams = [&preferences] { return preferences.getUrlQueryParams(); },
        .updateAccount = [&accounts](const QString& accountId,
                                     const platform::ValueMap& fields) { accounts.update(accountId, fields); },
        .submit = [&auth](
                      OnboardingEntity record,
                      QString accountId) { return auth.applyOnBoardDataNew(std::move(record), std::move(accountId)); },
        .logEvent = [&container](GaEvents event) { container.firebaseAnalyticsService().logEvent(event); },
        .signOutWithConfirm =
            [&holder](std::function<void(bool)> told) {
                // This is the one sign-out here that asks first: showConfirm is set, and told is
                // handed over to hear the answer. The other views call signOut with its defaults.
                return holder.signOut({.confirmCallback = std::move(told), .showConfirm = true});
            },
        .navigateToSplash = [&navigation] { navigation.navigateToSplash(); },
        .replaceTo = [&navigation](const QString& route) { navigation.replaceTo(route); },
        .finishedRoute = std::move(finishedRoute),
        .testimonialsUrl = onboardingTestimonialsUrl(),
        .openUrl = [](const QUrl& url) { UrlOpener::open(url); },
        .makeLangSelector = [&container](std::function<void()> onLanguageApplied, QWidget* parent) -> QWidget* {
            return makeLangSelector(
                container, [onLanguageApplied](LangEnum) { onLanguageApplied(); }, parent);
        },
    };
}

OnboardingView* ScreenRoutes::makeOnboardingView(GlobalsProvider& container, QString finishedRoute, QWidget* parent) {
    return new OnboardingView(accountFacts(container), onboardingView(container, std::move(finishedRoute)), parent);
}

// Wires the step after sign-in, which can check the user, describe this computer through the host,
// store and select a device id, and go on to set-up, splash or dashboard. The order of these calls
// is up to the view; the closures keep no state of their own between them.
DesktopPostLogin::Dependencies ScreenRoutes::desktopPostLogin(GlobalsProvider& container) {
    AuthService& auth = container.authService();
    platform::AuthClient& authClient = container.firebaseAuthProvider().instance();
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    GlobalDataHolder& holder = container.globalDataHolder();
    NavigationService& navigation = container.navigationService();
    DeviceIdService& deviceIds = container.deviceIdService();
    const CorrectedClock& clock = container.timeService().clock();
    // Looked up once and captured as a plain pointer, which is null when there is no host. The
    // closures that use it test it first: fetchDeviceInfo answers with an error and lockScreens
    // does nothing.
    DesktopService* desktop = container.desktopServiceIfProvided();
    return {
        .handleUser = [&auth, &authClient]() -> QCoro::Task<bool> {
            // The same check as checkClaims in authView, so a change to one likely belongs in the
            // other.
            auto checking = auth.handleUser(authClient.currentUser());
            auto user = co_await std::move(checking);
            co_return user.has_value();
        },
        .account = liveSourceOf(hub.currentAccount),
        .loggedUser = liveSourceOf(holder.loggedUser),
        .signedInUserMissing =
            [&hub, &holder](std::function<void(const std::optional<bool>&)> listener) {
                // The question is asked again whenever the users are reported. A change of the
                // auth uid alone does not call the listener, since liveUsers is the one thing
                // subscribed to; the uid is read when a list comes in.
                return hub.liveUsers.subscribe(
                    [&holder, listener = std::move(listener)](const std::optional<std::vector<User>>& users) {
                        const auto uid = holder.authUid.currentValue();
                        // Three answers are possible. Until both the users and the uid are known
                        // the answer is none, so that an unloaded list is not taken for a missing
                        // user; after that it is true when signedInUserOf finds nobody in the list
                        // and false when it finds the user.
                        if (!users || !uid) return listener(std::nullopt);
                        listener(SelectedDependenciesService::signedInUserOf(*users, *uid) == nullptr);
                    });
            },
        .accountError = liveSourceOf(hub.currentAccountError),
        .devices = liveSourceOf(hub.liveDevices),
        .isOnBoardRequired = [&auth](Account account, User user) { return auth.isOnBoardRequiredNew(account, user); },
        .fetchDeviceInfo = [desktop]() -> QCoro::Task<platform::Expected<QString>> {
            // The App alone (no host around it) cannot describe the computer it runs on.
            if (!desktop)
                co_return platform::Error{QString(platform::errc::kFailedPrecondition),
                                          u"No host to describe this computer"_s};
            // An error from the bridge is passed on unchanged, in the same Expected type as the
            // error for a missing host, so the view handles both in one way.
            auto fetching = desktop->desktopNativeBridge().fetchDeviceInfo();
            co_return co_await std::move(fetching);
        },
        .now = [&clock] { return clock.now(); },
        .storeDeviceId =
            [&deviceIds](const QString& deviceId) {
                // Storing is started and not awaited, and selecting is a closure of its own below,
                // so the selection of the device does not wait for its id to be stored.
                auto storing = deviceIds.storeDeviceId(deviceId);
                (void)storing;
            },
        .selectDevice = [&holder](const QString& deviceId) { holder.deviceId.add(deviceId); },
        .setupRestoringScript = [&hub](std::optional<bool> enabled) { hub.setupRestoringScript(enabled); },
        .selectionComplete =
            [&holder] {
                // All three ids must be there. Presence is enough here, while selectionComplete of
                // setupDeviceView also turns down an empty id.
                return holder.userId.currentValue() && holder.avatarId.currentValue() &&
                       holder.profileId.currentValue();
            },
        .lockScreens =
            [desktop] {
                if (desktop) desktop->desktopNativeBridge().forceLock();
            },
        .logInfo = [&log = container.logService()](const QString& message) { log.info(message); },
        .replaceTo = [&navigation](const QString& route) { navigation.replaceTo(route); },
        .openSetupDevice =
            [&navigation](const Device& localDevice) {
                // Without a navigator there is nothing to show the page on, and the call ends
                // without an effect.
                NavigatorState* navigator = navigation.navigator();
                if (!navigator) return;
                // The set-up page reads the device back from its stored form and id.
                platform::ValueMap record = localDevice.forRequest().value_or(platform::ValueMap());
                // The id is added whether or not the device gave a stored form: if it gave none,
                // the map starts empty and the page still receives the id.
                record.insert(u"id"_s, localDevice.id);
                navigator->replaceAll(u"/mobile_setup_device"_s, platform::Value(std::move(record)));
            },
        .navigateToSplash = [&navigation] { navigation.navigateToSplash(); },
        .signOut =
            [&holder] {
                auto signingOut = holder.signOut();
                (void)signingOut;  // runs on by itself and ends on the start page
            },
        .navigateToDashboard = [&navigation] { navigation.navigateToDashboard(); },
    };
}

// Wires the device set-up page. The hub is resolved here, while the other services are taken from
// the container when a closure runs.
SetupDeviceView::Dependencies ScreenRoutes::setupDeviceView(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    return {
        .devices = liveSourceOf(hub.liveDevices),
        .setupNewDevice = [&container](Device device) -> QCoro::Task<bool> {
            // This hands back the service's task and is not itself a coroutine, so the captured
            // container is used up before the caller starts to wait.
            return container.deviceService().setupNewDeviceAwaited(std::move(device));
        },
        .setupRestoringScript = [&hub](std::optional<bool> enabled) { hub.setupRestoringScript(enabled); },
        .selectionComplete =
            [&container] {
                GlobalDataHolder& holder = container.globalDataHolder();
                // Walks over pointers to the three id holders and stops at the first that is unset
                // or empty: with user and member ids set and an empty profile id, the answer is
                // false.
                for (const auto* id : {&holder.userId, &holder.avatarId, &holder.profileId}) {
                    const auto value = id->currentValue();
                    if (!value || value->isEmpty()) return false;
                }
                return true;
            },
        .replaceTo = [&container](const QString& route) { container.navigationService().replaceTo(route); },
        .navigateToDashboard = [&container] { container.navigationService().navigateToDashboard(); },
        .makeLangSelector = [&container](std::function<void()> onLanguageApplied, QWidget* parent) -> QWidget* {
            return makeLangSelector(
                container, [onLanguageApplied](LangEnum) { onLanguageApplied(); }, parent);
        },
        .makeHelpButton = [&container](HelpTargetScreen screen, QWidget* parent) -> QWidget* {
            return makeAiHelpButton(container, screen, parent);
        },
    };
}

// Gives the redirect a read of the logged-in user at the moment it asks, where the sign-in view
// gets a live source to follow. It can leave a post-login route in the preferences and go to the
// splash page, or go straight to the member's details.
RedirectToSettingsNotifications::Dependencies ScreenRoutes::redirectToSettingsNotifications(
    GlobalsProvider& container) {
    return {
        .loggedUser = [&container] { return container.globalDataHolder().loggedUser.currentValue(); },
        .setPostLoginRoute =
            [&container](const QString& route) { container.appSharedPreferences().setPostLoginRoute(route); },
        .navigateToSplash = [&container] { container.navigationService().navigateToSplash(); },
        .navigateToAvatarDetails =
            [&container](const QString& avatarId, bool notificationSettings) {
                container.navigationService().navigateToAvatarDetails(avatarId, notificationSettings);
            },
    };
}

RedirectToSettingsNotifications* ScreenRoutes::makeRedirectToSettingsNotifications(GlobalsProvider& container,
                                                                                   QWidget* parent) {
    return new RedirectToSettingsNotifications(accountFacts(container), redirectToSettingsNotifications(container),
                                               parent);
}

// Wires the unlock dialog, which askQuitPin of the desktop user choice shows too. One service both
// compares the entry and reports the lockout, so the two closures must be given the same instance.
UnlockPinDialog::Dependencies ScreenRoutes::unlockPinDialog(GlobalsProvider& container) {
    UnlockPinCodeService& pins = container.unlockPinCodeService();
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    return {
        .comparePin =
            [&pins, &hub, &devices = container.deviceService()](QString entered) {
                return screenRoutesComparePin(pins, hub, devices, std::move(entered));
            },
        .lockoutLeft = [&pins] { return pins.lockoutLeft(); },
        .logWarning =
            [&log = container.logService()](const QString& message) {
                // The warning is tagged by hand with the method and class names, so these texts do
                // not follow by themselves when the dialog is renamed.
                log.warnN(message, platform::ValueMap{{u"methodName"_s, u"_validatePinCode"_s},
                                                      {u"className"_s, u"UnlockPinDialog"_s}});
            },
    };
}

// Wires the quit dialog around the same service that the unlock dialog uses, with the quit code in
// place of the device's PIN. What quitting means is left to the caller: onQuit is moved through
// and not called here.
QuitShortcutDialog::Dependencies ScreenRoutes::quitShortcutDialog(GlobalsProvider& container,
                                                                  std::function<void()> onQuit) {
    UnlockPinCodeService& pins = container.unlockPinCodeService();
    QuitShortcutService& codes = container.quitShortcutService();
    return {
        .checkCode = [&pins, &codes](QString entered) { return screenRoutesCheckQuitCode(pins, codes, entered); },
        .lockedText =
            [&pins] {
                const auto left = pins.lockoutLeft();
                // An empty text stands for no lockout; while one runs, the wording is borrowed
                // from the unlock dialog, so both dialogs say the same.
                return left ? UnlockPinDialog::lockedOutText(*left) : QString();
            },
        .onQuit = std::move(onQuit),
    };
}
