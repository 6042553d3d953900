#pragma once

#include "platform/value/value.h"

#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class AppSharedPreferences;
class CloudFunctionsClient;
class CorrectedClock;
class OnlineStatusService;
class TimeService;

// Tells the service every 30 s that the desktop App runs, naming the device, account,
// user and avatar it runs for and giving the device's corrected clock and time zone.
// A beat that fails or is slow is not retried; the next one follows.
class HeartbeatDesktopService {
public:
    static constexpr std::chrono::seconds kPeriod{30};
    static constexpr std::chrono::seconds kTimeout{10};

    // What one beat came to.
    enum class Beat { sent, skippedOffline, failed };

    // `timeout`: how long a beat waits for its answer.
    HeartbeatDesktopService(CloudFunctionsClient& functions, OnlineStatusService& onlineStatus,
                            AppSharedPreferences& preferences, TimeService& time,
                            std::chrono::milliseconds timeout = kTimeout);
    ~HeartbeatDesktopService();
    HeartbeatDesktopService(const HeartbeatDesktopService&) = delete;
    HeartbeatDesktopService& operator=(const HeartbeatDesktopService&) = delete;

    // The ids the next beats carry (absent ones go as nulls); sends nothing.
    void configure(std::optional<QString> deviceId, std::optional<QString> accountId, std::optional<QString> userId,
                   std::optional<QString> ip, std::optional<QString> avatarId);
    // One beat at once, then one every 30 s; a second call restarts the period.
    void start();
    bool isRunning() const { return timer_.isActive(); }

    // One beat (the timer's work): skipped while offline, else posted with the
    // signed-in user's token and given up after 10 s. Never throws.
    QCoro::Task<Beat> tick();

    // The request body, read from the preferences now.
    platform::ValueMap requestBody() const;

private:
    CloudFunctionsClient& functions_;
    OnlineStatusService& onlineStatus_;
    AppSharedPreferences& preferences_;
    const CorrectedClock& clock_;
    std::chrono::milliseconds timeout_;
    std::optional<QString> deviceId_;
    std::optional<QString> accountId_;
    std::optional<QString> userId_;
    std::optional<QString> ip_;
    std::optional<QString> avatarId_;
    QTimer timer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
