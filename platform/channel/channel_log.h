/*
 * Declares the logging category channelLog; exactly one source file must define it.
 */
#pragma once

#include <QLoggingCategory>

namespace platform {
Q_DECLARE_LOGGING_CATEGORY(channelLog)
}
