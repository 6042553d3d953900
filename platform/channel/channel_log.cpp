/*
 * Defines the logging category under which the channel code's warnings appear.
 */
#include "platform/channel/channel_log.h"

namespace platform {
Q_LOGGING_CATEGORY(channelLog, "kestrova.channel")
}
