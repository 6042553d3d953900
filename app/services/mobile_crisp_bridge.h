#pragma once

#include "app/utils/value_stream_controller.h"
#include "platform/core/expected.h"

#include <QString>
#include <QTimer>

#include <chrono>

// The phone edition's support chat and its unread-messages counter. The chat's site
// and REST credentials are settings of the build environment ("crispWebsiteId",
// "crispIdentifier", "crispKey"), empty on the desktop, and are never logged. The
// desktop has no phone chat: opening it resets the counter and plans the next unread
// check as the phones do, then fails, and so does every check.
class MobileCrispBridge {
public:
    struct ChatConfiguration {
        QString websiteId;
        QString identifier;
        QString key;
        bool isComplete() const { return !websiteId.isEmpty() && !identifier.isEmpty() && !key.isEmpty(); }
    };

    MobileCrispBridge();

    // The one bridge of the process.
    static MobileCrispBridge& instance();
    // Read from the build environment on each use.
    static ChatConfiguration configuration();

    ValueStreamController<qint64> crispUnreadMessagesStreamController{qint64(0)};

    platform::Expected<void> openChat();
    platform::Expected<void> updateUnreadCrispMessages();
    platform::Expected<qint64> getUnreadMessagesCount();

    std::chrono::minutes checkInterval() const { return checkInterval_; }
    bool isCheckScheduled() const { return nextCheck_.isActive(); }

private:
    void scheduleNextCheckOfUnreadMessages();

    QTimer nextCheck_;
    std::chrono::minutes checkInterval_{1};
};
