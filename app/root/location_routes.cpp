/*
 * Supplies the family map, the child's map and the history view with positions, heartbeats,
 * addresses, time and map tiles. Each view gets its own newly built set of dependencies, while the
 * marker renderer is one object shared through the container. The set's opening callbacks lead
 * back to the two open functions here, which build a further set for the view they show. All of it
 * refers to the container's services, so the container must outlive the views.
 */
#include "app/root/location_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/map_routes.h"
#include "app/root/screen_routes.h"
#include "app/routing/openers.h"
#include "app/services/avatar_location_service.h"
#include "app/services/corrected_clock.h"
#include "app/services/global_data_holder.h"
#include "app/services/google_geocoding_service.h"
#include "app/services/heartbeat_metrics_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/ui/mobile_main/dashboard_screen/avatar_history_map_view.h"
#include "app/ui/mobile_main/dashboard_screen/avatar_map_view.h"
#include "app/ui/mobile_main/dashboard_screen/family_map_view.h"
#include "app/utils/date_format.h"
#include "app/utils/secure_platform.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/blurred_popup.h"

// The container serves as the registry: the first call makes the renderer as its child, and later
// calls find that child again. The container therefore owns it, and callers must not delete it.
// Only direct children are searched, so a renderer held deeper down is not mistaken for the shared
// one.
WidgetMarkerRenderer& LocationRoutes::markerRenderer(GlobalsProvider& container) {
    // One for the App: its renders run one at a time for every map.
    if (auto* made = container.findChild<WidgetMarkerRenderer*>(QString(), Qt::FindDirectChildrenOnly)) return *made;
    return *new WidgetMarkerRenderer(ScreenRoutes::markerRenderer(container), &container);
}

LocationDependencies LocationRoutes::dependencies(GlobalsProvider& container) {
    return dependencies(container, SecurePlatform::isWeb());
}

// The edition decides the marker renderer and nothing else. Passing it in lets a caller choose the
// web's way of drawing whatever the platform; the overload above asks the platform.
LocationDependencies LocationRoutes::dependencies(GlobalsProvider& container, bool webEdition) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    AvatarLocationService& locations = container.avatarLocationService();
    GoogleGeocodingService& geocoding = container.googleGeocodingService();
    HeartbeatMetricsService& heartbeats = container.heartbeatMetricsService();
    GlobalDataHolder& holder = container.globalDataHolder();
    // Kept by reference and asked on each call, so a correction that arrives after the map was
    // made still counts.
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .avatars = liveSourceOf(hub.liveAvatars),
        .devices = liveSourceOf(hub.liveDevices),
        .breadcrumbs =
            [&locations](const QString& avatarId, platform::Timestamp since,
                         LocationDependencies::OnBreadcrumbs onBreadcrumbs) {
                return locations.avatarBreadcrumbs(avatarId, since, std::move(onBreadcrumbs));
            },
        .lastBreadcrumb =
            [&locations](const QString& avatarId, LocationDependencies::OnLastBreadcrumb onBreadcrumb) {
                return locations.lastAvatarBreadcrumb(avatarId, std::move(onBreadcrumb));
            },
        .lastHeartbeat = [&heartbeats, &holder](const QString& avatarId, LocationDependencies::OnHeartbeat onHeartbeat)
            -> std::optional<platform::Subscription> {
            // Read when the map subscribes, not when the set is built. With no account, or an
            // empty id, there is no subscription and the callback is never called; the map has to
            // ask again once an account is there.
            const std::optional<QString> account = holder.accountId.currentValue();
            if (!account || account->isEmpty()) return std::nullopt;
            return heartbeats.lastAvatarHeartbeat(*account, avatarId, std::move(onHeartbeat));
        },
        .reverseGeocode =
            [&geocoding](double latitude, double longitude) {
                // The language is read per lookup, so a change of the app's language applies from
                // the next address on.
                return geocoding.reverseGeocode(appLanguageCode(), latitude, longitude);
            },
        .now = [&clock] { return clock.now(); },
        .dateTimeNow = [&clock] { return clock.dateTimeNow(); },
        .tiles = MapRoutes::tileSource(container),
        // The web edition's maps show the markers as pictures.
        .markerRenderer = webEdition ? &markerRenderer(container) : nullptr,
        .openHistory = [&container](QWidget* from, const QString& avatarId,
                                    bool expanded) { openHistory(container, from, avatarId, expanded); },
        .openFullFamilyMap = [&container](QWidget* from) { openFullFamilyMap(container, from); },
    };
}

QWidget* LocationRoutes::makeCompactFamilyMap(GlobalsProvider& container, QWidget* parent) {
    return new FamilyMapView(dependencies(container), FamilyMapViewType::COMPACT, parent);
}

QWidget* LocationRoutes::makeAvatarMap(GlobalsProvider& container, const QString& avatarId, QWidget* parent) {
    return new AvatarMapView(dependencies(container), avatarId, parent);
}

// Makes the view without a parent and hands it to the popup stack. How the popup was closed makes
// no difference, so its result goes to an empty handler.
void LocationRoutes::openHistory(GlobalsProvider& container, QWidget* from, const QString& avatarId, bool expanded) {
    auto* view = new AvatarHistoryMapView(dependencies(container), avatarId, expanded);
    guarded(from, PopupStack::showInPopup(from, view), [](const BlurredPopup::Result&) {});
    // Has to follow the showing: until the view sits in a popup there is no layer around it to
    // find. The test covers a view that got none.
    if (BlurredPopup* layer = BlurredPopup::containing(view)) layer->setClosableByEscape(true);
}

void LocationRoutes::openFullFamilyMap(GlobalsProvider& container, QWidget* from) {
    auto* view = new FamilyMapView(dependencies(container), FamilyMapViewType::FULL);
    guarded(from, PopupStack::showInModalBottomSheet(from, view), [](const BlurredPopup::Result&) {});
    if (BlurredPopup* layer = BlurredPopup::containing(view)) layer->setClosableByEscape(true);
}

// The slot has no parameter for the expanded form, so history opened through it starts unexpanded;
// the maps' own callback passes the choice on.
void LocationRoutes::fillOpeners(Openers& openers, GlobalsProvider& container) {
    openers.locationHistory = [&container](QWidget* from, const QString& avatarId) {
        openHistory(container, from, avatarId, false);
    };
}
