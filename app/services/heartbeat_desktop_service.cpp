/*
 * Posts a small status record to a cloud function, driven by a QTimer whose timeouts each start
 * `tick` as a coroutine. `configure` only replaces the ids, and `requestBody` reads them when a
 * beat is built, so a change shows from the next beat on. The outcome of a beat reaches only a
 * direct caller of `tick`; the timer and `start` drop it.
 */
#include "app/services/heartbeat_desktop_service.h"

#include "app/services/app_shared_preferences.h"
#include "app/services/cloud_functions_client.h"
#include "app/services/online_status_service.h"
#include "app/services/time_service.h"
#include "platform/core/error_codes.h"

#include <QDebug>

#include <exception>

using namespace Qt::StringLiterals;

namespace {
// An absent id becomes a null value, so its key is still present in the body.
platform::Value heartbeatTextOrNull(const std::optional<QString>& text) {
    return text ? platform::Value(*text) : platform::Value();
}
}  // namespace

HeartbeatDesktopService::HeartbeatDesktopService(CloudFunctionsClient& functions, OnlineStatusService& onlineStatus,
                                                 AppSharedPreferences& preferences, TimeService& time,
                                                 std::chrono::milliseconds timeout)
    : functions_(functions),
      onlineStatus_(onlineStatus),
      preferences_(preferences),
      clock_(time.clock()),
      timeout_(timeout) {
    timer_.setInterval(kPeriod);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

HeartbeatDesktopService::~HeartbeatDesktopService() { *alive_ = false; }

void HeartbeatDesktopService::configure(std::optional<QString> deviceId, std::optional<QString> accountId,
                                        std::optional<QString> userId, std::optional<QString> ip,
                                        std::optional<QString> avatarId) {
    deviceId_ = std::move(deviceId);
    accountId_ = std::move(accountId);
    userId_ = std::move(userId);
    ip_ = std::move(ip);
    avatarId_ = std::move(avatarId);
}

void HeartbeatDesktopService::start() {
    timer_.stop();
    // The returned task is dropped and the beat runs on by itself. The timer starts without
    // waiting for the answer, so a slow first beat does not delay the period.
    tick();
    timer_.start();
}

platform::ValueMap HeartbeatDesktopService::requestBody() const {
    // The corrected clock, in whole seconds.
    const qint64 deviceTime = clock_.now().millisecondsSinceEpoch() / 1000;
    // The division drops the milliseconds: 1,700,999 ms is sent as 1700. An unset correction time
    // zone goes as the text "none", not as null.
    return platform::ValueMap{
        {u"deviceId"_s, heartbeatTextOrNull(deviceId_)},
        {u"accountId"_s, heartbeatTextOrNull(accountId_)},
        {u"userId"_s, heartbeatTextOrNull(userId_)},
        {u"ip"_s, heartbeatTextOrNull(ip_)},
        {u"avatarId"_s, heartbeatTextOrNull(avatarId_)},
        {u"deviceTimezone"_s, preferences_.getCorrectionTimeZone().value_or(u"none"_s)},
        {u"deviceTime"_s, deviceTime},
        {u"appVersion"_s, AppSharedPreferences::appVersion()},
    };
}

QCoro::Task<HeartbeatDesktopService::Beat> HeartbeatDesktopService::tick() {
    // Developer output only: these lines are not the App's log.
    if (!onlineStatus_.isOnline()) {
        qDebug().noquote() << u"HeartbeatDesktopService: Skipping tick - offline"_s;
        co_return Beat::skippedOffline;
    }
    // Nobody awaits the beats of the timer, so an exception must end here as `failed`. After the
    // wait no member is used.
    try {
        auto posting = functions_.call(CloudFunction::heartbeatDesktop, requestBody(), timeout_);
        const auto answer = co_await std::move(posting);
        if (answer) co_return Beat::sent;
        // A timed-out beat prints both lines, this one and the general error below.
        if (answer.error().code == platform::errc::kDeadlineExceeded)
            qDebug().noquote() << u"HeartbeatDesktopService: Request timeout"_s;
        qDebug().noquote() << u"HeartbeatDesktopService: Error sending heartbeat - "_s + answer.error().message;
    } catch (const std::exception& error) {
        qDebug().noquote() << u"HeartbeatDesktopService: Error sending heartbeat - "_s +
                                  QString::fromUtf8(error.what());
    }
    co_return Beat::failed;
}
