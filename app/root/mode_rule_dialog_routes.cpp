/*
 * Connects the mode-rule dialog to the container and registers the opener that shows it. The
 * opener builds new dependencies for each dialog: live lists to choose from, a clock, an id
 * source, the deletion of a rule, toasts and logging. Apart from the deletion, no callback here
 * writes a rule; the opener returns the dialog's result to its caller.
 */
#include "app/root/mode_rule_dialog_routes.h"

#include "app/main/globals_provider.h"
#include "app/routing/openers.h"
#include "app/services/log_service.h"
#include "app/services/mode_rule_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/services/uuid_service.h"
#include "app/widget/overlay/top_styled_toast.h"

// The services are bound to local references first, so the lambdas refer to the services
// themselves and remain valid after this function returns.
ModeRuleDialog::Dependencies ModeRuleDialogRoutes::modeRuleDialog(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    ModeRuleService& rules = container.modeRuleService();
    UUIDService& uuids = container.uuidService();
    LogService& log = container.logService();
    const CorrectedClock& clock = container.timeService().clock();
    // currentRules gives a copy of the list at the time of the call, empty while no rules have
    // arrived, whereas the live sources keep following changes. editCalendar starts empty and is
    // filled below only when a calendar editor is registered.
    ModeRuleDialog::Dependencies dependencies{
        .avatars = liveSourceOf(hub.liveAvatars),
        .modes = liveSourceOf(hub.liveModes),
        .devices = liveSourceOf(hub.liveDevices),
        .currentRules = [&hub] { return hub.liveModeRules.currentValue().value_or(std::vector<ModeRule>{}); },
        .now = [&clock] { return clock.now(); },
        .newId = [&uuids] { return uuids.generateUUID(); },
        .editCalendar = {},
        .deleteRule = [&rules](std::optional<QString> id) { return rules.removeAndWait(std::move(id)); },
        .showToast =
            [&container](const QString& text, ToastType type) {
                TopToast::show(container.toastOverlay(), {.text = text, .type = type});
            },
        .logLine = [&log](const QString& line) { log.info(line); },
    };
    // The calendar editor is opened through its slot, once it is registered.
    if (Openers::current().calendarDialog)
        dependencies.editCalendar = [](QWidget* from, const Calendar& calendar) {
            // The slot is read again here without a second test, so once filled it must stay
            // filled for as long as a dialog can be open.
            return Openers::current().calendarDialog(from, calendar);
        };
    return dependencies;
}

void ModeRuleDialogRoutes::fillOpeners(Openers& openers, GlobalsProvider& container) {
    // Because the dependencies are built on opening, a calendar editor registered after this slot
    // was filled, but before the dialog opens, is still offered.
    openers.modeRuleDialog = [&container](QWidget* from, const ModeRule& rule) {
        return ModeRuleDialog::open(from, modeRuleDialog(container), rule);
    };
}
