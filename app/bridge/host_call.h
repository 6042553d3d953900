#pragma once

#include "platform/channel/channel_hub.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>

#include <chrono>

#include <qcoro/qcorotask.h>

class QObject;

// How long the App waits for the host's answer to one call. The host answers every
// call at once or after one short system request; a call still open after this is
// given up, so no caller waits forever on a host that hangs.
inline constexpr std::chrono::milliseconds kHostCallTimeout{10'000};

// The error codes the App's end gives to failures that are not the host's own errors.
inline constexpr QLatin1StringView kHostNotImplemented{"NOT_IMPLEMENTED"};
inline constexpr QLatin1StringView kHostTimeout{"TIMEOUT"};
inline constexpr QLatin1StringView kHostBadReply{"BAD_REPLY"};

// Calls `method` on the host's end of `channel` and waits at most `timeout` for its
// answer; a call left unanswered that long is answered with the error TIMEOUT, and the
// host's late answer is dropped. The time-out ends with `context`: a call made by an
// object that is gone is only ever answered by the host.
QCoro::Task<platform::MethodReply> callHost(platform::MethodChannel& channel, QString method, platform::Value arguments,
                                            std::chrono::milliseconds timeout, QObject* context);

// A reply as its value, or the error in its place: an error reply keeps the host's
// code and message; "not implemented" becomes the error NOT_IMPLEMENTED.
platform::Expected<platform::Value> hostReplyValue(const platform::MethodReply& reply, const QString& method);
