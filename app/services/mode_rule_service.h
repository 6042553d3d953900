#pragma once

#include "app/model/rule/mode_rule.h"
#include "app/model/session.h"
#include "app/services/access_type.h"
#include "app/utils/result.h"
#include "platform/core/subscription.h"
#include "platform/firestore/references.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class Avatar;
class CalendarService;
class FirestoreProvider;
class GlobalDataHolder;
class LogService;
class Profile;
class TimeService;

// The parents' exceptions to the modes' own schedules: rules that allow or restrict
// modes for chosen avatars and devices on calendars, kept in the account's "mode_rule"
// collection. Answers which rules apply now and what time, multipliers and token price
// they set, and writes the rules behind an access pass, a temporary block and a mode
// blocked on one device. The collection follows the current account at every call.
class ModeRuleService {
public:
    ModeRuleService(TimeService& timeService, CalendarService& calendarService, FirestoreProvider& firestore,
                    GlobalDataHolder& globalDataHolder, LogService& log);

    // Every rule that applies at `now` (a date-time of the family zone) to the avatar,
    // device and mode, once per calendar that counts, highest priority first and, among
    // equal priorities, the most specific calendar first. An absent id matches only
    // "ALL". A rule's `enabled` flag is not looked at: see findMatchedRule.
    std::vector<ModeRule> findMatchedRules(const std::vector<ModeRule>& rules, const QDateTime& now,
                                           const std::optional<QString>& avatarId,
                                           const std::optional<QString>& deviceId,
                                           const std::optional<QString>& modeId) const;
    // The rule that decides now, among the enabled rules only: callers hand over every
    // rule of the account, and one a parent switched off must not restrict anybody.
    std::optional<ModeRule> findMatchedRule(const std::vector<ModeRule>& rules, const QDateTime& now,
                                            const std::optional<QString>& avatarId,
                                            const std::optional<QString>& deviceId,
                                            const std::optional<QString>& modeId) const;
    // findMatchedRules over the enabled rules: what is in force now.
    std::vector<ModeRule> findEnforcedRules(const std::vector<ModeRule>& rules, const QDateTime& now,
                                            const std::optional<QString>& avatarId,
                                            const std::optional<QString>& deviceId,
                                            const std::optional<QString>& modeId) const;
    // The enabled restricting rule for every avatar that blocks the mode on the device
    // now (exemptions are not consulted), or none.
    std::optional<ModeRule> isRestrictedModeRuleExist(const std::vector<ModeRule>& rules, const QDateTime& now,
                                                      const std::optional<QString>& deviceId,
                                                      const std::optional<QString>& modeId) const;

    // The free seconds the rule leaves the avatar today (a rule with multiplier 0
    // leaves the rest of the day).
    Result<qint64> isAvatarHasFreeTime(const QString& avatarId, const ModeRule& rule,
                                       const std::vector<Session>& sessions) const;
    // Seconds the avatar used today in the rule's modes.
    static qint64 getAvatarSpentTime(const QString& avatarId, const ModeRule& rule,
                                     const std::vector<Session>& sessions);
    // The seconds beyond the free time the rule still lets the avatar buy today.
    static Result<qint64> isAvatarHasPaidTime(const QString& avatarId, const ModeRule& rule,
                                              const std::vector<Session>& sessions);
    // The same two answers for an avatar that used `spent` seconds (`getAvatarSpentTime`)
    // today, for a caller that asks both over the same sessions.
    Result<qint64> isAvatarHasFreeTime(qint64 spent, const ModeRule& rule) const;
    static Result<qint64> isAvatarHasPaidTime(qint64 spent, const ModeRule& rule);
    // The rule's multipliers (one below 0 counts as 0) and the share of time among the
    // child's running sessions.
    static Result<session_info::SessionInfo> getMultiplier(const ModeRule& rule, const std::vector<Session>& sessions);
    // The tokens the session's paid seconds cost at the rule's price.
    static Result<double> spentTimeInTokens(const ModeRule& rule, const Session& session);

