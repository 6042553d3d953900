/*
 * Builds the activity preview and the consequences strip inside it, and shows the preview. The
 * preview receives live family data and callbacks into the activity, template and action services,
 * and makes its strip through makeConsequences, which leads back to makeConsequencesWidget.
 * Choosing bonuses and editing go through the opener registry, which has to be filled before the
 * preview's dependencies are built. The closures refer to the container, its services and the
 * clock, so these must outlive the preview.
 */
#include "app/root/preview_activity_routes.h"

#include "app/dialogs/activity/delete_scheduled_activity_dialog.h"
#include "app/main/globals_provider.h"
#include "app/root/activity_editor_routes.h"
#include "app/root/screen_routes.h"
#include "app/root/speech_routes.h"
#include "app/routing/openers.h"
#include "app/services/action_service.h"
#include "app/services/activity_service.h"
#include "app/services/activity_template_service.h"
#include "app/services/corrected_clock.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/utils/secure_platform.h"
#include "app/widget/overlay/top_styled_toast.h"

using namespace Qt::StringLiterals;

// The current time is handed over as a function, not as a value, so the strip gets the clock's
// time at each call instead of the time it was built.
ConsequencesWidget::Dependencies PreviewActivityRoutes::consequencesWidget(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .modeRules = liveSourceOf(hub.liveModeRules),
        .modes = liveSourceOf(hub.liveModes),
        .now = [&clock] { return clock.dateTimeNow(); },
    };
}

// Only these five values of the activity reach the strip, not the activity itself. A strip that
// needs a further field has to get it through this list.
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

// Activity reads, updates, deletes, rejecting and undoing run through one ActivityService, while a
// template is deleted through its own service. canReadActivities asks isBound() at each call, so
// its answer can change while the preview is open; evidenceUploadable is settled here, once.
MobilePreviewActivity::Dependencies PreviewActivityRoutes::previewActivity(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    ActivityService& activities = container.activityService();
    ActivityTemplateService& templates = container.activityTemplateService();
    ActionService& actions = container.actionService();
    const CorrectedClock& clock = container.timeService().clock();
    // The bonus chooser and the activity editor are taken from the registry now, while the
    // dependencies are built. A slot filled after this point does not reach a preview that already
    // has its dependencies.
    const Openers& openers = Openers::current();
    return {
        .facts = ScreenRoutes::accountFacts(container),
        .bonuses = liveSourceOf(hub.liveBonuses),
        .avatars = liveSourceOf(hub.liveAvatars),
        .selectedAvatar = liveSourceOf(hub.selectedAvatar),
        .now = [&clock] { return clock.dateTimeNow(); },
        .makeConsequences = [&container](const Activity& activity, QWidget* parent) -> QWidget* {
            // Goes through the container again for each strip, so the strip gets its own live
            // sources and does not borrow the preview's.
            return makeConsequencesWidget(container, activity, parent);
        },
        .speeker = SpeechRoutes::speeker(container),
        .canReadActivities = [&activities] { return activities.isBound(); },
        .readActivity = [&activities](QString id) { return activities.activityFuture(std::move(id)); },
        .updateActivity = [&activities](const QString& id,
                                        platform::ValueMap fields) { activities.update(id, std::move(fields)); },
        .rejectActivity =
            [&activities](Activity activity, std::optional<Avatar> actor, std::vector<Avatar> avatars) {
                return activities.rejectActivity(std::move(activity), std::move(actor), std::move(avatars));
            },
        .undoActivity =
            [&activities](Activity activity, std::optional<Avatar> actor) {
                return activities.undoActivity(std::move(activity), std::move(actor));
            },
        .deleteActivity = [&activities](QString id) { return activities.removeAndWait(std::move(id)); },
        .deleteTemplate = [&templates](QString id) { return templates.removeAndWait(std::move(id)); },
        .logDeleted = [&actions](
                          const Activity& activity, const std::optional<Avatar>& actor,
                          const std::optional<Avatar>& assigned) { actions.deleteActivity(activity, actor, assigned); },
        .chooseBonuses = openers.chooseBonuses,
        .editActivity = openers.activityEditor,
        .deleteScheduled =
            [&container](QWidget* from, const Activity& occurrence, const Activity& parentSchedule,
                         const Avatar& assigned) {
                // The delete dialog's dependencies are built only when the user gets this far. It
                // needs both the single occurrence and the schedule behind it, so the two must not
                // be swapped: they have the same type and the compiler would accept it.
                return DeleteScheduledActivityDialog::open(from, ActivityEditorRoutes::deleteScheduledDialog(container),
                                                           occurrence, parentSchedule, assigned);
            },
        .showToast = [&container](
                         const QString& text,
                         ToastType type) { TopToast::show(container.toastOverlay(), {.text = text, .type = type}); },
        .evidenceUploadable = SecurePlatform::isAnyMobile(),
    };
}

// Returns nothing to the caller about how the preview ended; changes made in it go out through the
// callbacks in its dependencies.
void PreviewActivityRoutes::openPreviewActivity(GlobalsProvider& container, QWidget* from, const Activity& activity,
                                                bool showAssignees) {
    auto showing = MobilePreviewActivity::open(from, previewActivity(container),
                                               {.activity = activity, .showAssignees = showAssignees});
    (void)showing;
}
