/*
 * Builds the dependencies of the checklist and tags sheets and opens each sheet on an activity
 * passed by value, returning the sheet's own task.
 */
#include "app/root/activity_sheet_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/services/activity_service.h"
#include "app/services/corrected_clock.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"

ManageActivityChecklistDialog::Dependencies ActivitySheetRoutes::checklistDialog(GlobalsProvider& container) {
    // The lambda below refers to the time service's clock through this reference, so it remains
    // usable after the return.
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .facts = ScreenRoutes::accountFacts(container),
        .selectedAvatar = liveSourceOf(container.selectedDependenciesService().selectedAvatar),
        .now = [&clock] { return clock.dateTimeNow(); },
    };
}

ManageActivityTagsDialog::Dependencies ActivitySheetRoutes::tagsDialog(GlobalsProvider& container) {
    // The service is captured by reference and asked for tags when the sheet calls, not while the
    // dependencies are built.
    ActivityService& activities = container.activityService();
    return {
        .facts = ScreenRoutes::accountFacts(container),
        .selectedAvatar = liveSourceOf(container.selectedDependenciesService().selectedAvatar),
        .suggestionTags = [&activities] { return activities.getSuggestionTags(); },
    };
}

QCoro::Task<std::optional<Activity>> ActivitySheetRoutes::openChecklist(GlobalsProvider& container, QWidget* from,
                                                                        Activity activity) {
    // The activity is moved into the sheet, so the caller's object is untouched and changes arrive
    // through the awaited result.
    return ManageActivityChecklistDialog::open(from, checklistDialog(container), std::move(activity));
}

QCoro::Task<std::optional<Activity>> ActivitySheetRoutes::openTags(GlobalsProvider& container, QWidget* from,
                                                                   Activity activity) {
    return ManageActivityTagsDialog::open(from, tagsDialog(container), std::move(activity));
}
