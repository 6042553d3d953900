#include "app/main.h"

#include "app/constants/generated_environment.h"
#include "app/desktop/desktop_service.h"
#include "app/main/globals_provider.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/log_service.h"
#include "app/utils/device_clock.h"
#include "app/utils/process_state.h"
#include "app/utils/secure_platform.h"
#include "platform/core/clock.h"
#include "platform/embedding/device_preferences.h"

#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

KestrovaApplication::KestrovaApplication(const platform::AppEmbedding& embedding, DesktopService& desktop,
                                         QObject* parent)
    : QObject(parent), embedding_(embedding), desktop_(desktop) {}

namespace {
// The foundation's stores live in the back end's data folder; the build environment
// points the App at the back end's HTTP host. False when the App cannot run.
bool connectToBackend(const platform::AppEmbedding& embedding) {
    const platform::BackendClients& clients = embedding.clients;
    // The App's "now" is the back end's clock.
    if (const platform::Clock* clock = clients.clock) DeviceClock::use([clock] { return clock->nowMicros(); });
    if (!clients.preferences) return true;
    LogService& log = LogService::instance();
    log.setStore(&clients.preferences->async());
    AppSharedPreferences& preferences = AppSharedPreferences::instance();
    preferences.configure(clients.preferences);
    if (auto loaded = GeneratedEnvironment::loadDefault(
            embedding.settingsFolders.value_or(GeneratedEnvironment::installedSettingsFolders()),
            clients.functionsAddress.toString());
        !loaded) {
        log.error(u"Cannot read the build environment: "_s + loaded.error().message,
                  platform::ValueMap{{u"methodName"_s, u"kestrova_app_start"_s}});
        return false;
    }
    // The first screens read the preferences: a store that cannot be opened leaves
    // their defaults, and the App still starts.
    if (auto opened = preferences.open(); !opened)
        log.error(u"Cannot open the preferences: "_s + opened.error().message,
                  platform::ValueMap{{u"methodName"_s, u"kestrova_app_start"_s}});
    return true;
}
}  // namespace

bool startKestrovaApp(const platform::AppEmbedding* embedding, const AppRootBuilder& buildRoot) {
    if (!embedding || !embedding->window || !embedding->channels) return false;
    // What the App keeps for the process lives in this state from here on; the service
    // container owns it and it goes with the container.
    auto state = std::make_unique<ScopedProcessState>();
    SecurePlatform::setEdition(embedding->edition);
    if (!connectToBackend(*embedding)) return false;

    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("tid_app_root"));
    auto* rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);
    auto* container =
        new GlobalsProvider(std::move(state), embedding->clients,
                            QDir(embedding->dataDirectory).filePath(u"localisation_cache"_s), root, embedding->window);
    auto* layout = new QVBoxLayout(embedding->window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(container);
    container->useHostChannels(*embedding->channels);
    if (buildRoot) {
        buildRoot(*root, *container);
    } else {
        // The title the App shows without its screens.
        auto* title = new QLabel(QStringLiteral("Kestrova"), root);
        title->setObjectName(QStringLiteral("tid_app_title"));
        title->setAlignment(Qt::AlignCenter);
        rootLayout->addWidget(title);
    }
    new KestrovaApplication(*embedding, container->desktopService(), container);
    // The desktop root's close and wrong-PIN paths tell the parents through the push
    // requests; the web edition has no host to close.
    if (SecurePlatform::isMacOS()) container->notificationService();
    return true;
}
