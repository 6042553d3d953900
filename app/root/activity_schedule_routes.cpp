/*
 * Supplies the schedule dialog with time, ids, live modes and the reminder chooser, and publishes
 * its opening as the slot that the activity editor calls.
 */
#include "app/root/activity_schedule_routes.h"

#include "app/dialogs/activity/reminder_dialog.h"
#include "app/main/globals_provider.h"
#include "app/routing/openers.h"
#include "app/services/corrected_clock.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/services/uuid_service.h"

ManageActivityScheduleDialog::Dependencies ActivityScheduleRoutes::scheduleDialog(GlobalsProvider& container) {
    // The clock belongs to the time service, so the lambda's reference to it outlasts this
    // function.
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .now = [&clock] { return clock.dateTimeNow(); },
        .newUuid = [&container] { return container.uuidService().generateUUID(); },
        .modes = liveSourceOf(container.selectedDependenciesService().liveModes),
        .chooseReminder = [](QWidget* from,
                             std::vector<Reminder> chosen) { return ReminderDialog::open(from, std::move(chosen)); }};
}

void ActivityScheduleRoutes::fillOpeners(Openers& openers, GlobalsProvider& container) {
    // The dependencies are built at each opening, not when the slot is filled. The captured
    // container must outlive the slot.
    openers.activitySchedule = [&container](QWidget* from, const Activity& activity,
                                            const std::optional<ModeRule>& modeRule) {
        return ManageActivityScheduleDialog::open(from, scheduleDialog(container), activity, modeRule);
    };
}
