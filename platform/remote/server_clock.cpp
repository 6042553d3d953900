/*
 * Each reading sets an offset that turns the local monotonic clock into server time, and the end
 * of a reading, good or failed, arms the single-shot timer that starts the next one.
 */
#include "platform/remote/server_clock.h"

#include "platform/remote/remote_connection.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace platform::remote {

ServerClock::ServerClock(RemoteConnection& connection, const Clock& local, QObject* parent)
    : QObject(parent), connection_(&connection), local_(local) {
    refresh_.setSingleShot(true);
    connect(&refresh_, &QTimer::timeout, this, [this] { measureLater(0); });
}

qint64 ServerClock::nowMicros() const {
    if (!measured_.load()) return local_.nowMicros();
    return local_.monotonicMicros() + offset_.load();
}

QCoro::Task<Expected<void>> ServerClock::measure() {
    const QPointer<ServerClock> self(this);
    const qint64 sent = local_.monotonicMicros();
    auto asking = connection_->call(u"time"_s, {}, false);
    auto answer = co_await std::move(asking);
    // The object may be destroyed while the call is awaited, so no member is touched until this
    // check passes.
    if (!self) co_return Error{u"cancelled"_s, u"The clock is gone"_s};
    if (!answer) co_return answer.error();
    if (!answer->isInteger()) co_return Error{u"invalid-argument"_s, u"The server's time is not a number"_s};
    const qint64 received = local_.monotonicMicros();
    const qint64 roundTrip = received - sent;
    if (roundTrip < 0 || roundTrip > kMaxRoundTripMicros)
        co_return Error{u"deadline-exceeded"_s, u"The server's time took too long to arrive"_s};
    // With sent 1000000, received 1200000 and an answer of 5000000, the offset is 5000000 + 100000
    // - 1200000 = 3900000.
    offset_.store(answer->toInteger() + roundTrip / 2 - received);
    // Set after the offset, so a reader that sees true never adds the initial zero.
    measured_.store(true);
    co_return Expected<void>{};
}

void ServerClock::keepFresh() { measureLater(0); }

void ServerClock::measureLater(int delayMs) {
    if (delayMs > 0) {
        refresh_.start(delayMs);
        return;
    }
    QCoro::connect(measure(), this, [this](const Expected<void>& measured) {
        refresh_.start(measured ? kRefreshMs : kRetryMs);
    });
}

}  // namespace platform::remote
