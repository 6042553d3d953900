#include "app/root/screen_routes.h"

#include "app/main/globals_provider.h"
#include "app/services/avatar_service.h"
#include "app/services/online_status_service.h"

namespace {
// The selected account's avatars as a read-only live list. The avatar service calls
// back with every new list; without a selected account nothing arrives.
LiveSource<std::vector<Avatar>> liveAvatarsOf(AvatarService& avatars) {
    return [&avatars](std::function<void(const std::optional<std::vector<Avatar>>&)> listener) {
        return avatars.avatarsStream(
            [listener = std::move(listener)](const std::vector<Avatar>& list) { listener(list); });
    };
}
}  // namespace

OfflineWidget::Dependencies ScreenRoutes::offlineWidget(GlobalsProvider& container) {
    return {.status = liveSourceOf(container.onlineStatusService().status)};
}

AvatarListScreen::Dependencies ScreenRoutes::avatarList(GlobalsProvider& container) {
    return {.avatars = liveAvatarsOf(container.avatarService())};
}

OfflineWidget* ScreenRoutes::makeOfflineWidget(GlobalsProvider& container, QWidget* parent) {
    return new OfflineWidget(offlineWidget(container), parent);
}

AvatarListScreen* ScreenRoutes::makeAvatarList(GlobalsProvider& container, QWidget* parent) {
    return new AvatarListScreen(avatarList(container), parent);
}
