/*
 * Finds the mode rules that apply at a moment, works out time and prices from a rule, and reads
 * and writes rules in the selected account's collection. Matching collects (rule, calendar) pairs,
 * sorts them and hands out copies of the rules. The time methods work on the sessions the caller
 * passes in. Writes come in two forms: one starts the write and leaves a failure to the log, the
 * other, ending in AndWait, tells the caller how it went. Storage methods get their target from
 * modeRuleCollection() and do nothing in the store without an account.
 */
#include "app/services/mode_rule_service.h"

#include "app/extensions/int_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/model/avatar.h"
#include "app/model/profile.h"
#include "app/services/calendar_service.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/record_query.h"
#include "app/services/start_logged.h"
#include "app/services/time_service.h"
#include "platform/core/error_codes.h"
#include "platform/firestore/firestore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using session_info::SessionInfo;

namespace {

const QString kAll = u"ALL"_s;
const QString kModeRuleServiceClass = u"ModeRuleService"_s;

// Whether two ids are the same text, as `==` answers, by their lengths and then their
// characters in line: Qt's comparison orders the two texts in full, and the tick asks this
// of every session of the day (most of a tick's time went there).
bool modeRuleSameId(QStringView a, QStringView b) {
    // Unequal lengths settle the answer, and equal ones make the single index below valid for both
    // texts.
    if (a.size() != b.size()) return false;
    const char16_t* x = a.utf16();
    const char16_t* y = b.utf16();
    for (qsizetype i = 0; i < a.size(); ++i)
        if (x[i] != y[i]) return false;
    return true;
}

// Whether `ids` holds `id`, as QStringList::contains answers.
bool modeRuleListsId(const QStringList& ids, const QString& id) {
    return std::any_of(ids.begin(), ids.end(), [&id](const QString& listed) { return modeRuleSameId(listed, id); });
}

// An absent id matches just a list that holds "ALL", and an empty list matches nobody. The same
// test serves avatars, modes and devices.
bool listsIdOrAll(const QStringList& ids, const std::optional<QString>& id) {
    return modeRuleListsId(ids, kAll) || (id && modeRuleListsId(ids, *id));
}

// A stored multiplier below 0 (or not a number) would take charged time back: it counts
// as 0. The rule keeps what was stored.
double modeRuleRate(double multiplier) { return std::isnan(multiplier) || multiplier < 0 ? 0.0 : multiplier; }

// Calendars of these two types are matched by the dates in their recurrenceList; the others go
// through CalendarService::isMatched().
bool isDateList(RecurrenceType type) { return type == RecurrenceType::ONE_OFF || type == RecurrenceType::NONE; }

// An exemption counts for the avatar on a date when its avatar text holds the avatar's
// id and it names that date or no date at all.
bool exempted(const ModeRule& rule, const std::optional<QString>& avatarId, const QString& databaseDate) {
    // Without an avatar no exemption can apply, so the rule stays in force.
    if (!avatarId) return false;
    return std::any_of(rule.excludeCalendars.begin(), rule.excludeCalendars.end(), [&](const ModeRuleExemption& e) {
        return e.first.contains(*avatarId) && (!e.second || *e.second == databaseDate);
    });
}

// Both pointers lead into the caller's vector of rules, so a Match is valid only while that vector
// lives unchanged.
struct Match {
    const ModeRule* rule;
    const Calendar* calendar;
};

// Higher priority first; among equal priorities the more specific calendar (one-off
// before daily). Stable, so equal pairs keep their order.
void sortMatches(std::vector<Match>& matches) {
    // The calendars are compared on a tie alone: a daily rule of priority 2 stands before a
    // one-off of priority 1.
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        if (a.rule->priority != b.rule->priority) return a.rule->priority > b.rule->priority;
        return a.calendar->compareTo(*b.calendar) > 0;
    });
}

// Copying frees the result from the vector the pairs point into. A rule matched through two
// calendars appears twice.
std::vector<ModeRule> rulesOf(const std::vector<Match>& matches) {
    std::vector<ModeRule> rules;
    rules.reserve(matches.size());
    for (const Match& match : matches) rules.push_back(*match.rule);
    return rules;
}

