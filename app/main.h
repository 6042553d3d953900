#pragma once

#include "app/utils/device_clock.h"
#include "platform/channel/channel_hub.h"
#include "platform/core/subscription.h"
#include "platform/embedding/app_embedding.h"

#include <QObject>

#include <optional>

// The running application inside the host's window: owns what the App builds at
// start and answers the host's events.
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
    // The App's "now" is the back end's clock while the App runs.
    std::optional<DeviceClock::Override> clock_;
};
