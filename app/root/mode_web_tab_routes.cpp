/*
 * Supplies the mode editor's web tab with its block catalogue, the browser-side install helper,
 * mode writes and toasts. The catalogue can be loaded from the cache or in full, both through one
 * HTTP client that belongs to the tab's callbacks. The client and the install helper are shared
 * pointers, because running tasks may need them after the tab is gone. The services are held by
 * reference and must outlive the tab.
 */
#include "app/root/mode_web_tab_routes.h"

#include "app/dialogs/vantorel_install.h"
#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/services/profile_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/web_block_catalog_service.h"
#include "app/utils/http_client.h"
#include "app/widget/overlay/top_styled_toast.h"

#include <memory>

namespace {

// The loads own their client, so a tab closed while one runs leaves nothing dangling.
QCoro::Task<MobileModeWebTab::Catalogue> loadWebCatalogue(std::shared_ptr<HttpClient> http, bool cached) {
    // The service refers to the client and lives in this coroutine's frame. The loads are
    // therefore awaited here: returning their task directly would destroy the service while the
    // load still runs.
    WebBlockCatalogService service(*http);
    if (cached) {
        auto reading = service.loadCached();
        co_return co_await std::move(reading);
    }
    auto loading = service.load();
    co_return co_await std::move(loading);
}

// Holds its own share of the install helper until the task ends. Without this wrapper, the helper
// would be released with the tab's callbacks, even in the middle of an installation.
QCoro::Task<void> installVantorel(std::shared_ptr<VantorelInstall> install, QWidget* from, Device device) {
    auto running = install->installOrShowGuide(from, std::move(device));
    co_await std::move(running);
}

}  // namespace

MobileModeWebTab::Dependencies ModeWebTabRoutes::webTab(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    ProfileService& profiles = container.profileService();
    // Each call creates a new client, shared by the cached and the full load of one tab but not
    // between tabs.
    auto http = std::make_shared<HttpClient>();
    // Two callbacks use the same helper, so it is shared between them instead of being copied into
    // each.
    auto install = std::make_shared<VantorelInstall>(ScreenRoutes::vantorelInstall(container));
    return {
        .devices = liveSourceOf(hub.liveDevices),
        .loadCachedCatalogue = [http] { return loadWebCatalogue(http, true); },
        .loadCatalogue = [http] { return loadWebCatalogue(http, false); },
        .writeMode = [&profiles](QString modeId,
                                 platform::ValueMap fields) { return profiles.updateAndWait(modeId, fields); },
        .isCurrentDevice = [install](const Device& device) { return install->isCurrentDevice(device); },
        .installOrShowGuide = [install](QWidget* from,
                                        Device device) { return installVantorel(install, from, std::move(device)); },
        .showToast = [&container](
                         const QString& text,
                         ToastType type) { TopToast::show(container.toastOverlay(), {.text = text, .type = type}); },
        .editDomains = {},
    };
}

ModeEditorTabFactory ModeWebTabRoutes::webTabFactory(GlobalsProvider& container) {
    return [&container](const QString& modeId, ModeEditorTab::UpdateMode updateMode,
                        QWidget* parent) -> ModeEditorTab* {
        // The client and the helper are created here, when the editor asks for the tab, and not
        // when the factory is made.
        return new MobileModeWebTab(webTab(container), modeId, std::move(updateMode), parent);
    };
}