qint64 usedSeconds(const Session& session) {
    // The sum is cut to whole seconds, not each part: 10.6 offline and 20.6 online count as 31,
    // not 30.
    return qint64(std::trunc(session.secondsOffline + session.secondsOnline));
}

QString formatted(qint64 seconds) { return IntExtensions::formatSecondsToHrsMin(seconds); }

Timestamp startOfToday(const CorrectedClock& clock) {
    return Timestamp::fromMillisecondsSinceEpoch(clock.nowAtDayStart().toMSecsSinceEpoch());
}

}  // namespace

ModeRuleService::ModeRuleService(TimeService& timeService, CalendarService& calendarService,
                                 FirestoreProvider& firestore, GlobalDataHolder& globalDataHolder, LogService& log)
    : timeService_(timeService),
      calendarService_(calendarService),
      firestore_(firestore),
      globalDataHolder_(globalDataHolder),
      log_(log) {}

// ---- Matching ----------------------------------------------------------------------

namespace {

// The (rule, calendar) pairs that count at `now`, ordered; with `enabledOnly` the rules a
// parent switched off take no part.
std::vector<Match> matchRules(const CalendarService& calendars, const std::vector<ModeRule>& rules,
                              const QDateTime& now, const std::optional<QString>& avatarId,
                              const std::optional<QString>& deviceId, const std::optional<QString>& modeId,
                              bool enabledOnly) {
    // Exemptions name their date as yyyy-MM-dd text, so the day of `now` is written the same way,
    // in the zone that `now` carries.
    const QString today = now.date().toString(u"yyyy-MM-dd"_s);
    std::vector<Match> recurring;
    // Listed dates are gathered apart and appended after the recurring matches. As the sort is
    // stable, a recurring match stays in front of a listed one when priority and calendar compare
    // equal.
    std::vector<Match> listed;
    for (const ModeRule& rule : rules) {
        // Avatar, mode and device must all match before any calendar is looked at; one list
        // without the id or "ALL" rules the rule out.
        if ((enabledOnly && !rule.enabled) || !listsIdOrAll(rule.avatars, avatarId) ||
            !listsIdOrAll(rule.modes, modeId) || !listsIdOrAll(rule.devices, deviceId))
            continue;
        for (const Calendar& calendar : rule.calendars) {
            if (!isDateList(calendar.recurrenceType)) {
                if (calendars.isMatched(calendar, now) && !exempted(rule, avatarId, today))
                    recurring.push_back({&rule, &calendar});
                continue;
            }
            // A listed date counts only on its own day, inside a slot; the calendar's
            // start and end are not consulted. A date that does not read is skipped.
            for (const QString& entry : calendar.recurrenceList) {
                const auto date = TimeService::parseToDateTime(entry);
                if (!date) continue;
                if (date->date() != now.date() || !calendar.isTimeSlotsMatched(now)) continue;
                // The loop goes on after a hit, so a date listed twice yields the pair twice.
                if (!exempted(rule, avatarId, date->date().toString(u"yyyy-MM-dd"_s)))
                    listed.push_back({&rule, &calendar});
            }
        }
    }
    recurring.insert(recurring.end(), listed.begin(), listed.end());
    sortMatches(recurring);
    return recurring;
}

}  // namespace

// Passes false for `enabledOnly`, so rules that are switched off are in the result. Use
// findEnforcedRules() for what really applies.
std::vector<ModeRule> ModeRuleService::findMatchedRules(const std::vector<ModeRule>& rules, const QDateTime& now,
                                                        const std::optional<QString>& avatarId,
                                                        const std::optional<QString>& deviceId,
                                                        const std::optional<QString>& modeId) const {
    return rulesOf(matchRules(calendarService_, rules, now, avatarId, deviceId, modeId, false));
}

// The sort has put the deciding rule first, so the front pair is the answer. It is returned as a
// copy, or as nothing when no enabled rule matches.
std::optional<ModeRule> ModeRuleService::findMatchedRule(const std::vector<ModeRule>& rules, const QDateTime& now,
                                                         const std::optional<QString>& avatarId,
                                                         const std::optional<QString>& deviceId,
                                                         const std::optional<QString>& modeId) const {
    const auto matches = matchRules(calendarService_, rules, now, avatarId, deviceId, modeId, true);
    if (matches.empty()) return std::nullopt;
    return *matches.front().rule;
}

