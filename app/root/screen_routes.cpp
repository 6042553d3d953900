#include "app/root/screen_routes.h"

#include "app/main/globals_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/online_status_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"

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

DueTimeWidget::Dependencies ScreenRoutes::dueTimeWidget(GlobalsProvider& container) {
    const CorrectedClock& clock = container.timeService().clock();
    return {.now = [&clock] { return clock.dateTimeNow(); }};
}

AdvancedTableWidget::Dependencies ScreenRoutes::dataTable(GlobalsProvider& container) {
    const CorrectedClock& clock = container.timeService().clock();
    return {.dateTimeNow = [&clock] { return clock.dateTimeNow(); },
            .fileSaver = std::make_shared<NativeCsvFileSaver>(),
            .showError = {}};
}

OfflineWidget* ScreenRoutes::makeOfflineWidget(GlobalsProvider& container, QWidget* parent) {
    return new OfflineWidget(offlineWidget(container), parent);
}

AvatarListScreen* ScreenRoutes::makeAvatarList(GlobalsProvider& container, QWidget* parent) {
    return new AvatarListScreen(avatarList(container), parent);
}
