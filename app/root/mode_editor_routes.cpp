/*
 * Builds the mode editor and the check made before a member loses a last available mode, and
 * registers both as openers. The editor's dependencies combine live lists, writes through the
 * profile service and one factory for each of its four tabs. The check can be reached in two ways,
 * from inside the editor and through the opener registry, and both use the same dependencies from
 * lastModeCheck. The callbacks refer to the container and its services, which must outlive the
 * editor.
 */
#include "app/root/mode_editor_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/mode_apps_tab_routes.h"
#include "app/root/mode_time_tabs_routes.h"
#include "app/root/mode_web_tab_routes.h"
#include "app/root/screen_routes.h"
#include "app/routing/openers.h"
#include "app/services/action_service.h"
#include "app/services/mode_allowance.h"
#include "app/services/profile_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"

// The returned function keeps references to both services, so they must outlive it. It takes the
// rules and modes as arguments instead of reading live lists, so the caller decides which state is
// tested, for instance a list with one mode changed.
LastModeCheckController::AllowedModeIds ModeEditorRoutes::allowedModeIdsBy(ProfileService& profiles,
                                                                           ModeRuleService& modeRules) {
    return [&profiles, &modeRules](const QString& avatarId, const std::optional<Device>& device,
                                   const std::vector<ModeRule>& rules, const std::vector<Profile>& modes) {
        // A mode without an id adds an empty string instead of being skipped, so the list has one
        // entry for each allowed mode.
        QStringList ids;
        for (const ModeAllowance& allowed :
             profiles.getAllowedModesForAvatar(avatarId, device, rules, modes, {}, {}, modeRules))
            ids.append(allowed.profile().id.value_or(QString()));
        return ids;
    };
}

// Each callback reads the current value when it is called, so the check works with the lists of
// that moment and not those of the time it was set up. A list that has no value yet counts as
// empty.
LastAvailableModeCheckDialog::Dependencies ModeEditorRoutes::lastModeCheck(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    return {
        .avatars = [&hub] { return hub.liveAvatars.currentValue().value_or(std::vector<Avatar>{}); },
        .device = [&hub] { return hub.selectedDevice.currentValue(); },
        .modes = [&hub] { return hub.liveModes.currentValue().value_or(std::vector<Profile>{}); },
        .modeRules = [&hub] { return hub.liveModeRules.currentValue().value_or(std::vector<ModeRule>{}); },
        .allowedModeIds = allowedModeIdsBy(container.profileService(), container.modeRuleService()),
    };
}

// Saving returns a task whose outcome the editor can await, while deleteMode only starts the
// removal and reports nothing back. Deleting and logging are separate callbacks, so the caller has
// to invoke both.
MobileModeView::Dependencies ModeEditorRoutes::modeEditor(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    ProfileService& profiles = container.profileService();
    ActionService& actions = container.actionService();
    return {
        .facts = ScreenRoutes::accountFacts(container),
        .account = liveSourceOf(hub.currentAccount),
        .modes = liveSourceOf(hub.liveModes),
        .avatars = liveSourceOf(hub.liveAvatars),
        .saveMode = [&profiles](QString modeId,
                                platform::ValueMap fields) { return profiles.updateAndWait(modeId, fields); },
        .deleteMode = [&profiles](const QString& modeId) { profiles.remove(modeId); },
        .logDeletion =
            [&hub, &actions](const Profile& mode) {
                // The log entry needs a member to name as the one who deleted the mode. Without a
                // current avatar nothing is logged, and the deletion itself is not affected.
                if (const auto avatar = hub.getCurrentAvatar()) actions.deleteMode(mode, *avatar);
            },
        .lastModeCheck =
            [&container](QWidget* from, const Profile& mode, const std::optional<QString>& avatarId,
                         LastModeAction action) {
                // `avatarId` may be empty, for an action that concerns the mode as a whole and not
                // one member.
                return LastAvailableModeCheckDialog::check(from, lastModeCheck(container), mode, avatarId, action);
            },
        .showToast = [&container](
                         const QString& text,
                         ToastType type) { TopToast::show(container.toastOverlay(), {.text = text, .type = type}); },
        // The applications and web tabs are filled once they exist.
        .accessTimeTab = ModeTimeTabsRoutes::accessTimeTabFactory(container),
        .dailyLimitsTab = ModeTimeTabsRoutes::dailyLimitsTabFactory(container),
        .applicationsTab = ModeAppsTabRoutes::appsTabFactory(container),
        .webTab = ModeWebTabRoutes::webTabFactory(container),
    };
}

MobileModeView* ModeEditorRoutes::makeModeEditor(GlobalsProvider& container, MobileModeViewArguments arguments,
                                                 QWidget* parent) {
    return new MobileModeView(modeEditor(container), std::move(arguments), parent);
}

void ModeEditorRoutes::openModeEditor(GlobalsProvider& container, QWidget* from, const QString& modeId) {
    // The editor is created without a parent, since it is handed to the popup stack below, and it
    // starts on its first tab.
    MobileModeView* editor = makeModeEditor(container, {.modeId = modeId, .tabIndex = 0}, nullptr);
    // The editor is also the context object of the connection, so the connection ends with it and
    // the captured pointer is never used after the editor is destroyed. The layer is looked up
    // only when closing is requested, because it does not exist yet at this point.
    QObject::connect(editor, &MobileModeView::closeRequested, editor, [editor] {
        if (BlurredPopup* layer = BlurredPopup::containing(editor)) layer->finish();
    });
    // The sheet must be shown before the next step, as the editor has no layer around it until
    // then.
    auto showing = PopupStack::showInModalBottomSheet(from, editor);
    (void)showing;
    // Escape is enabled on the layer and not on the editor. If no layer is found, this step is
    // skipped.
    if (BlurredPopup* layer = BlurredPopup::containing(editor)) layer->setClosableByEscape(true);
}

// The slots hold only a reference to the container. Dependencies are built when an opener is
// called, so filling the slots early does not fix any state.
void ModeEditorRoutes::fillOpeners(Openers& openers, GlobalsProvider& container) {
    openers.modeEditor = [&container](QWidget* from, const QString& modeId) {
        openModeEditor(container, from, modeId);
    };
    openers.lastModeCheck = [&container](QWidget* from, const Profile& mode, const std::optional<QString>& avatarId,
                                         LastModeAction action) {
        return LastAvailableModeCheckDialog::check(from, lastModeCheck(container), mode, avatarId, action);
    };
}
