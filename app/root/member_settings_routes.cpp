/*
 * Builds a member's settings sheet and the work behind it: its tabs, the PIN and password steps,
 * the deletion of the member and the ways the sheet is opened. The views get their data as live
 * sources and their actions as callbacks, so this is where they meet the container's services. A
 * route or an opener is first turned into sheet arguments; the sheet then asks for its tabs by
 * index, and each tab is made with its own set of dependencies. Those callbacks hold the container
 * or its services by pointer or reference, so the container must outlive every view made here.
 */
#include "app/root/member_settings_routes.h"

#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/root/member_email_routes.h"
#include "app/root/member_time_routes.h"
#include "app/root/picture_routes.h"
#include "app/root/screen_routes.h"
#include "app/routing/openers.h"
#include "app/services/action_service.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/auth_service.h"
#include "app/services/avatar_service.h"
#include "app/services/email_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/services/user_service.h"
#include "app/ui/mobile_pin_verify/mobile_pin_verify_view.h"
#include "app/utils/loc_key.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/user_card/edit_avatar_image_widget.h"

#include <QTimer>

#include <algorithm>

#include <memory>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

// True only when the dialog closes with a boolean true. Dismissing it gives no such result and
// counts as a no, so the PIN stays.
QCoro::Task<bool> memberSettingsConfirmRemovePin(QWidget* from) {
    auto* dialog = new MobileConfirmDialog({.title = locText(u"page_user"_s, u"delete_pin_title"_s),
                                            .message = locText(u"page_user"_s, u"delete_pin_message"_s),
                                            .submitType = ConfirmDialogSubmitType::DELETE_DELAY,
                                            .delaySeconds = 3});
    auto showing = PopupStack::showInPopup(from, dialog);
    const BlurredPopup::Result result = co_await std::move(showing);
    co_return result && result->typeId() == QMetaType::Bool && result->toBool();
}

// Tells whether a new PIN was stored, not how the popup was closed: the popup's own result is
// ignored and the answer comes from the save callback.
QCoro::Task<bool> memberSettingsChooseNewPin(GlobalsProvider* container, QWidget* from, Avatar avatar,
                                             MobileAvatarDetailsSettingsTab::SavePin save) {
    MobilePinVerifyView::Options options;
    options.type = PinViewType::POPUP;
    options.avatar = avatar;
    options.currentAvatar = container->selectedDependenciesService().selectedAvatar.currentValue();
    // Shared between this coroutine and the save callback, which the popup keeps a copy of; a
    // reference to a local could outlast this frame. Each attempt overwrites the flag, so the last
    // one counts: a failed save followed by a successful one gives true, and closing without any
    // attempt leaves false.
    auto stored = std::make_shared<bool>(false);
    options.saveNewPin = [save, stored](QString pin) -> QCoro::Task<bool> {
        auto saving = save(std::move(pin));
        *stored = co_await std::move(saving);
        // The same outcome also goes back to the PIN view that asked for the save.
        co_return *stored;
    };
    auto showing = MobilePinVerifyView::showPopup(from, ScreenRoutes::mobilePinVerify(*container), std::move(options));
    co_await std::move(showing);
    co_return *stored;
}

// Reduces the service's result to success or failure; the details of an error are not passed on to
// the tab.
QCoro::Task<bool> memberSettingsUnlink(UserService& users, QString userId) {
    auto unlinking = users.unlinkUser(std::move(userId));
    co_return bool(co_await std::move(unlinking));
}

// The service's failure is logged by it; the parent reads a plain sentence.
QCoro::Task<std::optional<QString>> memberSettingsPasswordReset(AuthService& auth, QString email) {
    auto sending = auth.sendRecoveryEmail(std::move(email));
    if (co_await std::move(sending)) co_return std::nullopt;
    co_return locText(u"page_user"_s, u"reset_password_failed"_s);
}

// The device list serves only as the signal to look again: the listener gets the hub's own answer,
// not the list, so the rule for what counts as a box stays in one place. The returned subscription
// is that of the device list.
LiveSource<bool> memberSettingsHasBox(SelectedDependenciesService& hub) {
    return [&hub](std::function<void(const std::optional<bool>&)> listener) {
        return hub.liveDevices.subscribe(
            [&hub, listener](const std::optional<std::vector<Device>>&) { listener(hub.hasKestrovaBox()); });
    };
}

}  // namespace

