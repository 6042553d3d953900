#pragma once

#include "app/enum/action_type.h"
#include "app/model/action.h"
#include "app/model/app_category.h"
#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/rule/mode_rule.h"
#include "app/model/session.h"
#include "app/model/web_rules.h"
#include "app/services/session_stopper.h"
#include "app/services/tracking/tracking_enforcement.h"
#include "app/services/tracking/tracking_notifications.h"
#include "app/services/tracking/tracking_screens.h"
#include "app/services/tracking/tracking_signals.h"
#include "app/services/tracking/tracking_tick.h"
#include "app/utils/result.h"
#include "app/utils/safe_value_notifier.h"

#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace platform {
class Clock;
}

class ActionService;
class AppSharedPreferences;
class GlobalDataHolder;
class LogService;
class ModeRuleService;
class SelectedDependenciesService;
class SessionService;
class TimeService;

// The screen-time engine of a child's computer. While a child is signed in here in a
// mode it keeps exactly one open session: it opens it, charges it on every tick,
// writes it after every tick (so a crash loses at most one tick), hands the mode's
// restrictions to the host, and closes it when the screen locks, the child signs out,
// the mode changes, the rules stop allowing use, the clock jumps or the day changes.
// Each start and stop is written to the action log. The seconds charged are measured
// on the clock's monotonic reading; the corrected wall clock decides days, slots,
// rules and clock jumps.
class TrackingService {
public:
    // Between 5 s and 300 s; any other or unreadable interval text gives 20 s.
    static constexpr qint64 kDefaultTickSeconds = 20;
    static constexpr qint64 kMinTickSeconds = 5;
    static constexpr qint64 kMaxTickSeconds = 300;
    // A session younger than this gets one last tick when it stops.
    static constexpr qint64 kFinalTickSeconds = 60;

    TrackingService(LogService& log, GlobalDataHolder& holder, ActionService& actions, SessionService& sessions,
                    SelectedDependenciesService& hub, TimeService& time, ModeRuleService& modeRules,
                    AppSharedPreferences& preferences, const platform::Clock& clock);
    ~TrackingService();
    TrackingService(const TrackingService&) = delete;
    TrackingService& operator=(const TrackingService&) = delete;

    // Late-bound neighbours; none (nullptr) puts the do-nothing one back.
    void setEnforcement(TrackingEnforcement* enforcement);
    void setNotifications(TrackingNotifications* notifications);
    void setSignals(TrackingSignals* signals);
    void setScreens(TrackingScreens* screens);
    // The same, kept by the service for its lifetime.
    void setEnforcement(std::unique_ptr<TrackingEnforcement> enforcement);
    void setNotifications(std::unique_ptr<TrackingNotifications> notifications);
    void setSignals(std::unique_ptr<TrackingSignals> signals);
    // Installed by the desktop main screen: true locks the host's screens, false
    // unlocks them.
    void setLockCallback(std::function<void(bool)> lockCallback) { lockCallback_ = std::move(lockCallback); }

    // Stop (true) or start (false) tracking. Without a current account nothing happens.
    QCoro::Task<bool> toggleSession(bool stop, std::optional<QString> stopReason = std::nullopt);
    // True when a session was opened. Missing selections are retried 1 s apart.
    QCoro::Task<bool> startSession(int retry = 3);
    QCoro::Task<bool> stopSession(std::optional<QString> reason);
    // Runs one tick now and then one every tick interval.
    void startTimer();
    qint64 tickSeconds() const { return tickSeconds_; }
    bool isTicking() const { return tickTimer_.isActive(); }
    // The monotonic reading (microseconds, of the service's clock) at which the open
    // session's allowance, free time, tokens or slot run out, when that falls before the
    // next tick: a timer runs the tick then, so the screens lock on time and the session is
    // charged exactly up to that moment.
    std::optional<qint64> timeUpDueMicros() const;
    bool isStartRetryScheduled() const { return retryTimer_.isActive(); }
    static qint64 tickSecondsFrom(const QString& text);

