/*
 * Turns the container's services into the live sources and callbacks that one child's card works
 * with, and creates that card. The callbacks hold references to the container, its services and
 * the clock, so these have to outlive each card built here. Reads go through the live sources,
 * while the rule delete, log entries and toasts go out through the callbacks.
 */
#include "app/root/parent_card_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/family_card_routes.h"
#include "app/services/action_service.h"
#include "app/services/corrected_clock.h"
#include "app/services/mode_rule_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/widget/overlay/top_styled_toast.h"

// The child-card factory is obtained once, here, and kept inside makeChildCard, whereas the toast
// overlay is asked of the container again at each toast. The false passed to the factory is fixed,
// so the card cannot choose it.
FullStyledCard::Dependencies ParentCardRoutes::fullStyledCard(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    ModeRuleService& modeRules = container.modeRuleService();
    ActionService& actions = container.actionService();
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .avatars = liveSourceOf(hub.liveAvatars),
        .balances = liveSourceOf(hub.avatarBalances),
        .modeRules = liveSourceOf(hub.liveModeRules),
        .agendas = liveSourceOf(hub.todaysAgendas),
        .account = liveSourceOf(hub.currentAccount),
        .rulesOfAvatar = &ModeRuleService::filterByAvatarId,
        .now = [&clock] { return clock.dateTimeNow(); },
        .deleteRule = [&modeRules](QString ruleId) { return modeRules.removeAndWait(std::move(ruleId)); },
        .logRuleAction =
            [&actions](const QString& reason, const QString& targetUserId) {
                actions.modeRuleAction(reason, std::nullopt, targetUserId);
            },
        .showToast = [&container](
                         const QString& text,
                         ToastType type) { TopToast::show(container.toastOverlay(), {.text = text, .type = type}); },
        .makeChildCard = [make = FamilyCardRoutes::childStyleCardFactory(container)](
                             const QString& avatarId, QWidget* parent) { return make(avatarId, false, parent); },
    };
}

FullStyledCard* ParentCardRoutes::makeFullStyledCard(GlobalsProvider& container, const QString& avatarId,
                                                     QWidget* parent) {
    return new FullStyledCard(fullStyledCard(container), avatarId, parent);
}