MobileAvatarDetailsSettingsTab::Dependencies MemberSettingsRoutes::detailsTab(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    AvatarService& avatars = container.avatarService();
    UserService& users = container.userService();
    // Captured as a pointer so the callbacks can look things up when they run. The toast overlay,
    // for one, is fetched anew for each toast and not fixed at the moment the tab is built.
    GlobalsProvider* provider = &container;
    MobileAvatarDetailsSettingsTab::Dependencies dependencies{
        .avatars = liveSourceOf(hub.liveAvatars),
        .users = liveSourceOf(hub.liveUsers),
        .selectedAvatar = liveSourceOf(hub.selectedAvatar),
        .isManager = liveSourceOf(container.globalDataHolder().isManager),
        .updateAvatar = [&avatars](
                            QString avatarId,
                            ValueMap fields) { return avatars.updateAndWait(std::move(avatarId), std::move(fields)); },
        .updateUser = [&users](QString userId,
                               ValueMap fields) { return users.updateAndWait(std::move(userId), std::move(fields)); },
        .chooseNewPin =
            [provider](QWidget* from, Avatar avatar, MobileAvatarDetailsSettingsTab::SavePin save) {
                return memberSettingsChooseNewPin(provider, from, std::move(avatar), std::move(save));
            },
        .confirmRemovePin = [](QWidget* from) { return memberSettingsConfirmRemovePin(from); },
        .makePicture = [provider](QWidget* parent, const Avatar& avatar,
                                  std::function<void(const Avatar&)> onChanged) -> QWidget* {
            // Adapts the tab's plain callback to the coroutine the picture widget expects. Nothing
            // in it awaits, so it is finished when the call returns and does not read its captures
            // later.
            auto report = [onChanged](Avatar changed) -> QCoro::Task<void> {
                if (onChanged) onChanged(changed);
                co_return;
            };
            return new EditAvatarImageWidget(avatar, AvatarImageEditViewType::POPUP, report,
                                             PictureRoutes::editAvatarImage(*provider), parent);
        },
        .signOut =
            [provider] {
                // Nobody waits for the sign-out: the coroutine goes on by itself after the task is
                // dropped, and the tab learns nothing of its outcome.
                auto signingOut = provider->globalDataHolder().avatarSignOut();
                (void)signingOut;
            },
        .showToast = [provider](const ToastOptions& toast) { TopToast::show(provider->toastOverlay(), toast); },
    };
    // Filled in after the rest because it copies the toast callback from the finished structure,
    // so the email block and the tab report in the same place.
    dependencies.emailBlock = {
        .validateEmail = [](QString email) { return EmailService::instance().validateEmail(std::move(email)); },
        .unlinkEmail = [&users](QString userId) { return memberSettingsUnlink(users, std::move(userId)); },
        .sendPasswordReset =
            [provider](QString email) {
                return memberSettingsPasswordReset(provider->authService(), std::move(email));
            },
        .changeEmail =
            [provider](QWidget* from, std::optional<QString> currentEmail, QString userId) {
                MemberEmailRoutes::openChangeEmail(*provider, from, std::move(currentEmail), std::move(userId));
            },
        .resendInvitation = MemberEmailRoutes::resendInvitation(container),
        .showToast = dependencies.showToast,
    };
    return dependencies;
}

QWidget* MemberSettingsRoutes::makeDetailsTab(GlobalsProvider& container, const QString& avatarId, QWidget* parent) {
    return new MobileAvatarDetailsSettingsTab(detailsTab(container), avatarId, parent);
}

SettingsNotificationsMobileWeb::Dependencies MemberSettingsRoutes::notificationsTab(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    AvatarService& avatars = container.avatarService();
    UserService& users = container.userService();
    GlobalsProvider* provider = &container;
    return {
        .avatars = liveSourceOf(hub.liveAvatars),
        .users = liveSourceOf(hub.liveUsers),
        .hasBox = memberSettingsHasBox(hub),
        .updateUser = [&users](QString userId,
                               ValueMap fields) { return users.updateAndWait(std::move(userId), std::move(fields)); },
        .updateWarning = [&avatars](
                             QString avatarId,
                             qint64 seconds) { return avatars.updateAllowanceWarning(std::move(avatarId), seconds); },
        .now = [] { return TimeService::now(); },
        .fields = ScreenRoutes::fieldDependencies(container),
        .showToast = [provider](const ToastOptions& toast) { TopToast::show(provider->toastOverlay(), toast); },
    };
}

