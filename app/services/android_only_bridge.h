#pragma once

#include "platform/channel/method_call.h"
#include "platform/core/expected.h"

#include <qcoro/qcorotask.h>

namespace platform {
class ChannelHub;
}

// Two Android system calls over the channel "android_system_methods". The desktop
// host answers neither.
class AndroidOnlyBridge {
public:
    static constexpr char16_t kChannel[] = u"android_system_methods";

    // True only when the answer is the boolean true; the platform's error reply is
    // false; a channel nobody answers is an error.
    static QCoro::Task<platform::Expected<bool>> isVantorelInstalled(platform::ChannelHub& hub);
    // The reply as it came, unread.
    static QCoro::Task<platform::MethodReply> openWiFiSettings(platform::ChannelHub& hub);
};
