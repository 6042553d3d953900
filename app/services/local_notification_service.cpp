#include "app/services/local_notification_service.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/rule/mode_rule.h"
#include "app/model/session.h"
#include "app/model/user.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/corrected_clock.h"
#include "app/services/log_service.h"
#include "app/services/mode_rule_service.h"
#include "app/services/time_bar_service.h"
#include "app/utils/loc_key.h"
#include "app/utils/secure_platform.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;
using StringExtensions::inject;

namespace {
QString trackingText(const QString& key) { return locText(u"service_tracking"_s, key); }

// The texts of a header state: its name followed by the suffix.
QString trackingStateText(UserCardHeaderType state, const QString& suffix) {
    return trackingText(enumName(state) + suffix);
}

QString trackingDuration(qint64 seconds) { return IntExtensions::formatSecondsToHm(seconds); }

bool trackingIsWarning(UserCardHeaderType state) {
    return state == UserCardHeaderType::MODE_TIME_ENDS_SOON_WARNING ||
           state == UserCardHeaderType::TODAY_TIME_ENDS_SOON_WARNING ||
           state == UserCardHeaderType::MODE_TIME_SLOT_ENDS_SOON_WARNING ||
           state == UserCardHeaderType::USER_TEMPORARY_ACCESS_PASS_ENDS_SOON_WARNING;
}

// The states whose error notice names the mode and says no more.
const std::vector<UserCardHeaderType> kTrackingPlainErrors = {
    UserCardHeaderType::MODE_DISABLED,           UserCardHeaderType::MODE_NOT_ALLOWED,
    UserCardHeaderType::NO_TIME_SLOTS_FOR_TODAY, UserCardHeaderType::MODE_TIME_EXCEEDED,
    UserCardHeaderType::NOT_ENOUGH_TOKENS,       UserCardHeaderType::TODAY_TIME_EXCEEDED};

// When the block in force ends, as a clock time today or a date and time otherwise.
std::optional<QString> trackingBlockEnd(const std::vector<ModeRule>& matchedRules, const QDateTime& now) {
    for (const ModeRule& rule : matchedRules) {
        if (rule.ruleType != ModeRuleType::RESTRICTED) continue;
        if (rule.calendars.empty() || !rule.calendars.front().endDate) return std::nullopt;
        const QDateTime end = rule.calendars.front().endDate->toDateTime().toTimeZone(now.timeZone());
        return end.date() == now.date() ? TZDateTimeExtensions::toFriendlyTime(end)
                                        : TZDateTimeExtensions::toFriendlyDateTime(end);
    }
    return std::nullopt;
}
}  // namespace

LocalNotificationService::LocalNotificationService(LogService& log, const CorrectedClock& clock,
                                                   platform::ChannelHub* hostChannels, QObject* parent)
    : QObject(parent), log_(log), clock_(clock), bridge_(log, hostChannels) {
    if (SecurePlatform::isMacOS())
        bridgeActions_ = bridge_.listenActions([this](const ValueMap& action) { onDesktopNotificationAction(action); });
}

LocalNotificationService::~LocalNotificationService() { dispose(); }

platform::Timestamp LocalNotificationService::now() const { return clock_.now(); }

QDateTime LocalNotificationService::localNow() const { return TimestampExtensions::toDateTime(now()); }

void LocalNotificationService::dispose() {
    bridgeActions_.cancel();
    actions_.close();
}

QString LocalNotificationService::withEnvPrefix(const QString& title) {
    const Value* type = AppSharedPreferences::env().find(u"buildType");
    const QString buildType = type && !type->isNull() ? type->toString() : QString();
    if (buildType == u"prod") return title;
    return u'[' + buildType + u"] "_s + title;
}

QString LocalNotificationService::channelKeyOf(NotificationType type) {
    switch (type) {
    case NotificationType::POSTPONED: return u"postponed_activity_notifications"_s;
    case NotificationType::SCHEDULED: break;
    }
    return MacOSNotificationsBridge::scheduledChannelKey();
}

