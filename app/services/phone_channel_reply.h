#pragma once

#include "platform/channel/method_call.h"
#include "platform/core/expected.h"

#include <QString>

// The error of a phone channel's call that did not succeed: the host's own error, or
// "not-implemented" when nothing on this computer answers the channel.
inline platform::Error phoneChannelFailure(const QString& channel, const platform::MethodReply& reply) {
    if (reply.isNotImplemented())
        return platform::Error{QStringLiteral("not-implemented"),
                               QStringLiteral("Nothing on this computer answers the channel ") + channel};
    return platform::Error{reply.errorCode, reply.errorMessage};
}
