#include "app/root/preview_activity_routes.h"

#include "app/main/globals_provider.h"
#include "app/services/corrected_clock.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/widget/overlay/blurred_popup.h"

ConsequencesWidget::Dependencies PreviewActivityRoutes::consequencesWidget(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .modeRules = liveSourceOf(hub.liveModeRules),
        .modes = liveSourceOf(hub.liveModes),
        .now = [&clock] { return clock.dateTimeNow(); },
    };
}

ConsequencesWidget* PreviewActivityRoutes::makeConsequencesWidget(GlobalsProvider& container, const Activity& activity,
                                                                  QWidget* parent) {
    return new ConsequencesWidget(consequencesWidget(container),
                                  {.timeSlot = activity.timeSlot,
                                   .createdAt = activity.createdAt,
                                   .consequencesModeRuleId = activity.consequencesModeRuleId,
                                   .consequencesNoRewards = activity.consequencesNoRewards,
                                   .completedNoRewards = activity.completedNoRewards},
                                  parent);
}

MobilePreviewActivity::Dependencies PreviewActivityRoutes::previewActivity(GlobalsProvider& container) {
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .avatars = liveSourceOf(container.selectedDependenciesService().liveAvatars),
        .now = [&clock] { return clock.dateTimeNow(); },
        .makeConsequences = [&container](const Activity& activity, QWidget* parent) -> QWidget* {
            return makeConsequencesWidget(container, activity, parent);
        },
    };
}

void PreviewActivityRoutes::openPreviewActivity(GlobalsProvider& container, QWidget* from, const Activity& activity,
                                                bool showAssignees) {
    auto* preview = new MobilePreviewActivity(previewActivity(container), activity, showAssignees);
    QObject::connect(preview, &MobilePreviewActivity::closeRequested, preview, [preview] {
        if (BlurredPopup* layer = BlurredPopup::containing(preview)) layer->finish();
    });
    auto showing = PopupStack::showInPopup(from, preview);
    (void)showing;
    if (BlurredPopup* layer = BlurredPopup::containing(preview)) layer->setClosableByEscape(true);
}