void LocalNotificationService::showMultiplatformNotification(const QString& title, const QString& body,
                                                             const QString& key) {
    if (!SecurePlatform::isMacOS()) return;
    // Not awaited: the bridge logs a failure itself.
    auto shown = bridge_.showNotification(key, withEnvPrefix(title), body);
    Q_UNUSED(shown);
}

void LocalNotificationService::showNotificationUntracked(const Device& device, const QString& title,
                                                         const QString& body, const QString& key) {
    if (!device.isTrackingOn()) return;
    showMultiplatformNotification(title, body, key);
}

void LocalNotificationService::cancelNotification(const QString& key) {
    if (!SecurePlatform::isMacOS()) return;
    auto cancelled = bridge_.cancelNotification(key);
    Q_UNUSED(cancelled);
}

QCoro::Task<bool> LocalNotificationService::scheduleNotification(ScheduledNotificationRequest request) {
    const QString title = withEnvPrefix(request.title);
    if (!SecurePlatform::isMacOS()) co_return false;
    const QString channelKey = channelKeyOf(request.type);
    if (!request.scheduledAt.isValid()) {
        log_.error(u"Failed to schedule notification: the reminder has no valid time"_s,
                   ValueMap{{u"methodName"_s, u"scheduleNotification"_s},
                            {u"notificationKey"_s, request.notificationKey},
                            {u"channelKey"_s, channelKey},
                            {u"platform"_s, u"macOS"_s}});
        co_return false;
    }
    ValueMap payload;
    for (const auto& [key, value] : request.payload) payload.insert(key, value ? Value(*value) : Value(nullptr));
    MacOSScheduledNotification notification{
        .id = request.notificationKey,
        .title = title,
        .body = request.body,
        .scheduledAtMilliseconds = request.scheduledAt.toMSecsSinceEpoch(),
        .channelKey = channelKey,
        .groupKey = request.parentScheduleId,
        .payload = std::move(payload),
        .showCompleteAction = request.showCompleteAction,
        .completeLabel = locText(u"notifications_service"_s, u"activity_complete"_s),
        .postpone15Label = locText(u"notifications_service"_s, u"activity_postpone_15_min"_s),
        .postpone60Label = locText(u"notifications_service"_s, u"activity_postpone_1_hour"_s),
    };
    auto scheduled = bridge_.scheduleNotification(std::move(notification));
    co_return co_await std::move(scheduled);
}

QCoro::Task<void> LocalNotificationService::cancelSchedulesByChannelKey() {
    if (!SecurePlatform::isMacOS()) co_return;
    auto cancelled = bridge_.cancelSchedulesByChannelKey();
    co_await std::move(cancelled);
}

QCoro::Task<void> LocalNotificationService::cancelSchedulesByGroupKey(QString groupKey) {
    if (!SecurePlatform::isMacOS()) co_return;
    auto cancelled = bridge_.cancelSchedulesByGroupKey(std::move(groupKey));
    co_await std::move(cancelled);
}

platform::Subscription LocalNotificationService::notificationActions(
    std::function<void(const DesktopNotificationAction& action)> onAction) {
    return actions_.listen(std::move(onAction));
}

void LocalNotificationService::onDesktopNotificationAction(const ValueMap& action) {
    const Value* key = action.find(u"keyButtonPressed");
    const Value* payload = action.find(u"payload");
    const auto ignore = [this](const QString& reason) {
        log_.info(u"Ignoring malformed desktop notification action"_s,
                  ValueMap{{u"methodName"_s, u"_onDesktopNotificationAction"_s}, {u"reason"_s, reason}});
    };
    if (key && !key->isNull() && !key->asText()) return ignore(u"Invalid keyButtonPressed"_s);
    if (payload && !payload->isNull() && !payload->asMap()) return ignore(u"Invalid payload"_s);
    DesktopNotificationAction published;
    if (key && key->asText()) published.keyButtonPressed = *key->asText();
    if (payload && payload->asMap()) {
        std::map<QString, std::optional<QString>> entries;
        for (const auto& [name, value] : *payload->asMap())
            entries[name] = value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
        published.payload = std::move(entries);
    }
    actions_.add(published);
}

// ---- The notices about the running session ----

