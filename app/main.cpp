#include "app/main.h"

#include "app/utils/secure_platform.h"
#include "platform/embedding/channel_names.h"

#include <QLabel>
#include <QVBoxLayout>

using platform::ChannelSide;

KestrovaApplication::KestrovaApplication(const platform::AppEmbedding& embedding, QObject* parent)
    : QObject(parent),
      embedding_(embedding),
      methodChannel_(*embedding.channels, platform::channels::methodChannel(), ChannelSide::App),
      eventStream_(*embedding.channels, platform::channels::eventStream(), ChannelSide::App) {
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
    // Lives as long as the window the host gave us.
    new KestrovaApplication(*embedding, embedding->window);
    return true;
}