std::vector<ModeRule> ModeRuleService::findEnforcedRules(const std::vector<ModeRule>& rules, const QDateTime& now,
                                                         const std::optional<QString>& avatarId,
                                                         const std::optional<QString>& deviceId,
                                                         const std::optional<QString>& modeId) const {
    return rulesOf(matchRules(calendarService_, rules, now, avatarId, deviceId, modeId, true));
}

// Answers with the strongest matching restriction itself, not with a yes or no. It takes rules
// that name "ALL" avatars, which is why no avatar id is asked for, and it decides by isMatched()
// alone, without looking at exemptions.
std::optional<ModeRule> ModeRuleService::isRestrictedModeRuleExist(const std::vector<ModeRule>& rules,
                                                                   const QDateTime& now,
                                                                   const std::optional<QString>& deviceId,
                                                                   const std::optional<QString>& modeId) const {
    std::vector<Match> matches;
    for (const ModeRule& rule : rules) {
        if (!rule.enabled || rule.ruleType != ModeRuleType::RESTRICTED || !rule.avatars.contains(kAll) ||
            !listsIdOrAll(rule.modes, modeId) || !listsIdOrAll(rule.devices, deviceId))
            continue;
        for (const Calendar& calendar : rule.calendars)
            if (calendarService_.isMatched(calendar, now)) matches.push_back({&rule, &calendar});
    }
    if (matches.empty()) return std::nullopt;
    sortMatches(matches);
    return *matches.front().rule;
}

// ---- Time, multipliers and tokens -------------------------------------------------------

qint64 ModeRuleService::getAvatarSpentTime(const QString& avatarId, const ModeRule& rule,
                                           const std::vector<Session>& sessions) {
    // Looked up once before the loop: with "ALL" listed, the mode of a session makes no
    // difference.
    const bool allModes = modeRuleListsId(rule.modes, kAll);
    // Each session is cut to whole seconds before it is added, so two sessions of 59.9 seconds
    // count as 118.
    qint64 spent = 0;
    for (const Session& session : sessions)
        if (modeRuleSameId(session.avatarId, avatarId) && (allModes || modeRuleListsId(rule.modes, session.profileId)))
            spent += usedSeconds(session);
    return spent;
}

Result<qint64> ModeRuleService::isAvatarHasFreeTime(const QString& avatarId, const ModeRule& rule,
                                                    const std::vector<Session>& sessions) const {
    // A rule with multiplier 0 needs no count of the sessions.
    return isAvatarHasFreeTime(modeRuleRate(rule.multiplier) == 0 ? 0 : getAvatarSpentTime(avatarId, rule, sessions),
                               rule);
}

Result<qint64> ModeRuleService::isAvatarHasFreeTime(qint64 spent, const ModeRule& rule) const {
    // A free rule leaves the rest of the day, whatever was spent: at 22:00:00 that is 86,400 -
    // 79,200 = 7,200 seconds. A negative multiplier lands here too, as modeRuleRate() turns it
    // into 0.
    if (modeRuleRate(rule.multiplier) == 0) {
        const qint64 left = 86'400 - timeService_.clock().nowAsDaySeconds();
        return {true, u"Multiplier is zero. Left time "_s + formatted(left), left};
    }
    // Reaching the base time exactly already ends the free time. With a base of 3600, 3000 spent
    // seconds leave 600 and 3600 leave none.
    if (spent >= rule.userBaseTime)
        return {false, u"Total time spent: "_s + formatted(spent) + u" out of "_s + formatted(rule.userBaseTime), 0};
    const qint64 left = rule.userBaseTime - spent;
    return {true, u"Left time for today: "_s + formatted(left), left};
}

Result<qint64> ModeRuleService::isAvatarHasPaidTime(const QString& avatarId, const ModeRule& rule,
                                                    const std::vector<Session>& sessions) {
    return isAvatarHasPaidTime(modeRuleRate(rule.multiplier) == 0 ? 0 : getAvatarSpentTime(avatarId, rule, sessions),
                               rule);
}