QWidget* MemberSettingsRoutes::makeNotificationsTab(GlobalsProvider& container, const QString& avatarId,
                                                    QWidget* parent) {
    return new SettingsNotificationsMobileWeb(notificationsTab(container), avatarId, parent);
}

// Removes a member in a fixed order: login, avatar, then the user document or just its link to the
// avatar. Each awaited step must succeed before the next starts, and the first failure returns
// false, leaving the later records as they are. The avatar is taken by value because it is needed
// after several awaits.
QCoro::Task<bool> MemberSettingsRoutes::deleteMember(GlobalsProvider& container, Avatar avatar) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    UserService& users = container.userService();
    std::optional<User> user;
    // The live list is tried first to save a read. The match is copied out of the list, which may
    // be replaced while the later steps wait.
    if (const auto& list = hub.liveUsers.currentValue())
        for (const User& candidate : *list)
            if (candidate.id == avatar.userId) user = candidate;
    // A user missing from the live list is read from the service. If that finds none either, the
    // avatar is still removed and the deletion counts as done.
    if (!user) {
        auto reading = users.userFuture(avatar.userId);
        user = co_await std::move(reading);
    }
    // The user goes only with its last member and when no other family links it.
    const QString accountId = container.globalDataHolder().accountId.currentValue().value_or(QString());
    // Stays false when no user was found. Example: deleting a1 in family f1, a user with avatars
    // {a1} and accounts {f1} goes; with avatars {a1, a2}, or accounts {f1, f2}, it stays. Without
    // a current account the id is empty, so any linked family counts as another one and the user
    // is kept.
    bool userGoes = false;
    if (user) {
        const bool otherMember = std::any_of(user->avatarsMap.begin(), user->avatarsMap.end(),
                                             [&](const auto& entry) { return entry.first != avatar.id; });
        const bool otherFamily = std::any_of(user->accountsMap.begin(), user->accountsMap.end(),
                                             [&](const auto& entry) { return entry.first != accountId; });
        userGoes = !otherMember && !otherFamily;
    }
    // The login goes first, so a member that is gone never leaves one that still opens
    // the family; when it cannot be removed nothing is deleted.
    if (userGoes && (user->email || user->googleId)) {
        auto unlinking = users.unlinkUser(user->id);
        if (!co_await std::move(unlinking)) co_return false;
    }
    // Reported before the avatar is removed, and only when there is a current avatar to name as
    // the one acting; without one the deletion goes on unreported.
    if (const std::optional<Avatar> current = hub.getCurrentAvatar())
        container.actionService().deleteUser(avatar, *current);
    auto removing = container.avatarService().removeAndWait(avatar.id);
    if (!co_await std::move(removing)) co_return false;
    if (!user) co_return true;  // no user document: nothing more to remove
    // The dotted key addresses a single entry of the map: for avatar a1 it is avatarsMap.a1, so
    // the user's other members are not part of the update.
    if (!userGoes) {
        // The user goes on with its other members: only this one leaves it.
        auto leaving = users.updateAndWait(user->id, ValueMap{{u"avatarsMap."_s + avatar.id, Value::deleteField()}});
        co_return co_await std::move(leaving);
    }
    auto deleting = users.removeAndWait(user->id);
    co_return co_await std::move(deleting);
}

MobileAvatarSettingsView::Dependencies MemberSettingsRoutes::settingsView(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    GlobalDataHolder& holder = container.globalDataHolder();
    GlobalsProvider* provider = &container;
    return {
        .avatars = liveSourceOf(hub.liveAvatars),
        .selectedAvatar = liveSourceOf(hub.selectedAvatar),
        .isManager = liveSourceOf(holder.isManager),
        .loggedUserId = [&holder]() -> std::optional<QString> {
            // Asked at each call and not stored, so the view sees whoever is logged in at that
            // moment, or none.
            if (const auto& user = holder.loggedUser.currentValue()) return user->id;
            return std::nullopt;
        },
        .appVersion = AppSharedPreferences::appVersion(),
        .makeTab = [provider](int tab, const QString& avatarId, QWidget* parent) -> QWidget* {
            // The indices are the same 0 to 3 that argsFromRoute lets through, so a tab added here
            // needs its range widened too. Any other index gives no widget.
            switch (tab) {
            case 0: return makeDetailsTab(*provider, avatarId, parent);
            case 1: return MemberTimeRoutes::makeBaseTimeTab(*provider, avatarId, parent);
            case 2: return MemberTimeRoutes::makeModesTab(*provider, avatarId, parent);
            case 3: return makeNotificationsTab(*provider, avatarId, parent);
            default: return nullptr;
            }
        },
        .deleteMember = [provider](Avatar avatar) { return deleteMember(*provider, std::move(avatar)); },
        .openSummary =
            [provider](const QString& avatarId) {
                // After the sheet has gone.
                QTimer::singleShot(
                    0, [provider, avatarId] { provider->navigationService().navigateToAvatarDetails(avatarId); });
            },
        .showToast = [provider](const ToastOptions& toast) { TopToast::show(provider->toastOverlay(), toast); },
    };
}

