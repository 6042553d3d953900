#pragma once

#include "platform/core/subscription.h"
#include "platform/embedding/app_embedding.h"

#include <QObject>

// The running application inside the host's window: answers the host's events. It
// lives under the service container, which goes with the window the host gave.
class DesktopService;

class KestrovaApplication : public QObject {
    Q_OBJECT
public:
    KestrovaApplication(const platform::AppEmbedding& embedding, DesktopService& desktop, QObject* parent = nullptr);

    const platform::AppEmbedding& embedding() const { return embedding_; }

private:
    void onHostEvent(const QString& event);

    platform::AppEmbedding embedding_;
    DesktopService& desktop_;
    platform::Subscription eventSubscription_;
};