Result<qint64> ModeRuleService::isAvatarHasPaidTime(qint64 spent, const ModeRule& rule) {
    // The same test as in isAvatarHasFreeTime(), with the opposite answer: for one rule, a zero
    // rate means free time and no paid time.
    if (modeRuleRate(rule.multiplier) == 0) return {false, u"Multiplier is zero. All available time is free."_s};
    // Paid time starts where the base time ends, so unused free time is not offered as paid. With
    // a base of 3600 and a maximum of 7200, 1800 spent seconds leave 3600 paid ones, and 5000
    // spent leave 2200.
    const qint64 counted = std::max(spent, rule.userBaseTime);
    if (counted >= rule.maxAllowedTime) return {false, u"There is no paid time left to today"_s};
    const qint64 left = rule.maxAllowedTime - counted;
    return {true, u"Left paid time for today: "_s + formatted(left), left};
}

// Gives the factors a charge is multiplied by: the rule's rate, the share for sessions running
// side by side, and the illegal rate. The first two numbers do not depend on which session is
// being charged.
Result<SessionInfo> ModeRuleService::getMultiplier(const ModeRule& rule, const std::vector<Session>& sessions) {
    qint64 active = 0;
    for (const Session& session : sessions) {
        if (session.finished) continue;
        // Starting from 0 leaves out a session with no history, or with nothing but free entries,
        // so it takes no share of the price.
        double largest = 0;
        for (const HistoricalMultiplier& entry : session.historicalMultipliers)
            largest = std::max(largest, entry.multiplier);
        if (largest > 0) ++active;
    }
    // When the rule allows concurrency, the active sessions split the price: three of them give a
    // factor of 1/3 each. With one or none the factor stays 1, which also keeps a count of 0 out
    // of the division.
    const double concurrency = rule.allowConcurrency && active > 1 ? 1.0 / double(active) : 1.0;
    const double rate = modeRuleRate(rule.multiplier);
    const double illegalRate = modeRuleRate(rule.illegalMultiplier);
    // False means that there is nothing to apply, not that something failed, and the factors of 1
    // are still returned. A free rule has rate 0 and so takes the other branch.
    if (illegalRate == 1 && rate == 1 && concurrency == 1)
        return {false,
                u"No effects from multipliers, allowConcurrency="_s + (rule.allowConcurrency ? u"true"_s : u"false"_s) +
                    u", activeSessions="_s + QString::number(active),
                SessionInfo{1, 1, 1, std::nullopt}};
    return {true, u"Multiply it"_s, SessionInfo{rate, concurrency, illegalRate, std::nullopt}};
}

Result<double> ModeRuleService::spentTimeInTokens(const ModeRule& rule, const Session& session) {
    // A price of 0 or less minutes per token cannot convert anything (and must not
    // divide by zero).
    if (!(rule.minutesPerToken > 0)) return {false, u"spent time can not be recalculate"_s};
    // The price is in minutes and the session in seconds: at 15 minutes per token, 450 seconds
    // make 0.5 tokens. The negated test above also turns away a price that is not a number.
    return {true, QString(), session.secondsOnPoints / (rule.minutesPerToken * 60)};
}

std::vector<ModeRule> ModeRuleService::enabledRules(const std::vector<ModeRule>& rules) {
    std::vector<ModeRule> enabled;
    std::copy_if(rules.begin(), rules.end(), std::back_inserter(enabled), [](const ModeRule& r) { return r.enabled; });
    return enabled;
}

// A first selection by avatar, not a match: modes, devices, calendars and exemptions are not
// looked at, so a kept rule need not apply now.
std::vector<ModeRule> ModeRuleService::filterByAvatarId(const std::vector<ModeRule>& rules, const QString& avatarId) {
    std::vector<ModeRule> kept;
    for (const ModeRule& rule : rules)
        if (rule.enabled && listsIdOrAll(rule.avatars, avatarId)) kept.push_back(rule);
    return kept;
}

