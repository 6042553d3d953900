/*
 * Builds the modes page, the mode-rules page and the dialog that creates a mode, and registers
 * that dialog as an opener. The pages reach other dialogs through the opener registry, looked up
 * at the time of use, so they need not know who provides them. The make functions also test the
 * registry once while building a page and take away a callback whose dialog is not registered.
 * Lists come from live sources, and writes go to the profile and rule services, which must outlive
 * the pages.
 */
#include "app/root/modes_list_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/routing/openers.h"
#include "app/services/mode_rule_service.h"
#include "app/services/profile_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/services/uuid_service.h"

// updateMode starts a write and returns nothing, so the page cannot wait for it or learn that it
// failed.
ModesScreenMobileWeb::Dependencies ModesListRoutes::modesPage(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    ProfileService& profiles = container.profileService();
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .modes = liveSourceOf(hub.liveModes),
        .avatars = liveSourceOf(hub.liveAvatars),
        .dateTimeNow = [&clock] { return clock.dateTimeNow(); },
        .now = [&clock] { return clock.now(); },
        .table = ScreenRoutes::dataTable(container),
        .updateMode = [&profiles](const QString& modeId,
                                  platform::ValueMap fields) { profiles.update(modeId, fields); },
        .lastModeCheck = [](QWidget* from, const Profile& mode) -> QCoro::Task<bool> {
            // No avatar id is passed, because disabling a mode concerns all its members, unlike
            // unlinking a single one.
            if (const auto& check = Openers::current().lastModeCheck)
                return check(from, mode, std::nullopt, LastModeAction::DISABLE);
            // With no check registered the answer is an immediate true. The lambda is called on
            // the spot and its closure is gone before the task is awaited, which works only
            // because it captures nothing.
            return []() -> QCoro::Task<bool> { co_return true; }();
        },
        .createMode = [](QWidget* from) -> QCoro::Task<std::optional<Openers::CreatedMode>> {
            // Without a registered dialog the result is nullopt, meaning that no mode was created.
            if (const auto& create = Openers::current().createMode) return create(from);
            return []() -> QCoro::Task<std::optional<Openers::CreatedMode>> { co_return std::nullopt; }();
        },
        .openMode =
            [](QWidget* from, const QString& modeId) {
                if (const auto& open = Openers::current().modeEditor) open(from, modeId);
            },
        .showToast = [&container](const ToastOptions& toast) { TopToast::show(container.toastOverlay(), toast); },
    };
}

QWidget* ModesListRoutes::makeModesPage(GlobalsProvider& container, const platform::Value&, QWidget* parent) {
    // modesPage sets createMode in every case, so its presence says nothing about the registry
    // until the test below. The route's argument is not used.
    ModesScreenMobileWeb::Dependencies dependencies = modesPage(container);
    // The add button shows only where a mode can be created.
    if (!Openers::current().createMode) dependencies.createMode = nullptr;
    // The decision about createMode is made once for this page; a dialog registered later counts
    // only for a page built after that.
    return new ModesScreenMobileWeb(std::move(dependencies), parent);
}

// Editing and storing are separate steps: editRule only returns the edited rule, and addRule or
// updateRule has to be called to write it. Neither write reports its outcome.
ModeRulesView::Dependencies ModesListRoutes::modeRulesPage(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    ModeRuleService& rules = container.modeRuleService();
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .rules = liveSourceOf(hub.liveModeRules),
        .avatars = liveSourceOf(hub.liveAvatars),
        .modes = liveSourceOf(hub.liveModes),
        .devices = liveSourceOf(hub.liveDevices),
        .now = [&clock] { return clock.now(); },
        .table = ScreenRoutes::dataTable(container),
        .editRule = [](QWidget* from, const ModeRule& rule) -> QCoro::Task<std::optional<ModeRule>> {
            // An empty slot gives nullopt, so a caller has no edited rule to store.
            if (const auto& edit = Openers::current().modeRuleDialog) return edit(from, rule);
            return []() -> QCoro::Task<std::optional<ModeRule>> { co_return std::nullopt; }();
        },
        .addRule = [&rules](const ModeRule& rule) { rules.add(rule); },
        .updateRule = [&rules](const QString& ruleId,
                               const platform::ValueMap& fields) { rules.update(ruleId, fields); },
    };
}

QWidget* ModesListRoutes::makeModeRulesPage(GlobalsProvider& container, const platform::Value&, QWidget* parent) {
    // modeRulesPage leaves a fallback in editRule that answers nullopt. Setting it to null here
    // lets the view tell a missing editor from an edit that gave no result.
    ModeRulesView::Dependencies dependencies = modeRulesPage(container);
    // Without the rule editor there is nothing to add or open.
    if (!Openers::current().modeRuleDialog) dependencies.editRule = nullptr;
    return new ModeRulesView(std::move(dependencies), parent);
}

// The dialog has its own dependencies and a nested set for the wizard, which asks for the time in
// the dateTimeNow form and does the saving. The saving callback returns a task, so the wizard can
// await whether the mode was stored.
CreateModeDialog::Dependencies ModesListRoutes::createModeDialog(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    ProfileService& profiles = container.profileService();
    UUIDService& uuids = container.uuidService();
    const CorrectedClock& clock = container.timeService().clock();
    return {.modes = liveSourceOf(hub.liveModes),
            .newId = [&uuids] { return uuids.generateUUID(); },
            .wizard = {.avatars = liveSourceOf(hub.liveAvatars),
                       .now = [&clock] { return clock.dateTimeNow(); },
                       .saveMode = [&profiles](Profile mode) -> QCoro::Task<bool> {
                           // The id is copied out before the mode is moved. Reading it within the
                           // same call would be unreliable, since the order in which arguments are
                           // evaluated is not fixed. A mode without an id is passed on with an
                           // empty one, so the id should be set before saving.
                           const QString id = mode.id.value_or(QString());
                           return profiles.setAndWait(id, std::move(mode));
                       },
                       .showToast = [&container](const ToastOptions& toast) {
                           TopToast::show(container.toastOverlay(), toast);
                       }}};
}

void ModesListRoutes::fillOpeners(Openers& openers, GlobalsProvider& container) {
    // Each opening builds new dependencies and returns the dialog's task, which gives the created
    // mode to whoever called the slot, such as the modes page.
    openers.createMode = [&container](QWidget* from) {
        return CreateModeDialog::open(from, createModeDialog(container));
    };
}