    static std::vector<ModeRule> enabledRules(const std::vector<ModeRule>& rules);
    // The enabled rules for the avatar (or "ALL").
    static std::vector<ModeRule> filterByAvatarId(const std::vector<ModeRule>& rules, const QString& avatarId);
    // The enabled restricting rules.
    static std::vector<ModeRule> filterByType(const std::vector<ModeRule>& rules);

    // The rules the three parent actions make (not yet written).
    ModeRule accessPassRule(const Avatar& avatar, const QStringList& modes, const platform::Timestamp& end,
                            AccessType accessType) const;
    ModeRule temporaryBlockRule(const Avatar& avatar, const platform::Timestamp& end, const QStringList& modes) const;
    ModeRule deviceBlockRule(const Profile& mode, const QString& deviceId) const;
    // The same, added to the collection.
    void accessPassAvatarUntil(const Avatar& avatar, const QStringList& modes, const platform::Timestamp& end,
                               AccessType accessType);
    void blockAvatarUntil(const Avatar& avatar, const platform::Timestamp& end, const QStringList& modes);
    // The same two, for a caller that acts on the outcome: true once the store has taken
    // the rule; false, logged, without an account or when the store refused it.
    QCoro::Task<bool> accessPassAvatarUntilAndWait(Avatar avatar, QStringList modes, platform::Timestamp end,
                                                   AccessType accessType);
    QCoro::Task<bool> blockAvatarUntilAndWait(Avatar avatar, platform::Timestamp end, QStringList modes);
    void blockModeForDevice(const Profile& mode, const QString& deviceId);
    // The same, completing once the rule is stored (true) or not (false, logged).
    QCoro::Task<bool> blockModeForDeviceAndWait(Profile mode, QString deviceId);

    // The current account's collection; none without an account.
    std::optional<platform::firestore::CollectionReference> modeRuleCollection() const;

    // Writes below return before the store answers; their failures are logged.
    void add(const ModeRule& rule);
    // The same add, awaited: true once stored; false, logged, otherwise.
    QCoro::Task<bool> addAndWait(ModeRule rule);
    // Replaces the document. None when the write was started; otherwise why not.
    QCoro::Task<std::optional<QString>> set(QString id, std::optional<ModeRule> rule);
    // The same write, awaited until the store took it: none then, else why not.
    QCoro::Task<std::optional<QString>> setAndWait(QString id, ModeRule rule);
    void update(const std::optional<QString>& id, const platform::ValueMap& fields);
    void remove(const std::optional<QString>& id);
    // The same delete, for a caller that acts on the outcome: true once the store has
    // taken it; false, logged, without an id or an account or when the store refused it.
    QCoro::Task<bool> removeAndWait(std::optional<QString> id);
    // Adds exemptions (avatar id, "yyyy-MM-dd" or none for every day); one already
    // listed is not added twice.
    void addExcludedCalendars(const std::optional<QString>& ruleId, const std::vector<ModeRuleExemption>& exemptions);
    // The same, awaited: true once stored; false, logged, without an id or an account
    // or when the store refused it.
    QCoro::Task<bool> addExcludedCalendarsAndWait(std::optional<QString> ruleId,
                                                  std::vector<ModeRuleExemption> exemptions);

    // The rule, or none (no id, no account, no document, or a read failure, logged).
    QCoro::Task<std::optional<ModeRule>> modeRuleFuture(std::optional<QString> id);
    // Every rule of the account, enabled or not, now and on every change; unreadable
    // documents are left out. Without an account nothing is delivered.
    [[nodiscard]] platform::Subscription modeRuleStream(std::function<void(const std::vector<ModeRule>&)> onRules);

private:
    void logError(const QString& message, const QString& methodName) const;

    TimeService& timeService_;
    CalendarService& calendarService_;
    FirestoreProvider& firestore_;
    GlobalDataHolder& globalDataHolder_;
    LogService& log_;
};
