#pragma once

#include "platform/channel/channel_hub.h"
#include "platform/core/subscription.h"
#include "platform/embedding/app_embedding.h"

#include <QObject>

// The running application inside the host's window: answers the host's events. It
// lives under the service container, which goes with the window the host gave.
class KestrovaApplication : public QObject {
    Q_OBJECT
public:
    explicit KestrovaApplication(const platform::AppEmbedding& embedding, QObject* parent = nullptr);

    const platform::AppEmbedding& embedding() const { return embedding_; }

private:
    void onHostEvent(const platform::Value& event);

    platform::AppEmbedding embedding_;
    platform::MethodChannel methodChannel_;
    platform::EventChannel eventStream_;
    platform::Subscription eventSubscription_;
};