// The type is fixed here: the result holds the enabled restrictions, in their given order.
std::vector<ModeRule> ModeRuleService::filterByType(const std::vector<ModeRule>& rules) {
    std::vector<ModeRule> kept;
    for (const ModeRule& rule : rules)
        if (rule.enabled && rule.ruleType == ModeRuleType::RESTRICTED) kept.push_back(rule);
    return kept;
}

// ---- Rules made for parent actions ------------------------------------------------------

ModeRule ModeRuleService::accessPassRule(const Avatar& avatar, const QStringList& modes, const Timestamp& end,
                                         AccessType accessType) const {
    // The limits are taken from the day on which the pass is made, also when `end` lies on a later
    // one.
    const Day& today = avatar.allowances.get(timeService_.clock().dateTimeNow());
    const bool free = accessType == AccessType::FREE_PASS;
    // A free pass costs nothing, the discount half, and any other type the full price.
    const double multiplier = free ? 0.0 : accessType == AccessType::DISCOUNT_50_PERCENT_PASS ? 0.5 : 1.0;
    // The rule has no id until the store gives it one. A free pass can carry 0 as base and maximum
    // time, because with multiplier 0 the free and paid time checks do not read them. `ttl`
    // repeats the end of the calendar, so the two must be changed together.
    return ModeRule{.id = std::nullopt,
                    .enabled = true,
                    .name = u"Temporary Access Pass"_s,
                    .ruleType = ModeRuleType::ALLOWED,
                    .priority = 2,
                    .modes = modes,
                    .avatars = {avatar.id},
                    .devices = {kAll},
                    .calendars = {Calendar::instanceDaily(startOfToday(timeService_.clock()), end)},
                    .userBaseTime = free ? 0 : today.limitSeconds,
                    .maxAllowedTime = free ? 0 : today.maxSeconds,
                    .multiplier = multiplier,
                    .illegalMultiplier = multiplier,
                    .minutesPerToken = avatar.tokenTimeRate,
                    .warning = avatar.allowances.mon.warningSeconds,
                    .allowConcurrency = false,
                    .ttl = end,
                    .excludeCalendars = {}};
}

ModeRule ModeRuleService::temporaryBlockRule(const Avatar& avatar, const Timestamp& end,
                                             const QStringList& modes) const {
    // The rule type is what blocks, not the zeros. isAvatarHasFreeTime() does not look at the type
    // and reports free time for multiplier 0, so a caller has to test `ruleType` before asking it.
    return ModeRule{.id = std::nullopt,
                    .enabled = true,
                    .name = u"User Temporarily Blocked"_s,
                    .ruleType = ModeRuleType::RESTRICTED,
                    .priority = ModeRule::defaultPriority(ModeRuleType::RESTRICTED),
                    .modes = modes,
                    .avatars = {avatar.id},
                    .devices = {kAll},
                    .calendars = {Calendar::instanceDaily(startOfToday(timeService_.clock()), end)},
                    .userBaseTime = 0,
                    .maxAllowedTime = 0,
                    .multiplier = 0,
                    .illegalMultiplier = 0,
                    .minutesPerToken = 0,
                    .warning = 0,
                    .allowConcurrency = false,
                    .ttl = end,
                    .excludeCalendars = {}};
}

ModeRule ModeRuleService::deviceBlockRule(const Profile& mode, const QString& deviceId) const {
    // Naming "ALL" avatars and a single device makes this a rule that isRestrictedModeRuleExist()
    // can find. The calendar is given no end and `ttl` is unset, unlike in temporaryBlockRule(). A
    // mode without an id would give an empty entry in `modes`, so the callers refuse it first.
    return ModeRule{.id = std::nullopt,
                    .enabled = true,
                    .name = u"Blocked in Device Settings"_s,
                    .ruleType = ModeRuleType::RESTRICTED,
                    .priority = ModeRule::defaultPriority(ModeRuleType::RESTRICTED),
                    .modes = {mode.id.value_or(QString())},
                    .avatars = {kAll},
                    .devices = {deviceId},
                    .calendars = {Calendar::instanceDaily(startOfToday(timeService_.clock()))},
                    .userBaseTime = 0,
                    .maxAllowedTime = 0,
                    .multiplier = mode.multiplier,
                    .illegalMultiplier = mode.illegalMultiplier,
                    .minutesPerToken = 0,
                    .warning = 0,
                    .allowConcurrency = false,
                    .ttl = std::nullopt,
                    .excludeCalendars = {}};
}

