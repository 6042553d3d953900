/*
 * Supplies the template catalogue tab with live templates, avatars and account, and with the calls
 * it makes on them. makeCatalogueTab passes the screen arguments on unchanged beside these
 * dependencies. The template service, the hub, the holder and the container are captured by
 * reference, so they must outlive the tab.
 */
#include "app/root/template_catalogue_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/services/activity_template_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/widget/overlay/top_styled_toast.h"

TemplateCatalogueTab::Dependencies TemplateCatalogueRoutes::catalogueTab(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    ActivityTemplateService& templates = container.activityTemplateService();
    GlobalDataHolder& holder = container.globalDataHolder();
    // isManager is asked at each call and counts an unknown value as false, so manager rights
    // apply only once the holder has them. deleteTemplate returns the service's result, which lets
    // the tab act on the outcome.
    return {
        .templates = liveSourceOf(hub.liveActivityTemplates),
        .avatars = liveSourceOf(hub.liveAvatars),
        .account = liveSourceOf(hub.currentAccount),
        .isManager = [&holder] { return holder.isManager.currentValue().value_or(false); },
        .currentActivities = [&hub](const QString& avatarId) { return hub.currentActivities(avatarId); },
        .now = [] { return TimeService::now(); },
        .deleteTemplate = [&templates](QString id) { return templates.removeAndWait(std::move(id)); },
        .showToast = [&container](
                         const QString& text,
                         ToastType type) { TopToast::show(container.toastOverlay(), {.text = text, .type = type}); },
        .table = ScreenRoutes::dataTable(container),
    };
}

QWidget* TemplateCatalogueRoutes::makeCatalogueTab(GlobalsProvider& container,
                                                   const ActivitiesScreenArguments& arguments, QWidget* parent) {
    return new TemplateCatalogueTab(catalogueTab(container), arguments, parent);
}