QStringList LocalNotificationService::trackingTextKeys() {
    QStringList keys{u"start_session_notification_title"_s,
                     u"start_session_notification_subtitle"_s,
                     u"start_session_notification_subtitle_no_tokens"_s,
                     u"start_using_tokens_notification_title"_s,
                     u"start_using_tokens_notification_subtitle"_s,
                     u"MODE_TEMPORARILY_BLOCKED_notification_title_infinite"_s,
                     u"USER_TEMPORARILY_BLOCKED_notification_title_infinite"_s,
                     u"MODE_TIME_SLOT_ENDS_SOON_WARNING_notification_subtitle2"_s,
                     u"MODE_TIME_SLOT_ENDS_SOON_WARNING_notification_subtitle_none"_s};
    std::vector<UserCardHeaderType> states = kTrackingPlainErrors;
    for (UserCardHeaderType state :
         {UserCardHeaderType::MODE_TIME_ENDS_SOON_WARNING, UserCardHeaderType::TODAY_TIME_ENDS_SOON_WARNING,
          UserCardHeaderType::MODE_TIME_SLOT_ENDS_SOON_WARNING,
          UserCardHeaderType::USER_TEMPORARY_ACCESS_PASS_ENDS_SOON_WARNING,
          UserCardHeaderType::MODE_TEMPORARILY_BLOCKED, UserCardHeaderType::USER_TEMPORARILY_BLOCKED,
          UserCardHeaderType::NEXT_TIME_SLOT_FOR_TODAY})
        states.push_back(state);
    for (UserCardHeaderType state : states)
        for (const QString& suffix : {u"_notification_title"_s, u"_notification_subtitle"_s})
            keys.append(enumName(state) + suffix);
    return keys;
}

void LocalNotificationService::handleAppTrackingNotifications(
    const std::optional<QString>& accountId, const Avatar& avatar, const std::optional<Session>& session,
    const Device& device, const std::vector<ModeRule>& modeRules, double tokensLeft,
    const std::vector<Session>& avatarSessions, const Profile& mode, const ModeRuleService& modeRuleService,
    const TimeBarService& timeBarService, const std::optional<User>& user) {
    if (!accountId || !user || !session) return;
    // A rule a parent switched off neither sets the state nor names an end.
    const std::vector<ModeRule> matched =
        modeRuleService.findEnforcedRules(modeRules, localNow(), avatar.id, device.id, mode.id);
    const UserCardHeaderType state =
        timeBarService.getUserCardHeaderType(accountId, avatar, avatarSessions, &mode, &*session, tokensLeft, &device,
                                             matched, {UserCardHeaderType::UNTRACKED});
    raiseTrackingNotices(
        TrackingFacts{avatar, *session, device, matched, tokensLeft, avatarSessions, mode, timeBarService, *user},
        state);
}

void LocalNotificationService::raiseTrackingNotices(const TrackingFacts& facts, UserCardHeaderType state) {
    raiseTrackingInfo(facts);
    raiseTrackingWarning(facts, state);
    raiseTrackingError(facts, state);
}

void LocalNotificationService::raiseTrackingInfo(const TrackingFacts& facts) {
    if (!facts.device.isTrackingOn() || !facts.device.isNotificationPermissionGranted()) return;
    const SessionNotificationsSettings& settings = facts.user.sessionNotificationsSettings;
    if (facts.session.getRealDurationSeconds() < 10 && settings.sessionStartNotify) {
        const ValueMap bar = facts.timeBar.getTotalTimeDailyAllowance(facts.avatar, &facts.mode, &facts.session,
                                                                      facts.avatarSessions, facts.tokensLeft);
        // Without token time the body names only the time left, not "and — more with tokens".
        const Value* tokenSeconds = bar.find(u"tokenTimeLeft");
        const bool hasTokenTime = tokenSeconds && tokenSeconds->asNumber().value_or(0) > 0;
        const QString body =
            hasTokenTime
                ? inject(inject(trackingText(u"start_session_notification_subtitle"_s), bar.value(u"baseTimeText")),
                         bar.value(u"tokenTimeText"))
                : inject(trackingText(u"start_session_notification_subtitle_no_tokens"_s), bar.value(u"baseTimeText"));
        showMultiplatformNotification(
            inject(inject(trackingText(u"start_session_notification_title"_s), facts.avatar.name),
                   facts.mode.displayName()),
            body, trackingInfoKey());
    }
    // A free session costs nothing: nothing to say about tokens.
    if (facts.session.getLastMultiplier() == 0) {
        cancelNotification(trackingInfoKey());
        return;
    }
    const double paid = facts.session.secondsOnPoints;
    if (!(facts.session.getCountedFreeTime() > 0 && paid > 0 && paid < 30 && settings.startUsingTokensNotify)) return;
    const qint64 left = facts.timeBar.getTimeLeftToday(facts.avatar, facts.avatarSessions, facts.tokensLeft).first;
    showMultiplatformNotification(
        trackingText(u"start_using_tokens_notification_title"_s),
        inject(trackingText(u"start_using_tokens_notification_subtitle"_s), trackingDuration(left)), trackingInfoKey());
}

