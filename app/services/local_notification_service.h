#pragma once

#include "app/bridge/macos_notifications_bridge.h"
#include "app/services/desktop_notification_action.h"
#include "app/services/scheduled_notification_request.h"
#include "app/enum/user_card_header_type.h"
#include "app/utils/broadcast_stream.h"
#include "platform/core/subscription.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class Avatar;
class Device;
class LogService;
class ModeRuleService;
class Profile;
class TimeBarService;
class User;
struct ModeRule;
struct Session;

class CorrectedClock;

namespace platform {
class ChannelHub;
}  // namespace platform

// The one way the App raises, plans and removes the computer's notifications, through
// the host's notifications channel, and the buttons the user presses on them. Where
// the App does not run as the desktop edition inside the host, showing and removing
// do nothing and planning answers false. No call throws to its caller: failures are
// logged.
class LocalNotificationService : public QObject {
    Q_OBJECT
public:
    // `clock` is the corrected clock (the time service's).
    LocalNotificationService(LogService& log, const CorrectedClock& clock, platform::ChannelHub* hostChannels,
                             QObject* parent = nullptr);
    ~LocalNotificationService() override;

    // The keys of the notices about the running session.
    static QString trackingInfoKey() { return QStringLiteral("ntf_tracking_info"); }
    static QString trackingWarningsKey() { return QStringLiteral("ntf_tracking_warnings"); }
    static QString trackingErrorsKey() { return QStringLiteral("ntf_tracking_errors"); }

    // The notices about the running session after one tracking tick: that it (or its
    // paid time) started, that time ends soon (at 5-minute marks, then each of the last
    // five minutes, at most once a minute) and that use is not allowed now. Nothing
    // happens without an account, a session or a signed-in user. Only the rules in
    // force count: one a parent switched off names no block end and no pass end.
    void handleAppTrackingNotifications(const std::optional<QString>& accountId, const Avatar& avatar,
                                        const std::optional<Session>& session, const Device& device,
                                        const std::vector<ModeRule>& modeRules, double tokensLeft,
                                        const std::vector<Session>& avatarSessions, const Profile& mode,
                                        const ModeRuleService& modeRuleService, const TimeBarService& timeBarService,
                                        const std::optional<User>& user);

    // One tick's facts, with the rules in force now.
    struct TrackingFacts {
        const Avatar& avatar;
        const Session& session;
        const Device& device;
        const std::vector<ModeRule>& matchedRules;
        double tokensLeft;
        const std::vector<Session>& avatarSessions;
        const Profile& mode;
        const TimeBarService& timeBar;
        const User& user;
    };
    // The three notices for a header state already worked out.
    void raiseTrackingNotices(const TrackingFacts& facts, UserCardHeaderType state);
    // Every text address the notices may show (page "service_tracking").
    static QStringList trackingTextKeys();

    // Shows a notification now under `key` (replacing one of the same key); returns at once.
    void showMultiplatformNotification(const QString& title, const QString& body, const QString& key);
    // The same, only on a device whose time is tracked.
    void showNotificationUntracked(const Device& device, const QString& title, const QString& body, const QString& key);
    // Removes the planned and the shown notification of `key`; returns at once.
    void cancelNotification(const QString& key);

    // True when the host planned the reminder.
    QCoro::Task<bool> scheduleNotification(ScheduledNotificationRequest request);
    // Removes every planned activity reminder (shown ones stay).
    QCoro::Task<void> cancelSchedulesByChannelKey();
    // Removes the planned reminders of one schedule (shown ones stay).
    QCoro::Task<void> cancelSchedulesByGroupKey(QString groupKey);

    // The buttons pressed on notifications, while the handle lives; nothing is replayed.
    [[nodiscard]] platform::Subscription notificationActions(
        std::function<void(const DesktopNotificationAction& action)> onAction);

    // Stops hearing the host and ends the stream of actions.
    void dispose();

    // The build type in brackets before a title, except in the "prod" build.
    static QString withEnvPrefix(const QString& title);
    // The host's channel of reminders of each kind.
    static QString channelKeyOf(NotificationType type);

    MacOSNotificationsBridge& bridge() { return bridge_; }

private:
    void onDesktopNotificationAction(const platform::ValueMap& action);
    void raiseTrackingInfo(const TrackingFacts& facts);
    void raiseTrackingWarning(const TrackingFacts& facts, UserCardHeaderType state);
    void raiseTrackingError(const TrackingFacts& facts, UserCardHeaderType state);
    platform::Timestamp now() const;
    // `now` as a date-time of the family zone.
    QDateTime localNow() const;

    LogService& log_;
    const CorrectedClock& clock_;
    MacOSNotificationsBridge bridge_;
    platform::Subscription bridgeActions_;
    BroadcastStream<DesktopNotificationAction> actions_;
    std::optional<platform::Timestamp> lastWarningAt_;
};
