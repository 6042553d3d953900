/*
 * Builds the dependency bundle of the add-member wizard from container services and registers the
 * opener that shows it. The closures refer to the services instead of copying them, so the
 * container has to outlive an open wizard. Live sources from the state hub feed the wizard, while
 * storing the member goes through the avatar service and the invitation through the user service.
 * A new bundle is made at each opening.
 */
#include "app/root/add_user_routes.h"

#include "app/main/globals_provider.h"
#include "app/routing/openers.h"
#include "app/services/avatar_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/user_service.h"
#include "app/services/uuid_service.h"

AddUserDialog::Dependencies AddUserRoutes::addUserDialog(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    UUIDService& uuids = container.uuidService();
    UserService& users = container.userService();
    AvatarService& avatars = container.avatarService();
    AddUserDialog::Dependencies dependencies{
        .account = liveSourceOf(hub.currentAccount),
        .modes = liveSourceOf(hub.liveModes),
        .avatars = liveSourceOf(hub.liveAvatars),
        .newId = [&uuids] { return uuids.generateUUID(); },
        .isEmailUsed = [&users](QString email) { return users.isEmailAlreadyUsed(std::move(email), QString()); },
        .addMember =
            [&avatars](User user, Avatar avatar, QStringList modeIds) {
                return avatars.addMember(std::move(user), std::move(avatar), std::move(modeIds));
            },
        // A pending login: the member's login exists once the mailed link is followed.
        .sendInvitation =
            [&users](QString userId, QString email, QString password) {
                return users.inviteEmailLogin(std::move(userId), std::move(email), std::move(password));
            },
        .pictureEditor = {},
        .editDay =
            [](QWidget* from, qint64 freeSeconds, qint64 tokenSeconds, QString day) {
                return AvatarAllowanceTimeDialog::open(from, freeSeconds, tokenSeconds, std::move(day));
            },
        .showToast = [&container](const ToastOptions& toast) { TopToast::show(container.toastOverlay(), toast); },
    };
    // Checked while the bundle is built: an unfilled slot leaves pictureEditor empty, so filling
    // the slot later has no effect on a wizard that is already open.
    if (Openers::current().avatarImageEditorInline)
        dependencies.pictureEditor = [](QWidget* parent, const Avatar& avatar,
                                        std::function<void(const Avatar&)> onChanged) -> QWidget* {
            // Looked up again at the call, since the registry may have changed in between; an
            // emptied slot then gives a null widget.
            const auto& make = Openers::current().avatarImageEditorInline;
            return make ? make(parent, avatar, std::move(onChanged)) : nullptr;
        };
    return dependencies;
}

void AddUserRoutes::fillOpeners(Openers& openers, GlobalsProvider& container) {
    openers.addUser = [&container](QWidget* from) { return AddUserDialog::open(from, addUserDialog(container)); };
}