void LocalNotificationService::raiseTrackingWarning(const TrackingFacts& facts, UserCardHeaderType state) {
    if (!facts.device.isTrackingOn() || !facts.device.isNotificationPermissionGranted()) {
        cancelNotification(trackingWarningsKey());
        return;
    }
    if (!trackingIsWarning(state)) cancelNotification(trackingWarningsKey());
    const platform::Timestamp now = this->now();
    if (lastWarningAt_ && std::abs(now.millisecondsSinceEpoch() - lastWarningAt_->millisecondsSinceEpoch()) < 60'000)
        return;
    cancelNotification(trackingWarningsKey());

    const QString modeName = facts.mode.displayName();
    qint64 remaining = 0;
    QString title;
    QString body;
    switch (state) {
    case UserCardHeaderType::MODE_TIME_ENDS_SOON_WARNING:
    case UserCardHeaderType::TODAY_TIME_ENDS_SOON_WARNING:
        if (facts.session.getLastMultiplier() == 0) {
            cancelNotification(trackingWarningsKey());
            return;
        }
        remaining = state == UserCardHeaderType::MODE_TIME_ENDS_SOON_WARNING
                        ? facts.timeBar.getModeRemainTime(facts.avatarSessions, facts.mode)
                        : facts.timeBar.getTimeLeftToday(facts.avatar, facts.avatarSessions, facts.tokensLeft).first;
        title = inject(trackingStateText(state, u"_notification_title"_s), modeName);
        body = inject(trackingStateText(state, u"_notification_subtitle"_s), trackingDuration(remaining));
        break;
    case UserCardHeaderType::MODE_TIME_SLOT_ENDS_SOON_WARNING: {
        const QDateTime localNow = this->localNow();
        const auto slot = facts.mode.getCurrentTimeSlot(localNow);
        remaining = slot ? slot->remainTimeTillEndInSeconds(TZDateTimeExtensions::toDaySeconds(localNow)) : 0;
        title =
            inject(inject(trackingStateText(state, u"_notification_title"_s), modeName), trackingDuration(remaining));
        if (const auto next = facts.mode.getNextTimeSlot(localNow)) {
            body = inject(trackingStateText(state, u"_notification_subtitle"_s),
                          TZDateTimeExtensions::toShortFriendlyTime(next->startDateTime(now)));
        } else {
            // No slot in the coming six days has a text of its own: the day and the
            // time it would name are missing.
            if (const auto nextDay = facts.mode.nextAnyDayTimeSlot(localNow)) {
                const QString day = TZDateTimeExtensions::toDayOfTheWeekPlusFriendlyDate(nextDay->first, localNow);
                const QString start = TZDateTimeExtensions::toShortFriendlyTime(
                    nextDay->second.startDateTime(platform::Timestamp::fromDateTime(nextDay->first)));
                body = inject(inject(trackingStateText(state, u"_notification_subtitle2"_s), day), start);
            } else {
                body = trackingStateText(state, u"_notification_subtitle_none"_s);
            }
        }
        break;
    }
    case UserCardHeaderType::USER_TEMPORARY_ACCESS_PASS_ENDS_SOON_WARNING: {
        const ModeRule* pass = nullptr;
        for (const ModeRule& rule : facts.matchedRules)
            if ((rule.modes.contains(facts.mode.id.value_or(QString())) || rule.modes.contains(u"ALL"_s)) &&
                rule.name == u"Temporary Access Pass") {
                pass = &rule;
                break;
            }
        // A pass without an end has no time to count down.
        if (!pass || pass->calendars.empty() || !pass->calendars.front().endDate) return;
        remaining = (pass->calendars.front().endDate->millisecondsSinceEpoch() - now.millisecondsSinceEpoch()) / 1000;
        title = trackingStateText(state, u"_notification_title"_s);
        body = inject(trackingStateText(state, u"_notification_subtitle"_s), trackingDuration(remaining));
        break;
    }
    default: return;
    }
    // At 5, 10, 15 … minutes left, and in each of the last five minutes.
    const qint64 minutes = remaining / 60;
    if (remaining < 0 || (minutes >= 5 && minutes % 5 != 0)) return;
    lastWarningAt_ = now;
    showNotificationUntracked(facts.device, title, body, trackingWarningsKey());
}

void LocalNotificationService::raiseTrackingError(const TrackingFacts& facts, UserCardHeaderType state) {
    if (!facts.device.isTrackingOn() || !facts.device.isNotificationPermissionGranted()) {
        cancelNotification(trackingErrorsKey());
        return;
    }
    if (!UserCardHeaderTypeExt::isError(state)) cancelNotification(trackingErrorsKey());
    if (!facts.session.illegally) {
        cancelNotification(trackingErrorsKey());
        return;
    }
    cancelNotification(trackingWarningsKey());
    const platform::Timestamp now = this->now();
    const DeviceHealth health = facts.device.getHealthAt(now);
    const bool blockerWorks =
        health != DeviceHealth::NEED_FIXING && health != DeviceHealth::NOT_LOGGED_IN && health != DeviceHealth::OFFLINE;
    // After the first half minute the application blocker has taken over.
    if (facts.session.getRealDurationSeconds() > 30 && facts.device.isBlockingOn() && blockerWorks) {
        cancelNotification(trackingErrorsKey());
        return;
    }
    cancelNotification(trackingErrorsKey());

    const QString modeName = facts.mode.displayName();
    const QDateTime localNow = this->localNow();
    QString title;
    const QString body = trackingStateText(state, u"_notification_subtitle"_s);
    if (state == UserCardHeaderType::MODE_TEMPORARILY_BLOCKED) {
        const auto end = trackingBlockEnd(facts.matchedRules, localNow);
        title = end ? inject(inject(trackingStateText(state, u"_notification_title"_s), modeName), end)
                    : inject(trackingText(u"MODE_TEMPORARILY_BLOCKED_notification_title_infinite"_s), modeName);
    } else if (state == UserCardHeaderType::USER_TEMPORARILY_BLOCKED) {
        // A block without an end has its own title: there is no end to name.
        const auto end = trackingBlockEnd(facts.matchedRules, localNow);
        title = end ? inject(trackingStateText(state, u"_notification_title"_s), end)
                    : trackingStateText(state, u"_notification_title_infinite"_s);
    } else if (state == UserCardHeaderType::NEXT_TIME_SLOT_FOR_TODAY) {
        const auto next = facts.mode.getNextTimeSlot(localNow);
        showNotificationUntracked(
            facts.device, inject(trackingStateText(state, u"_notification_title"_s), modeName),
            inject(body,
                   next ? std::optional<QString>(TZDateTimeExtensions::toShortFriendlyTime(next->startDateTime(now)))
                        : std::nullopt),
            trackingErrorsKey());
        return;
    } else if (std::find(kTrackingPlainErrors.begin(), kTrackingPlainErrors.end(), state) !=
               kTrackingPlainErrors.end()) {
        title = inject(trackingStateText(state, u"_notification_title"_s), modeName);
    } else {
        return;
    }
    showNotificationUntracked(facts.device, title, body, trackingErrorsKey());
}