MobileAvatarSettingsView* MemberSettingsRoutes::makeSettingsView(GlobalsProvider& container,
                                                                 MobileAvatarSettingsArgs args, QWidget* parent) {
    return new MobileAvatarSettingsView(settingsView(container), std::move(args), parent);
}

// Opens the sheet and returns at once without waiting for it to close; whatever the sheet does
// from then on runs through its callbacks.
void MemberSettingsRoutes::openAvatarSettings(GlobalsProvider& container, QWidget* from,
                                              MobileAvatarSettingsArgs args) {
    auto* view = makeSettingsView(container, std::move(args), nullptr);
    // The layer is looked up when the signal arrives, since the view is not in one yet at this
    // point. With the view as context object, the connection ends together with it.
    QObject::connect(view, &MobileAvatarSettingsView::closeRequested, view, [view] {
        if (BlurredPopup* layer = BlurredPopup::containing(view)) layer->finish();
    });
    auto showing = PopupStack::showInModalBottomSheet(from, view);
    (void)showing;
    // Has to follow the show call: the view is made without a parent and is in no popup layer
    // before that.
    if (BlurredPopup* layer = BlurredPopup::containing(view)) layer->setClosableByEscape(true);
}

// Reads the arguments leniently: anything missing or of the wrong type leaves the default in
// place, and arguments that are no map give the defaults throughout.
MobileAvatarSettingsArgs MemberSettingsRoutes::argsFromRoute(const platform::Value& arguments) {
    MobileAvatarSettingsArgs args;
    const ValueMap* map = arguments.asMap();
    if (!map) return args;
    // Two keys are accepted, and the first that holds an integer decides. With initialTab as text
    // and tab 3 the result is 3; with initialTab 7 and tab 2 it is 0, because 7 is out of range
    // and the loop ends there without looking at tab.
    for (const QString& key : {u"initialTab"_s, u"tab"_s}) {
        if (const Value* tab = map->find(key); tab && tab->isInteger()) {
            const qint64 index = tab->asInteger().value_or(0);
            // The range is checked on the 64-bit value, before narrowing to int, so a huge number
            // cannot wrap round into a valid index.
            args.initialTab = index >= 0 && index <= 3 ? int(index) : 0;
            break;
        }
    }
    // An empty id is treated like a missing one and leaves the field unset.
    if (const Value* id = map->find(u"avatarId"_s); id && id->isText() && !id->asText()->isEmpty())
        args.avatarId = *id->asText();
    return args;
}

Navigator::Route MemberSettingsRoutes::route(GlobalsProvider& container, const RouteSettings& settings) {
    Navigator::Route route{settings, {}};
    GlobalsProvider* provider = &container;
    // Parsed once when the route is built; the overlay callback keeps its own copy and passes a
    // fresh one on, so it can be run more than once.
    const MobileAvatarSettingsArgs args = argsFromRoute(settings.arguments);
    route.overlay = [provider, args](QWidget* over) { openAvatarSettings(*provider, over, args); };
    return route;
}

void MemberSettingsRoutes::fillOpeners(Openers& openers, GlobalsProvider& container) {
    openers.avatarSettings = [&container](QWidget* from, const QString& avatarId, int initialTab) {
        MobileAvatarSettingsArgs args{.initialTab = initialTab};
        // Callers pass an empty string for no particular member; it becomes an unset id, just as
        // for a route.
        if (!avatarId.isEmpty()) args.avatarId = avatarId;
        ScreenRoutes::openAvatarSettings(container, from, std::move(args));
    };
}
