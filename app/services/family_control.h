#pragma once

#include "platform/core/expected.h"
#include "platform/core/subscription.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace platform {
class ChannelHub;
}

// The iPhone's Screen Time authorisation and application picker, reached over the
// channel "family_control_events" and its log stream "family_control_log_stream".
// The desktop host answers none of these: each call fails there.
class FamilyControl {
public:
    static constexpr char16_t kChannel[] = u"family_control_events";
    static constexpr char16_t kLogChannel[] = u"family_control_log_stream";

    // The tokens the user picked; an empty list when the answer is null.
    static QCoro::Task<platform::Expected<QStringList>> showAppSelectionDialog(platform::ChannelHub& hub,
                                                                               QString subtitle, QStringList tokens);
    static QCoro::Task<platform::Expected<void>> requestAuthorizationForIndividual(platform::ChannelHub& hub);
    static QCoro::Task<platform::Expected<void>> revokeAuthorization(platform::ChannelHub& hub);
    // Each log event's "message" (text, or none), while the handle lives.
    [[nodiscard]] static platform::Subscription logStream(platform::ChannelHub& hub,
                                                          std::function<void(const std::optional<QString>&)> onMessage);
};