// The caller learns nothing about the outcome: a failed write goes to the log, and without a
// selected account nothing happens. Use accessPassAvatarUntilAndWait() where the answer matters.
void ModeRuleService::accessPassAvatarUntil(const Avatar& avatar, const QStringList& modes, const Timestamp& end,
                                            AccessType accessType) {
    add(accessPassRule(avatar, modes, end, accessType));
}

void ModeRuleService::blockAvatarUntil(const Avatar& avatar, const Timestamp& end, const QStringList& modes) {
    add(temporaryBlockRule(avatar, end, modes));
}

// The arguments are taken by value, because a suspended coroutine may go on after the caller's own
// objects are gone.
QCoro::Task<bool> ModeRuleService::accessPassAvatarUntilAndWait(Avatar avatar, QStringList modes, Timestamp end,
                                                                AccessType accessType) {
    auto adding = addAndWait(accessPassRule(avatar, modes, end, accessType));
    const bool added = co_await std::move(adding);
    co_return added;
}

QCoro::Task<bool> ModeRuleService::blockAvatarUntilAndWait(Avatar avatar, Timestamp end, QStringList modes) {
    auto adding = addAndWait(temporaryBlockRule(avatar, end, modes));
    const bool added = co_await std::move(adding);
    co_return added;
}

void ModeRuleService::blockModeForDevice(const Profile& mode, const QString& deviceId) {
    // A mode that was never stored has no id a rule could name.
    if (!mode.id || mode.id->isEmpty()) return logError(u"A mode without an id cannot be blocked"_s, u"add"_s);
    add(deviceBlockRule(mode, deviceId));
}

QCoro::Task<bool> ModeRuleService::blockModeForDeviceAndWait(Profile mode, QString deviceId) {
    // The same refusal as in blockModeForDevice(), but here the caller also gets false.
    if (!mode.id || mode.id->isEmpty()) {
        logError(u"A mode without an id cannot be blocked"_s, u"add"_s);
        co_return false;
    }
    auto adding = addAndWait(deviceBlockRule(mode, deviceId));
    co_return co_await std::move(adding);
}

// ---- Storage -----------------------------------------------------------------------------

std::optional<platform::firestore::CollectionReference> ModeRuleService::modeRuleCollection() const {
    // The account is read at each call, so a change of account is followed. An operation already
    // under way keeps the collection it started with.
    const auto& accountId = globalDataHolder_.accountId.currentValue();
    if (!accountId || accountId->isEmpty()) return std::nullopt;
    return firestore_.instance().collection(u"accounts/"_s + *accountId + u"/mode_rule"_s);
}

void ModeRuleService::logError(const QString& message, const QString& methodName) const {
    log_.error(message, ValueMap{{u"methodName"_s, methodName}, {u"className"_s, kModeRuleServiceClass}});
}

void ModeRuleService::add(const ModeRule& rule) {
    const auto collection = modeRuleCollection();
    if (!collection) return;
    // The lambda captures nothing and takes its data by value: the closure ends with add(), while
    // the coroutine may still be running and keeps its own parameters. It also drops the value of
    // a successful add, leaving the plain success or error that startLogged() is given.
    auto write = [](platform::firestore::CollectionReference target,
                    ValueMap data) -> QCoro::Task<platform::Expected<void>> {
        auto task = target.add(data);
        auto added = co_await std::move(task);
        if (!added) co_return added.error();
        co_return platform::Expected<void>();
    };
    startLogged(write(*collection, rule.forRequest()), log_, u"ModeRuleService.add"_s);
}

