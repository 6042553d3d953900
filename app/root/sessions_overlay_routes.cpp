/*
 * Gives the sessions overlay of one avatar its data sources and shows it in a modal bottom sheet.
 * openSessionsOverlay builds the panel through makeSessionsOverlay, which takes its dependencies
 * from sessionsOverlay, then connects the close signal, shows the sheet and sets up the keyboard.
 * The dependencies hold the session service and the clock by reference, so both must outlive the
 * panel.
 */
#include "app/root/sessions_overlay_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/services/corrected_clock.h"
#include "app/services/global_data_holder.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/session_service.h"
#include "app/services/time_service.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/table/grouped_list_view.h"

MobileAvatarSessionsOverlay::Dependencies SessionsOverlayRoutes::sessionsOverlay(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    GlobalDataHolder& holder = container.globalDataHolder();
    SessionService& sessions = container.sessionService();
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .facts = ScreenRoutes::accountFacts(container),
        .modes = liveSourceOf(hub.liveModes),
        .avatars = liveSourceOf(hub.liveAvatars),
        .devices = liveSourceOf(hub.liveDevices),
        .loggedAvatar = liveSourceOf(holder.loggedAvatar),
        .now = [&clock] { return clock.now(); },
        .newestSessions =
            [&sessions](const QString& avatarId, const platform::Timestamp& start, const platform::Timestamp& end,
                        qint64 limit, MobileAvatarSessionsOverlay::OnSessions onSessions) {
                return sessions.newestAvatarSessionsStream(avatarId, start, end, limit, std::move(onSessions));
            },
    };
}

MobileAvatarSessionsOverlay* SessionsOverlayRoutes::makeSessionsOverlay(GlobalsProvider& container,
                                                                        const QString& avatarId, QWidget* parent) {
    return new MobileAvatarSessionsOverlay(sessionsOverlay(container), avatarId, parent);
}

void SessionsOverlayRoutes::openSessionsOverlay(GlobalsProvider& container, QWidget* from, const QString& avatarId) {
    auto* overlay = makeSessionsOverlay(container, avatarId, nullptr);
    // The layer is looked up when the signal arrives, because at this point the panel is in no
    // popup yet; without a layer the request does nothing. With the panel as context object, the
    // connection ends when the panel is destroyed.
    QObject::connect(overlay, &MobileAvatarSessionsOverlay::closeRequested, overlay, [overlay] {
        if (BlurredPopup* layer = BlurredPopup::containing(overlay)) layer->finish();
    });
    auto showing = PopupStack::showInModalBottomSheet(from, overlay);
    (void)showing;
    // This has to follow the show call, as containing() can find a layer only once the panel sits
    // inside one.
    if (BlurredPopup* layer = BlurredPopup::containing(overlay)) layer->setClosableByEscape(true);
    overlay->list().list().setFocus();
}
