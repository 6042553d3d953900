/*
 * Supplies the mode editor's applications tab and the category picker that the tab opens. The
 * editor calls the factory, which builds the tab with its dependencies; the tab's selectCategories
 * callback then opens the picker with dependencies of its own. Both read the same live category
 * and device lists, so a change stored through one reaches the other by way of those lists. The
 * container is captured by reference and must outlive the tab and the picker.
 */
#include "app/root/mode_apps_tab_routes.h"

#include "app/main/globals_provider.h"
#include "app/routing/openers.h"
#include "app/services/app_category_service.h"
#include "app/services/profile_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/top_styled_toast.h"

SelectAppCategoryView::Dependencies ModeAppsTabRoutes::categoryPicker(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    return {
        .categories = liveSourceOf(hub.liveAppCategories),
        .devices = liveSourceOf(hub.liveDevices),
        .editCategory =
            [](QWidget* from, const std::optional<AppCategory>& category) {
                // The slot is read when the user edits a category, not when the picker is built.
                // With no dialog registered the edit does nothing.
                const auto& opener = Openers::current().appCategoryDialog;
                if (!opener) return;
                // The dialog saves the category; the picker follows the live list.
                guarded(from, opener(from, category), [](const std::optional<AppCategory>&) {});
            },
    };
}

// The two update callbacks return the service's task, so the tab can wait for the outcome of a
// write.
MobileModeAppsTab::Dependencies ModeAppsTabRoutes::appsTab(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    ProfileService& profiles = container.profileService();
    AppCategoryService& categories = container.appCategoryService();
    return {
        .categories = liveSourceOf(hub.liveAppCategories),
        .devices = liveSourceOf(hub.liveDevices),
        .updateMode = [&profiles](QString modeId,
                                  platform::ValueMap fields) { return profiles.updateAndWait(modeId, fields); },
        .updateCategory = [&categories](AppCategory category) { return categories.updateAwaited(category); },
        .selectCategories =
            [&container](QWidget* from, SelectAppCategoryViewType type, QStringList selected) {
                // The picker's dependencies are built afresh for each opening; `selected` is the
                // tab's current choice, moved into the picker.
                return SelectAppCategoryView::open(from, categoryPicker(container), type, std::move(selected));
            },
        .showToast = [&container](
                         const QString& text,
                         ToastType type) { TopToast::show(container.toastOverlay(), {.text = text, .type = type}); },
    };
}

ModeEditorTabFactory ModeAppsTabRoutes::appsTabFactory(GlobalsProvider& container) {
    // Only the container is captured. The dependencies are built each time the editor asks for a
    // tab, so tabs made by one factory share no state beyond the services.
    return [&container](const QString& modeId, ModeEditorTab::UpdateMode updateMode,
                        QWidget* parent) -> ModeEditorTab* {
        return new MobileModeAppsTab(appsTab(container), modeId, std::move(updateMode), parent);
    };
}