QCoro::Task<bool> ModeRuleService::addAndWait(ModeRule rule) {
    // Unlike add(), a missing account is logged here and answered with false.
    const auto collection = modeRuleCollection();
    if (!collection) {
        logError(u"Add ModeRule error: no account is selected"_s, u"add"_s);
        co_return false;
    }
    // An error result and a thrown exception both end in a log line and false, so a caller needs
    // no handler of its own for std exceptions.
    try {
        auto task = collection->add(rule.forRequest());
        const auto added = co_await std::move(task);
        if (added) co_return true;
        logError(u"Add ModeRule error: "_s + added.error().message, u"add"_s);
    } catch (const std::exception& error) {
        logError(u"Add ModeRule error: "_s + QString::fromUtf8(error.what()), u"add"_s);
    }
    co_return false;
}

// An empty answer means that the write was started, not that it was stored; a later failure goes
// to the log alone. Text comes back for what can be refused beforehand: no rule, no account or no
// id. Use setAndWait() to learn the result.
QCoro::Task<std::optional<QString>> ModeRuleService::set(QString id, std::optional<ModeRule> rule) {
    if (!rule) co_return u"ModeRule is null"_s;
    const auto collection = modeRuleCollection();
    QString refusal;
    if (!collection)
        refusal = u"no account is selected"_s;
    else if (id.isEmpty())
        refusal = u"the rule has no id"_s;
    if (!refusal.isEmpty()) {
        logError(u"Set ModeRule error: "_s + refusal, u"Set modeRule collection"_s);
        co_return u"Set ModeRule error: "_s + refusal;
    }
    startLogged(collection->doc(id).set(rule->forRequest()), log_, u"ModeRuleService.set"_s);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ModeRuleService::setAndWait(QString id, ModeRule rule) {
    const auto collection = modeRuleCollection();
    if (!collection) co_return u"Set ModeRule error: no account is selected"_s;
    // A slash would turn the id into a longer path, leading away from the documents of this
    // collection.
    if (id.isEmpty() || id.contains(u'/')) co_return u"Set ModeRule error: the rule has no id"_s;
    auto writing = collection->doc(id).set(rule.forRequest());
    const auto written = co_await std::move(writing);
    // Here an empty answer does mean that the write succeeded, because it was waited for.
    if (written) co_return std::nullopt;
    logError(u"Set ModeRule error: "_s + written.error().message, u"Set modeRule collection"_s);
    co_return u"Set ModeRule error: "_s + written.error().message;
}

// Changes the given fields and leaves the rest of the document, whereas set() writes the rule as a
// whole. Without an id or an account it returns silently.
void ModeRuleService::update(const std::optional<QString>& id, const ValueMap& fields) {
    const auto collection = modeRuleCollection();
    if (!id || id->isEmpty() || !collection) return;
    startLogged(collection->doc(*id).update(fields), log_, u"ModeRuleService.update"_s);
}

void ModeRuleService::remove(const std::optional<QString>& id) {
    const auto collection = modeRuleCollection();
    // Nothing is logged when the id or the account is missing; removeAndWait() logs both cases.
    if (!id || id->isEmpty() || !collection) return;
    startLogged(collection->doc(*id).remove(), log_, u"ModeRuleService.delete"_s);
}

QCoro::Task<bool> ModeRuleService::removeAndWait(std::optional<QString> id) {
    const auto collection = modeRuleCollection();
    // The account is tested before the id, so when both are missing the message names the account.
    // An empty refusal means that the delete can go ahead, and `id` may be dereferenced from then
    // on.
    QString refusal;
    if (!collection)
        refusal = u"no account is selected"_s;
    else if (!id || id->isEmpty())
        refusal = u"the rule has no id"_s;
    if (!refusal.isEmpty()) {
        logError(u"Delete ModeRule error: "_s + refusal, u"Delete modeRule"_s);
        co_return false;
    }
    try {
        auto task = collection->doc(*id).remove();
        const auto removed = co_await std::move(task);
        if (removed) co_return true;
        logError(u"Delete ModeRule error: "_s + removed.error().message, u"Delete modeRule"_s);
    } catch (const std::exception& error) {
        logError(u"Delete ModeRule error: "_s + QString::fromUtf8(error.what()), u"Delete modeRule"_s);
    }
    co_return false;
}

void ModeRuleService::addExcludedCalendars(const std::optional<QString>& ruleId,
                                           const std::vector<ModeRuleExemption>& exemptions) {
    const auto collection = modeRuleCollection();
    if (!ruleId || ruleId->isEmpty() || !collection) return;
    // An exemption without a date is stored with an empty dateString; in exempted() a missing date
    // frees the avatar on every day.
    ValueList entries;
    for (const ModeRuleExemption& exemption : exemptions)
        entries.push_back(ValueMap{{u"avatarId"_s, exemption.first},
                                   {u"dateString"_s, exemption.second ? Value(*exemption.second) : Value()}});
    // A union adds to the stored array without reading it first, so exemptions saved elsewhere at
    // the same moment are kept, and an entry equal to a stored one is not added again.
    startLogged(
        collection->doc(*ruleId).update(ValueMap{{u"excludeCalendars"_s, Value::arrayUnion(std::move(entries))}}), log_,
        u"ModeRuleService.addExceptions"_s);
}

QCoro::Task<bool> ModeRuleService::addExcludedCalendarsAndWait(std::optional<QString> ruleId,
                                                               std::vector<ModeRuleExemption> exemptions) {
    const auto collection = modeRuleCollection();
    // These refusals give false without a log line; a write that the store turns down is logged
    // below.
    if (!ruleId || ruleId->isEmpty() || ruleId->contains(u'/') || !collection) co_return false;
    ValueList entries;
    for (const ModeRuleExemption& exemption : exemptions)
        entries.push_back(ValueMap{{u"avatarId"_s, exemption.first},
                                   {u"dateString"_s, exemption.second ? Value(*exemption.second) : Value()}});
    auto writing =
        collection->doc(*ruleId).update(ValueMap{{u"excludeCalendars"_s, Value::arrayUnion(std::move(entries))}});
    const auto written = co_await std::move(writing);
    if (written) co_return true;
    logError(u"Add exclusions error: "_s + written.error().message, u"addExcludedCalendars"_s);
    co_return false;
}

namespace {

// The reader keeps a reference to `log`, so the log must live as long as the reader, which for a
// stream means as long as it listens.
record_query::Reader<ModeRule> ruleReader(RecordLog& log) {
    return [&log](const QString& id, const ValueMap& data) -> platform::Expected<ModeRule> {
        auto rule = ModeRule::fromDocumentSnapshot(id, data, log);
        // A document that cannot be read becomes an error carrying its id, so that the log can
        // name the record.
        if (!rule) return platform::Error{platform::errc::kDataLoss, u"unreadable mode rule "_s + id};
        return std::move(*rule);
    };
}

}  // namespace

// A missing id, a missing account and a failed read all give an empty answer. The failed read is
// the one that gets logged, so a caller cannot tell the cases apart from the result.
QCoro::Task<std::optional<ModeRule>> ModeRuleService::modeRuleFuture(std::optional<QString> id) {
    const auto collection = modeRuleCollection();
    if (!id || id->isEmpty() || !collection) co_return std::nullopt;
    auto task =
        record_query::get<ModeRule>(collection->doc(*id), u"ModeRuleService.modeRuleFuture"_s, ruleReader(log_));
    auto rule = co_await std::move(task);
    if (!rule) {
        logError(rule.error().message, u"modeRuleFuture"_s);
        co_return std::nullopt;
    }
    co_return std::move(*rule);
}

platform::Subscription ModeRuleService::modeRuleStream(std::function<void(const std::vector<ModeRule>&)> onRules) {
    const auto collection = modeRuleCollection();
    // The stream belongs to the account selected at this moment, so after a change of account the
    // caller has to subscribe again. Without an account the subscription is empty and `onRules` is
    // not called.
    if (!collection) return {};
    // The callback holds `this` as well as a reference to the log, so the service must outlive the
    // subscription.
    return record_query::listen<ModeRule>(
        *collection, u"ModeRuleService.modeRuleStream"_s, ruleReader(log_), log_, record_query::OnFailure::LogAndSkip,
        [this, onRules = std::move(onRules)](const record_query::Records<ModeRule>& rules) {
            // On an error `onRules` is not called, so the receiver keeps its last list instead of
            // taking a failure for an account without rules.
            if (!rules) return logError(rules.error().message, u"modeRuleStream"_s);
            onRules(*rules);
        });
}
