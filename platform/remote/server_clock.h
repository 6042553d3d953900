#pragma once

#include "platform/core/clock.h"
#include "platform/core/expected.h"

#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <atomic>

namespace platform::remote {

class RemoteConnection;

// The server's time as this computer reads it: the server stamps the documents and
// judges what is charged, so the App's "now" must be the server's, whatever this
// computer's own clock says. The server's reading is taken over the connection (half the
// round trip added) and carried forward on this computer's monotonic clock, so setting
// the local wall clock afterwards moves nothing. Until the first reading the local
// clock stands in. Readings are taken again every kRefreshMs (sooner after a failure).
class ServerClock : public QObject, public Clock {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 10 * 60 * 1000;
    static constexpr int kRetryMs = 15 * 1000;
    // A reading whose round trip took longer than this says too little; it is dropped.
    static constexpr qint64 kMaxRoundTripMicros = 5'000'000;

    ServerClock(RemoteConnection& connection, const Clock& local, QObject* parent = nullptr);

    qint64 nowMicros() const override;
    qint64 monotonicMicros() const override { return local_.monotonicMicros(); }

    // Takes one reading of the server's time now.
    QCoro::Task<Expected<void>> measure();
    // Takes a reading now and keeps them fresh from here on.
    void keepFresh();
    bool isMeasured() const { return measured_.load(); }

private:
    void measureLater(int delayMs);

    RemoteConnection* connection_;
    const Clock& local_;
    QTimer refresh_;
    // The server's time less the local monotonic reading, one value so a reader on another
    // thread (storage stamps from workers) never sees half of a new reading.
    std::atomic<qint64> offset_{0};
    std::atomic<bool> measured_{false};
};

}  // namespace platform::remote