    Result<Session> prepareNewSession(const std::optional<QString>& modeId, const QString& userId,
                                      const QString& deviceId, const Avatar& avatar) const;
    static Result<bool> validateSessionData(const std::optional<QString>& modeId);
    Result<bool> nullCheck(const std::optional<Session>& session) const;
    // Writes a "Start" or "Stop" entry for the session and waits for the write.
    QCoro::Task<std::optional<Action>> makeAndSendAction(std::optional<Session> session, ActionType type, QString text,
                                                         bool success, std::optional<QString> id = std::nullopt);
    void showStyledToast(const QString& message);
    void tickUpdateSession(const Session& session);

    QCoro::Task<void> tick(bool checkRestartConditions = true);
    bool dayChanged() const;

    void restrictDesktopApps(const Avatar& avatar, const Profile& mode, const std::vector<AppCategory>& categories);
    WebRules computeWebRules(const Profile& mode, const Session* session, const Device* device) const;
    void sendWebRules(const WebRules& rules);

    // Reads of the live family state.
    std::vector<ModeRule> listOfModeRules() const;
    std::vector<AppCategory> listOfAppCategories() const;
    // Today's sessions of the current avatar.
    std::vector<Session> sessions() const;
    double avatarTokensLeft(const QString& avatarId) const;

    const std::optional<Session>& currentSession() const { return currentSession_; }
    const std::optional<QString>& startActionId() const { return startActionId_; }
    const std::optional<WebRules>& lastWebRules() const { return lastWebRules_; }
    bool pinPopupShown() const { return pinPopupShown_; }
    // True after a stop or a refused start, false after a successful start.
    SafeValueNotifier<bool> sessionStopped{false};

private:
    class Stopper;

    // The current avatar's sessions of the family-zone day of `instant`.
    std::vector<Session> sessionsOfTheDayOf(const platform::Timestamp& instant) const;
    // Closes this computer's sessions that are open in `today` but are not the open
    // session, and gives `today` with them closed.
    std::vector<Session> closeLeftOpenSessions(std::vector<Session> today, const QString& deviceId);
    QCoro::Task<void> tickLogged();
    // Arms the time-up timer `seconds` after the point the session is charged to; none
    // disarms it.
    void scheduleTimeUp(std::optional<qint64> seconds);
    void lock(bool locked);
    void cancelTrackingNotifications();
    std::optional<Action> buildAction(const Session& session, ActionType type, const QString& text, bool success,
                                      std::optional<QString> id) const;

    LogService& log_;
    GlobalDataHolder& holder_;
    ActionService& actions_;
    SessionService& sessionService_;
    SelectedDependenciesService& hub_;
    TimeService& time_;
    ModeRuleService& modeRules_;
    AppSharedPreferences& preferences_;
    const platform::Clock& clock_;
    TrackingTick tickRunner_;

    TrackingEnforcement* enforcement_;
    TrackingNotifications* notifications_;
    TrackingSignals* signals_;
    TrackingScreens* screens_;
    std::unique_ptr<Stopper> stopper_;
    std::unique_ptr<TrackingEnforcement> ownedEnforcement_;
    std::unique_ptr<TrackingNotifications> ownedNotifications_;
    std::unique_ptr<TrackingSignals> ownedSignals_;

    QTimer tickTimer_;
    QTimer retryTimer_;
    QTimer timeUpTimer_;
    qint64 timeUpDueMicros_ = 0;
    int pendingRetry_ = 0;
    qint64 tickSeconds_ = kDefaultTickSeconds;
    std::optional<Session> currentSession_;
    // Monotonic readings (microseconds): when the open session opened, and up to where
    // it is charged (whole seconds are charged; the fraction carries to the next tick).
    qint64 openedMonotonicMicros_ = 0;
    qint64 chargedToMonotonicMicros_ = 0;
    std::optional<QString> startActionId_;
    std::function<void(bool)> lockCallback_;
    std::optional<WebRules> lastWebRules_;
    bool pinPopupShown_ = false;
};
