#include "app/main.h"

#include "app/constants/generated_environment.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/log_service.h"
#include "app/utils/secure_platform.h"
#include "platform/core/clock.h"
#include "platform/embedding/channel_names.h"
#include "platform/embedding/device_preferences.h"

#include <QLabel>
#include <QVBoxLayout>

using platform::ChannelSide;
using namespace Qt::StringLiterals;

KestrovaApplication::KestrovaApplication(const platform::AppEmbedding& embedding, QObject* parent)
    : QObject(parent),
      embedding_(embedding),
      methodChannel_(*embedding.channels, platform::channels::methodChannel(), ChannelSide::App),
      eventStream_(*embedding.channels, platform::channels::eventStream(), ChannelSide::App) {
    if (const platform::Clock* clock = embedding.clients.clock)
        clock_.emplace([clock] { return clock->nowMicros(); });
    eventSubscription_ = eventStream_.listen([this](const platform::Value& event) { onHostEvent(event); });

    // The root the App shows until the start screens exist.
    auto* layout = new QVBoxLayout(embedding.window);
    auto* root = new QLabel(QStringLiteral("Kestrova"), embedding.window);
    root->setObjectName(QStringLiteral("tid_app_root"));
    root->setAlignment(Qt::AlignCenter);
    layout->addWidget(root);
}

void KestrovaApplication::onHostEvent(const platform::Value& event) {
    const QString* name = event.asText();
    if (!name) return;
    if (*name == u"closeWindowClick" || *name == u"quitMenuClick")
        methodChannel_.invokeMethodThen(QStringLiteral("quit"), {}, [](platform::MethodReply) {});
}

extern "C" __attribute__((visibility("default"))) bool kestrova_app_start(const platform::AppEmbedding* embedding) {
    if (!embedding || !embedding->window || !embedding->channels) return false;
    SecurePlatform::setEdition(embedding->edition);
    if (const platform::BackendClients& clients = embedding->clients; clients.preferences) {
        // The foundation's stores live in the back end's data folder; the build
        // environment points the App at the back end's HTTP host.
        LogService::instance().setStore(&clients.preferences->async());
        AppSharedPreferences::instance().configure(clients.preferences);
        if (auto loaded = GeneratedEnvironment::loadDefault(embedding->dataDirectory, clients.functionsAddress.toString());
            !loaded) {
            LogService::instance().error(u"Cannot read the build environment: "_s + loaded.error().message,
                                         platform::ValueMap{{u"methodName"_s, u"kestrova_app_start"}});
            return false;
        }
    }
    // Lives as long as the window the host gave us.
    new KestrovaApplication(*embedding, embedding->window);
    return true;
}
