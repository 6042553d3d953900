/*
 * Keeps a family's activities in Firestore under the current account, decides approvals and builds
 * the agenda of today. The account followed by the service sets the collections that reads, writes
 * and listeners start from; while there is none, they answer with nothing or an error. Schedules
 * are stored as activities with calendars, and their daily instances are computed in memory until
 * approveActivity stores one and excludes that day on its schedule. Agendas combine live queries
 * with those instances and are computed again on new data and on a timer tick.
 */
#include "app/services/activity_service.h"

#include "app/extensions/timestamp_extensions.h"
#include "app/model/fixed_amount.h"
#include "app/services/action_service.h"
#include "app/services/calendar_service.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/mode_rule_service.h"
#include "app/services/record_query.h"
#include "app/services/service_reads.h"
#include "app/services/session_service.h"
#include "app/services/start_logged.h"
#include "app/services/time_service.h"
#include "app/utils/app_time_zone.h"
#include "app/extensions/custom_date_range.h"
#include "platform/core/error_codes.h"
#include "platform/firestore/firestore.h"

#include <QSet>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using record_query::OnFailure;
using record_query::Records;

namespace {

ValueMap activityLogInfo(const QString& method) {
    return {{u"methodName"_s, Value(method)}, {u"className"_s, Value(u"ActivityService"_s)}};
}

QString activityDayText(const QDate& day) { return day.toString(u"yyyy-MM-dd"_s); }

// The day text of an instant in the family zone.
std::optional<QString> activityDayOf(const std::optional<Timestamp>& at) {
    if (!at) return std::nullopt;
    return activityDayText(TimestampExtensions::toDateTime(*at).date());
}

// Whether a parent's entry is excluded on `day`: an exclusion naming the avatar of the
// entry (whole smart ids: one id may be part of another), without a day or on that day.
bool activityEntryExcluded(const Activity& parent, const QString& entry, const QDate& day) {
    const QString dayText = activityDayText(day);
    return std::any_of(parent.excludeCalendars.begin(), parent.excludeCalendars.end(),
                       [&](const ActivityExclusion& exclusion) {
                           return !exclusion.avatarId.isEmpty() && entry == Avatar::getSmartId(exclusion.avatarId) &&
                                  (!exclusion.dateString || *exclusion.dateString == dayText);
                       });
}

// One instance per kept smart id of the parent, for `day`.
std::vector<Activity> activityInstancesOf(const Activity& parent, const std::optional<QString>& avatarId,
                                          const QString& accountId, const QDate& day, const Timestamp& moment,
                                          const std::optional<CalendarTimeSlot>& timeSlot) {
    std::vector<Activity> instances;
    for (const QString& entry : parent.belongSmartIds) {
        // Whole smart ids: one id may be part of another, and an empty one of every entry.
        const bool forAccount = !accountId.isEmpty() && entry == u"acc_"_s + accountId;
        const bool forAvatar = avatarId && !avatarId->isEmpty() && entry == Avatar::getSmartId(*avatarId);
        // With an avatar asked for, the entries left are that avatar's own and the whole
        // account's; without one, each entry of the schedule yields an instance unless it is
        // excluded.
        if (avatarId && !forAvatar && !forAccount) continue;
        if (activityEntryExcluded(parent, entry, day)) continue;
        QString key;
        QString smartId;
        // An entry for the whole account is narrowed to the avatar that asked: for avatar a1, the
        // entry `acc_` plus account id becomes an instance owned by a1 alone. Otherwise the entry
        // is kept as owner, and its map key loses the `avat_` mark, so `avat_a1` is keyed a1 while
        // an account entry keeps its full text.
        if (avatarId && forAccount) {
            key = *avatarId;
            smartId = Avatar::getSmartId(*avatarId);
        } else {
            key = entry;
            if (const qsizetype at = key.indexOf(u"avat_"_s); at >= 0) key.remove(at, 5);
            smartId = entry;
        }
        // Empty calendars mark the copy as a plain activity, as the live lists tell schedules
        // apart by their calendars, and parentScheduleId leads back to the schedule. The creation
        // time is `moment`, from which approval later takes the day to exclude.
        Activity instance = parent.copyWith({.avatarMap = ValueMap{{key, Value(QString())}},
                                             .initialAvatarMap = parent.initialAvatarMap,
                                             .belongSmartIds = QStringList{smartId},
                                             .createdAt = moment,
                                             .lastModifyAt = moment,
                                             .calendars = std::vector<Calendar>{},
                                             .timeSlot = timeSlot,
                                             .parentScheduleId = parent.id.value_or(QString()),
                                             .excludeCalendars = std::vector<ActivityExclusion>{}});
        // With the schedule's own id left in place, storing the instance would overwrite the
        // schedule document.
        instance.id.reset();
        instances.push_back(std::move(instance));
    }
    return instances;
}

// One item per schedule: the first instance, naming every child of the group.
std::vector<Activity> activityGroupBySchedule(const std::vector<Activity>& instances) {
    // `keys` and `groups` grow together, so a position found in one is the position in the other.
    // The order of first appearance is kept.
    std::vector<Activity> groups;
    std::vector<QString> keys;
    for (const Activity& instance : instances) {
        const QString key = instance.parentScheduleId.value_or(instance.id.value_or(QString()));
        const auto found = std::find(keys.begin(), keys.end(), key);
        if (found == keys.end()) {
            keys.push_back(key);
            groups.push_back(instance);
            continue;
        }
        Activity& group = groups[std::size_t(found - keys.begin())];
        ValueMap avatars = group.avatarMap;
        for (const auto& [id, name] : instance.avatarMap) avatars.insert(id, name);
        QStringList smartIds = group.belongSmartIds;
        smartIds.append(instance.belongSmartIds);
        group = group.copyWith({.avatarMap = avatars, .belongSmartIds = smartIds});
        // A group speaks for several children, so it carries no document id of its own.
        group.id.reset();
    }
    return groups;
}

}  // namespace

// One open agenda: its inputs as they last came, and its listener.
struct ActivityService::Agenda {
    // Null means that the query has not answered yet, while an empty list is an answer; nothing is
    // shown before the three lists are there.
    std::optional<Activities> open;
    std::optional<Activities> finished;
    std::optional<Activities> parents;
    std::optional<QString> avatarId;
    QString accountId;
    bool includeFinished = false;
    OnActivities onAgenda;
    // The agenda owns its queries, and their callbacks refer back to it weakly, so releasing the
    // agenda ends them as well.
    std::vector<platform::Subscription> queries;
};

ActivityService::ActivityService(FirestoreProvider& firestore, GlobalDataHolder& holder, LogService& log,
                                 TimeService& time, CalendarService& calendar, ActionService& actions,
                                 ModeRuleService& modeRules)
    : firestore_(firestore),
      holder_(holder),
      log_(log),
      clock_(time.clock()),
      calendar_(calendar),
      actions_(actions),
      modeRules_(modeRules) {
    startAgendaRefreshTimer();
    // Subscribing is the last step, so `follow` finds the timer and the references ready should it
    // be called while subscribing.
    accountFollower_ = holder_.accountId.subscribe([this](const std::optional<QString>& id) { follow(id); });
}

ActivityService::~ActivityService() = default;

// Losing the account clears the collections; gaining one replaces them and starts the timer again,
// which `dispose` had stopped. Listeners already open stay with their subscribers and keep the
// collection they were started on.
void ActivityService::follow(const std::optional<QString>& accountId) {
    if (!accountId) return dispose();
    startAgendaRefreshTimer();
    const auto account = firestore_.instance().collection(u"accounts"_s).doc(*accountId);
    activities_ = account.collection(u"activities"_s);
    tags_ = account.collection(u"activities_tags"_s);
}

// Clearing the references is what lets later calls see that no account is there. The timer object
// is kept for the next account.
void ActivityService::dispose() {
    if (agendaTimer_) agendaTimer_->stop();
    activities_.reset();
    tags_.reset();
}

void ActivityService::startAgendaRefreshTimer() {
    if (!agendaTimer_) {
        agendaTimer_ = std::make_unique<QTimer>();
        QObject::connect(agendaTimer_.get(), &QTimer::timeout, [this] { agendaTick(); });
    }
    // A running timer is left alone, since starting it again would push the next tick back by a
    // whole interval.
    if (!agendaTimer_->isActive()) agendaTimer_->start(kAgendaTickSeconds * 1000);
}

Expected<Activity> ActivityService::readActivity(const QString& id, const ValueMap& data) const {
    // A document that does not read is logged by the read and left out.
    Activity activity = Activity::fromDocumentSnapshot(id, data, log_);
    // fromDocumentSnapshot returns an activity even for unreadable data and notes the failure
    // inside it; here that becomes an error, which the list reads skip.
    if (const auto failure = activity.readFailure()) return platform::Error{platform::errc::kInvalidArgument, *failure};
    return activity;
}

// --- writes and single reads ------------------------------------------------------

QCoro::Task<std::optional<QString>> ActivityService::set(std::optional<QString> id, Activity activity) {
    if (!activities_) co_return std::nullopt;
    try {
        auto document = id ? activities_->doc(*id) : activities_->doc();
        // The document id is also stored inside the activity, so a freshly drawn id and the record
        // agree.
        Activity stored = activity.copyWith({.id = document.id(), .lastModifyAt = clock_.now()});
        auto data = stored.forRequest();
        // Thrown to reach the handler below, which logs it and reports it in the same form as
        // other failures here.
        if (!data) throw std::runtime_error(data.error().message.toStdString());
        // The local store has it at once; the write's own failure is logged when it comes.
        startLogged(document.set(*data), log_, u"ActivityService.set"_s,
                    ValueMap{{u"methodName"_s, Value(u"Set activity collection"_s)},
                             {u"className"_s, Value(u"ActivityService"_s)}});
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        log_.error(text, activityLogInfo(u"Set activity collection"_s));
        co_return u"Set activity error: "_s + text;
    }
    co_return std::nullopt;
}

void ActivityService::add(const Activity& activity) {
    // A QCoro task starts at once and `set` has no suspension point, so the write is on its way
    // when `add` returns, and dropping the task loses nothing but the returned text.
    auto writing = set(activity.id, activity);
    (void)writing;  // runs on by itself; a failure is logged there
}

void ActivityService::update(const QString& id, ValueMap fields) {
    // Live lists and day queries filter and sort by lastModifyAt, so a partial update has to move
    // it too.
    fields.insert(u"lastModifyAt"_s, Value(clock_.now()));
    // A slash would make the id a path to some other place in the store, and an empty id names no
    // document; both are dropped silently.
    if (!activities_ || id.isEmpty() || id.contains(u'/')) return;
    startLogged(activities_->doc(id).update(fields), log_, u"ActivityService.update"_s,
                activityLogInfo(u"Update activity collection"_s));
}

void ActivityService::remove(const QString& id) {
    if (!activities_ || id.isEmpty() || id.contains(u'/')) return;
    startLogged(activities_->doc(id).remove(), log_, u"ActivityService.delete"_s,
                activityLogInfo(u"Delete activity collection"_s));
}

// Unlike `set`, this returns after the store has answered, and a missing account is an error,
// because null here means that the write succeeded.
QCoro::Task<std::optional<QString>> ActivityService::setAndWait(std::optional<QString> id, Activity activity) {
    if (!activities_) co_return std::optional<QString>(u"Set activity error: no account selected"_s);
    if (id && !service_reads::isDocumentId(*id))
        co_return std::optional<QString>(u"Set activity error: not a document id"_s);
    auto document = id ? activities_->doc(*id) : activities_->doc();
    const Activity stored = activity.copyWith({.id = document.id(), .lastModifyAt = clock_.now()});
    auto data = stored.forRequest();
    if (!data) {
        log_.error(data.error().message, activityLogInfo(u"Set activity collection"_s));
        co_return std::optional<QString>(u"Set activity error: "_s + data.error().message);
    }
    auto writing = document.set(*data);
    const auto written = co_await std::move(writing);
    if (written) co_return std::nullopt;
    log_.error(u"ActivityService.set: "_s + written.error().message, activityLogInfo(u"Set activity collection"_s));
    std::optional<QString> failure = written.error().message;
    co_return failure;
}

// Null means that the store confirmed the removal; a missing account, an unfit id and a failed
// removal each give a text. Only the last of these is logged.
QCoro::Task<std::optional<QString>> ActivityService::removeAndWait(QString id) {
    if (!activities_) co_return std::optional<QString>(u"Delete activity error: no account selected"_s);
    if (!service_reads::isDocumentId(id)) co_return std::optional<QString>(u"Delete activity error: no document id"_s);
    auto removing = activities_->doc(id).remove();
    const auto removed = co_await std::move(removing);
    if (removed) co_return std::nullopt;
    log_.error(u"ActivityService.delete: "_s + removed.error().message,
               activityLogInfo(u"Delete activity collection"_s));
    std::optional<QString> failure = removed.error().message;
    co_return failure;
}

// Returns the activity even when its data did not read, unlike readActivity, so a caller has to
// look at readFailure itself.
Activity ActivityService::activityFromSnapshot(const QString& id, const ValueMap& data) const {
    return Activity::fromDocumentSnapshot(id, data, log_);
}

// The tags are the document ids of the collection; their contents are not looked at. Built-in tags
// are appended when absent, so they are offered without an account or after a failed read too:
// stored `chore` and `garden` give chore, garden, housework, health.
QCoro::Task<QStringList> ActivityService::getSuggestionTags() {
    QStringList tags;
    if (tags_) {
        auto reading = record_query::get<QString>(
            *tags_, u"ActivityService.getSuggestionTags"_s,
            [](const QString& id, const ValueMap&) -> Expected<QString> { return id; }, log_, OnFailure::LogAndSkip);
        auto found = co_await std::move(reading);
        if (found) tags = QStringList(found->begin(), found->end());
    }
    for (const QString& builtIn : {u"chore"_s, u"housework"_s, u"health"_s})
        if (!tags.contains(builtIn)) tags.append(builtIn);
    co_return tags;
}

// A null id is accepted, so a parent id can be passed on unchecked.
QCoro::Task<std::optional<Activity>> ActivityService::activityFuture(std::optional<QString> id) {
    if (!id || !activities_) co_return std::nullopt;
    auto reading = record_query::get<Activity>(
        activities_->doc(*id), u"ActivityService.activityFuture"_s,
        [this](const QString& docId, const ValueMap& data) -> Expected<Activity> { return readActivity(docId, data); });
    auto found = co_await std::move(reading);
    if (!found) {
        log_.error(found.error().message, activityLogInfo(u"activityFuture"_s));
        co_return std::nullopt;
    }
    co_return *found;
}

// Null tells that the list could not be read, while an empty list tells that nothing matches. The
// lower bound on creation is inclusive.
QCoro::Task<std::optional<ActivityService::Activities>> ActivityService::activitiesByParentScheduleId(
    QString parentScheduleId, QString avatarId, std::optional<Timestamp> createdFrom) {
    if (!activities_) co_return std::nullopt;
    auto query =
        activities_
            ->where(u"belongSmartIds"_s, u"array-contains-any", Value(ValueList{Value(Avatar::getSmartId(avatarId))}))
            .where(u"parentScheduleId"_s, u"==", Value(parentScheduleId));
    if (createdFrom) query = query.where(u"createdAt"_s, u">=", Value(*createdFrom));
    auto reading = record_query::get<Activity>(
        query, u"ActivityService.activitiesByParentScheduleId"_s,
        [this](const QString& id, const ValueMap& data) -> Expected<Activity> { return readActivity(id, data); }, log_,
        OnFailure::LogAndSkip);
    auto found = co_await std::move(reading);
    if (!found) {
        log_.error(found.error().message, activityLogInfo(u"activitiesByParentScheduleId"_s));
        co_return std::nullopt;
    }
    co_return std::move(*found);
}

// The day is taken from the last change, in a half-open range from its start up to but without the
// next day's start, so a change at midnight belongs to one day. Sorting newest first before the
// limit keeps the latest changes when there are more than kDayLimit. A failed read gives an empty
// list, the same as a day without approvals.
QCoro::Task<ActivityService::Activities> ActivityService::approvedOnDay(QString avatarId, Timestamp day) {
    if (!activities_) co_return Activities{};
    const auto query = activities_->where(u"belongSmartIds"_s, u"array-contains", Value(Avatar::getSmartId(avatarId)))
                           .where(u"status"_s, u"==", Value(ActivityStatusEnumExt::storedForm(ActivityStatusEnum::approved)))
                           .where(u"lastModifyAt"_s, u">=", Value(SessionService::dayStart(day)))
                           .where(u"lastModifyAt"_s, u"<", Value(SessionService::nextDayStart(day)))
                           .orderBy(u"lastModifyAt"_s, platform::firestore::Direction::Descending)
                           .limit(kDayLimit);
    auto reading = record_query::get<Activity>(
        query, u"DailySummaryPreview.completedActivities"_s,
        [this](const QString& id, const ValueMap& data) -> Expected<Activity> { return readActivity(id, data); }, log_,
        OnFailure::LogAndSkip);
    auto found = co_await std::move(reading);
    if (!found) {
        log_.error(found.error().message, activityLogInfo(u"approvedOnDay"_s));
        co_return Activities{};
    }
    co_return std::move(*found);
}

// --- approval -----------------------------------------------------------------------

Result<bool> ActivityService::canAvatarApproveActivity(const std::optional<Avatar>& actingAvatar,
                                                       const Activity& activity, const std::vector<Bonus>& bonuses,
                                                       bool isManager) {
    // The first test that fails supplies the reason. A manager passes before the others are looked
    // at, so neither an acting avatar nor a reward is needed then.
    if (isManager) return {true, u"Activity manager"_s};
    if (!actingAvatar) return {false, u"Avatar is invalid"_s};
    if (!actingAvatar->isTrusted()) return {false, u"Avatar is not trusted"_s};
    if (!activity.instance.autoApproval) return {false, u"Activity can not be auto-approved"_s};
    if (!activity.reward) return {false, u"Reward is invalid"_s};
    // Whole smart ids: an id found inside another avatar's (or an empty one) links nobody.
    if (actingAvatar->id.isEmpty() || std::none_of(activity.belongSmartIds.begin(), activity.belongSmartIds.end(),
                                                   [&](const QString& id) { return id == actingAvatar->smartId(); }))
        return {false, u"Avatar was not linked to the activity"_s};
    // In thousandths of a token (FixedAmount): 0.8 × 3 with 25 % is exactly 3.
    using namespace FixedAmount;
    // Traced for a trust level of 3: 0.8 tokens are 800 units, times 3 is 2'400; a bonus of 25 %
    // adds 600; 3'000 is not above 3 × 1'000, so it is approved. In floating point the product
    // would already lie slightly above 2.4.
    const qint64 tokenUnits = toUnits(activity.reward->tokens, kTokenScale) * qint64(activity.instance.multiply);
    qint64 bonusUnits = 0;
    for (const auto& [bonusId, applied] : activity.applyBonuses) {
        // A bonus counts when its entry is the boolean true; other values and ids unknown to
        // `bonuses` add nothing.
        if (!applied.asBool().value_or(false)) continue;
        const auto found =
            std::find_if(bonuses.begin(), bonuses.end(), [&](const Bonus& b) { return b.id && *b.id == bonusId; });
        // Bonuses are worked out from the base reward, not on top of one another, and rounded to a
        // unit one by one: 50 % of 333 units is 166.5 and counts as 167.
        if (found != bonuses.end())
            bonusUnits += std::llround(double(tokenUnits) * double(found->multiplierTokens) / 100.0);
    }
    const double tokens = fromUnits(tokenUnits, kTokenScale);
    const double bonus = fromUnits(bonusUnits, kTokenScale);
    // Makes whole amounts read as decimals in the messages: 3 becomes `3.0`, 2.4 stays `2.4`, and
    // exponent forms are left as they are.
    const auto real = [](double value) {
        QString text = QString::number(value, 'g', 15);
        if (!text.contains(u'.') && !text.contains(u'e')) text += u".0"_s;
        return text;
    };
    // Reward and bonus count together, and a sum equal to the trust level still passes.
    if (tokenUnits + bonusUnits > qint64(actingAvatar->trustLevel) * kTokenScale)
        return {false, u"Avatar trust level("_s + QString::number(actingAvatar->trustLevel) +
                           u") is smaller than activity reward("_s + real(tokens) + u") + bonus("_s + real(bonus) +
                           u")"_s};
    return {true, u"Avatar "_s + actingAvatar->name + u" can approve activity and get "_s + real(tokens) +
                      u" tokens and "_s + real(bonus) + u" tokens as bonus"_s};
}

// Hands the activity over to the avatar who acts, dropping the other owners. Under a manager, or
// without an acting avatar, the owners stay.
Activity ActivityService::reassignUsers(const Activity& activity, const std::optional<Avatar>& actingAvatar,
                                        bool isManager) {
    if (!actingAvatar || isManager) return activity;
    return activity.copyWith({.avatarMap = ValueMap{{actingAvatar->id, Value(actingAvatar->name)}},
                              .belongSmartIds = QStringList{actingAvatar->smartId()}});
}

QCoro::Task<std::optional<QString>> ActivityService::approveActivity(Activity activity,
                                                                     std::optional<Avatar> actingAvatar,
                                                                     std::vector<Bonus> bonuses, QString accountId,
                                                                     bool isManager, std::vector<Avatar> avatars) {
    (void)accountId;
    // For an activity without a schedule the id is null, activityFuture answers null, and the
    // whole block is passed over.
    auto readingParent = activityFuture(activity.parentScheduleId);
    if (auto parent = co_await std::move(readingParent)) {
        // The day's instance is not generated again, whatever the decision.
        std::vector<ActivityExclusion> exclusions = parent->excludeCalendars;
        // The initial avatars are excluded rather than the present owners, so the day is closed
        // for those the activity first named even after the owners were changed. The same click
        // repeated builds an equal entry, which is not added twice.
        for (const auto& [avatarId, name] : activity.initialAvatarMap) {
            const ActivityExclusion entry{avatarId, activity.createdAt, activityDayOf(activity.createdAt)};
            if (std::find(exclusions.begin(), exclusions.end(), entry) == exclusions.end()) exclusions.push_back(entry);
        }
        auto writingParent = set(parent->id, parent->copyWith({.excludeCalendars = exclusions}));
        co_await std::move(writingParent);
    }
    const auto decision = canAvatarApproveActivity(actingAvatar, activity, bonuses, isManager);
    ActivityStatusEnum status = ActivityStatusEnum::approval_required;
    // Exemptions from the mode rule come with approval alone; a refusal leads to
    // approval_required, not to an error.
    if (decision.isSucceed) {
        std::vector<ModeRuleExemption> exemptions;
        for (const auto& [avatarId, name] : activity.initialAvatarMap)
            exemptions.push_back({avatarId, activityDayOf(activity.createdAt)});
        modeRules_.addExcludedCalendars(activity.consequencesModeRuleId, exemptions);
        status = ActivityStatusEnum::approved;
    }
    // The owner change applies whatever the decision, so a request waiting for approval also
    // belongs to the acting avatar.
    Activity decided =
        reassignUsers(activity.copyWith({.status = Tuple<ActivityStatusEnum, Timestamp>(status, clock_.now())}),
                      actingAvatar, isManager);
    std::optional<Avatar> assigned;
    // Looked up by the owners before the change above, since `decided` may already belong to the
    // acting avatar alone. The first match in `avatars` wins.
    for (const Avatar& avatar : avatars)
        if (activity.belongSmartIds.contains(avatar.smartId())) {
            assigned = avatar;
            break;
        }
    // The action service is told before the activity is handed to the store; the text returned at
    // the end speaks of the activity's write alone.
    if (status == ActivityStatusEnum::approved)
        actions_.approveActivity(decided, actingAvatar, assigned);
    else
        actions_.approvalRequiredActivity(decided, actingAvatar, assigned);
    // A schedule's instance gets its id from schedule, day and child: a second click
    // writes the same document, not a second one.
    std::optional<QString> id = activity.id;
    if (!id && activity.parentScheduleId && !activity.parentScheduleId->isEmpty()) id = scheduleInstanceId(activity);
    auto writing = set(id, decided);
    co_return co_await std::move(writing);
}

// Sorting makes the id independent of the map's order, and taking the day instead of the instant
// lets an instance computed again later that day reach the same document: schedule s1 with
// children b and a ends as `s1-`, the day text, then `-a-b`.
QString ActivityService::scheduleInstanceId(const Activity& instance) {
    QStringList avatars;
    for (const auto& [avatarId, name] : instance.avatarMap) avatars.append(avatarId);
    avatars.sort();
    QString id = instance.parentScheduleId.value_or(QString()) + u'-' +
                 activityDayOf(instance.createdAt).value_or(QString()) + u'-' + avatars.join(u'-');
    // A document id, whatever the parts hold.
    id.replace(u'/', u'_');
    return id;
}

// Shared by rejecting and undoing, which differ in the status alone. It takes back the multiplier,
// the bonuses and the owner change, so the activity stands again with its initial avatars.
Activity ActivityService::withdrawn(const Activity& activity, ActivityStatusEnum status) const {
    ActivityInstance instance = activity.instance;
    instance.multiply = 1;
    QStringList smartIds;
    for (const auto& [avatarId, name] : activity.initialAvatarMap) smartIds.append(Avatar::getSmartId(avatarId));
    // Nobody kept: it goes back to the whole family rather than to no one.
    if (smartIds.isEmpty()) {
        if (const auto& accountId = holder_.accountId.currentValue()) smartIds.append(u"acc_"_s + *accountId);
    }
    return activity.copyWith({.applyBonuses = ValueMap{},
                              .avatarMap = activity.initialAvatarMap,
                              .belongSmartIds = smartIds,
                              .bonuses = ActivityBonuses(0.0, 0.0),
                              .instance = instance,
                              .status = Tuple<ActivityStatusEnum, Timestamp>(status, clock_.now())});
}

QCoro::Task<std::optional<QString>> ActivityService::rejectActivity(Activity activity,
                                                                    std::optional<Avatar> actingAvatar,
                                                                    std::vector<Avatar> avatars) {
    // Without an account nothing can be stored, so nothing is reported as done.
    if (!activities_) co_return u"Reject activity error: no account selected"_s;
    const Activity rejected = withdrawn(activity, ActivityStatusEnum::rejected);
    // Matched against the restored owners in `rejected`, unlike approveActivity, which matches the
    // owners before its change.
    std::optional<Avatar> assigned;
    for (const Avatar& avatar : avatars)
        if (rejected.belongSmartIds.contains(avatar.smartId())) {
            assigned = avatar;
            break;
        }
    actions_.rejectActivity(rejected, actingAvatar, assigned);
    auto writing = setAndWait(activity.id, rejected);
    std::optional<QString> failure = co_await std::move(writing);
    co_return failure;
}

QCoro::Task<std::optional<QString>> ActivityService::undoActivity(Activity activity,
                                                                  std::optional<Avatar> actingAvatar) {
    if (!activities_) co_return std::optional<QString>(u"Undo activity error: no account selected"_s);
    // Back at `due`, the activity falls into the open query of todayAgenda again.
    const Activity undone = withdrawn(activity, ActivityStatusEnum::due);
    actions_.undoActivity(undone, actingAvatar);
    auto writing = setAndWait(activity.id, undone);
    std::optional<QString> failure = co_await std::move(writing);
    co_return failure;
}

// --- live lists and the agenda --------------------------------------------------------

platform::Subscription ActivityService::standardActivitiesByAvatarAndStatus(
    const std::optional<QString>& avatarId, const QString& accountId, const std::vector<ActivityStatusEnum>& statuses,
    const std::optional<Timestamp>& startDate, OnActivities onActivities) {
    if (!activities_) return {};
    if (statuses.empty())
        return standardActivitiesWithStatus(avatarId, accountId, std::nullopt, startDate, onActivities);
    // One query per status reads one range of the status-led index; one query of all the
    // statuses would read every activity the family ever had to find the few open ones.
    struct Merge {
        std::vector<std::optional<Activities>> parts;
        std::vector<platform::Subscription> queries;
        OnActivities onActivities;
    };
    auto merge = std::make_shared<Merge>();
    merge->parts.resize(statuses.size());
    merge->onActivities = std::move(onActivities);
    // The callbacks hold the merge weakly: a strong reference would form a ring through `queries`,
    // and the listeners would outlive the subscription.
    std::weak_ptr<Merge> weak = merge;
    for (std::size_t i = 0; i < statuses.size(); ++i)
        merge->queries.push_back(standardActivitiesWithStatus(
            avatarId, accountId, statuses[i], startDate, [weak, i](const Activities& activities) {
                // Held strongly while the callback runs, so the lists survive even if the receiver
                // drops its subscription in the middle.
                const auto merge = weak.lock();
                if (!merge) return;
                merge->parts[i] = activities;
                Activities all;
                for (const auto& part : merge->parts) {
                    // Until each status has answered, nothing is passed on; otherwise the receiver
                    // would see a partial list first and take it as complete.
                    if (!part) return;
                    all.insert(all.end(), part->begin(), part->end());
                }
                // The order the single query had: last change, then creation, then id, newest first.
                std::sort(all.begin(), all.end(), [](const Activity& a, const Activity& b) {
                    if (a.lastModifyAt != b.lastModifyAt) return a.lastModifyAt > b.lastModifyAt;
                    if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
                    return a.id > b.id;
                });
                // While one change moves an activity between two statuses, both lists
                // may hold it for a moment.
                QSet<QString> seen;
                // Comes after the sort, so the copy with the later change is the one kept.
                all.erase(std::remove_if(all.begin(), all.end(),
                                         [&seen](const Activity& a) {
                                             const QString id = a.id.value_or(QString());
                                             if (seen.contains(id)) return true;
                                             seen.insert(id);
                                             return false;
                                         }),
                          all.end());
                merge->onActivities(all);
            }));
    // The closure holds the one lasting strong reference; resetting it destroys the queries
    // together with the merge.
    return platform::Subscription([merge]() mutable { merge.reset(); });
}

platform::Subscription ActivityService::standardActivitiesWithStatus(const std::optional<QString>& avatarId,
                                                                     const QString& accountId,
                                                                     const std::optional<ActivityStatusEnum>& status,
                                                                     const std::optional<Timestamp>& startDate,
                                                                     OnActivities onActivities) {
    // Dereferenced without a test: callers must have made sure that an account is selected, as
    // standardActivitiesByAvatarAndStatus does.
    platform::firestore::Query query = *activities_;
    // An avatar sees the activities of the whole account as well as its own.
    if (avatarId)
        query = query.where(u"belongSmartIds"_s, u"array-contains-any",
                            Value(ValueList{Value(u"acc_"_s + accountId), Value(Avatar::getSmartId(*avatarId))}));
    if (status) query = query.where(u"status"_s, u"==", Value(ActivityStatusEnumExt::storedForm(*status)));
    if (startDate) query = query.where(u"lastModifyAt"_s, u">=", Value(*startDate));
    query = query.orderBy(u"lastModifyAt"_s, platform::firestore::Direction::Descending)
                .orderBy(u"createdAt"_s, platform::firestore::Direction::Descending);
    return record_query::listen<Activity>(
        query, u"ActivityService.standardActivitiesByAvatarAndStatus"_s,
        [this](const QString& id, const ValueMap& data) -> Expected<Activity> { return readActivity(id, data); }, log_,
        OnFailure::LogAndSkip,
        [this, onActivities = std::move(onActivities)](const Records<Activity>& records) {
            // A failed read is logged and not passed on, so the receiver keeps the last list it
            // was given.
            if (!records) {
                log_.error(records.error().message, activityLogInfo(u"standardActivitiesByAvatarAndStatus"_s));
                return;
            }
            // Activities with calendars are schedules, which scheduledActivitiesTableStream
            // delivers instead. They are sorted out here, after the read, because the query does
            // not tell them apart.
            Activities standard;
            for (const Activity& activity : *records)
                if (activity.calendars.empty()) standard.push_back(activity);
            onActivities(standard);
        });
}

// Common tail of the table lists: unreadable documents are skipped, schedules dropped, and `keep`
// is asked about the rest. `name` is what the log shows, so it carries the calling method's name.
platform::Subscription ActivityService::listStandard(const platform::firestore::Query& query, const QString& name,
                                                     std::function<bool(const Activity&)> keep,
                                                     OnActivities onActivities) {
    return record_query::listen<Activity>(
        query, u"ActivityService."_s + name,
        [this](const QString& id, const ValueMap& data) -> Expected<Activity> { return readActivity(id, data); }, log_,
        OnFailure::LogAndSkip,
        [this, name, keep = std::move(keep), onActivities = std::move(onActivities)](const Records<Activity>& records) {
            if (!records) {
                log_.error(records.error().message, activityLogInfo(name));
                return;
            }
            Activities kept;
            for (const Activity& activity : *records)
                if (activity.calendars.empty() && keep(activity)) kept.push_back(activity);
            onActivities(kept);
        });
}

platform::Subscription ActivityService::activitiesCreatedBy(const QString& creatorId, const CustomDateRange& range,
                                                            OnActivities onActivities) {
    if (!activities_) return {};
    platform::firestore::Query query = activities_->where(u"createdBy"_s, u"==", Value(creatorId));
    // Either end may be open; where given, both ends belong to the range.
    if (range.startDate()) query = query.where(u"createdAt"_s, u">=", Value(*range.startDate()));
    if (range.endDate()) query = query.where(u"createdAt"_s, u"<=", Value(*range.endDate()));
    // Read through the (createdBy, createdAt) index: only the creator's range is read.
    query = query.orderBy(u"createdAt"_s);
    return listStandard(
        query, u"activitiesCreatedBy"_s, [](const Activity&) { return true; }, std::move(onActivities));
}

platform::Subscription ActivityService::completedActivitiesTableStream(const std::optional<QString>& avatarId,
                                                                       const CustomDateRange& range,
                                                                       const std::vector<ActivityStatusEnum>& statuses,
                                                                       OnActivities onActivities) {
    if (!activities_) return {};
    platform::firestore::Query query = *activities_;
    // Null leaves the avatar filter out and lists the whole family, while an empty id starts no
    // query at all.
    if (avatarId) {
        // An empty id names nobody (and would match every "avat_" entry by prefix elsewhere).
        if (avatarId->isEmpty()) return {};
        query = query.where(u"belongSmartIds"_s, u"array-contains", Value(Avatar::getSmartId(*avatarId)));
    }
    // One status is asked of the store, so only its rows of the range are read.
    if (statuses.size() == 1)
        query = query.where(u"status"_s, u"==", Value(ActivityStatusEnumExt::storedForm(statuses.front())));
    if (range.startDate()) query = query.where(u"lastModifyAt"_s, u">=", Value(*range.startDate()));
    if (range.endDate()) query = query.where(u"lastModifyAt"_s, u"<=", Value(*range.endDate()));
    query = query.orderBy(u"lastModifyAt"_s, platform::firestore::Direction::Descending);
    return listStandard(
        query, u"completedActivitiesTableStream"_s,
        [statuses](const Activity& activity) {
            // Several statuses are read without a filter in the store and sorted out here; for one
            // status this merely repeats the query's condition.
            return statuses.empty() || std::find(statuses.begin(), statuses.end(), activity.status) != statuses.end();
        },
        std::move(onActivities));
}

platform::Subscription ActivityService::completedActivities(const std::optional<QString>& avatarId,
                                                            const CustomDateRange& range, OnActivities onActivities) {
    return completedActivitiesTableStream(avatarId, range, {ActivityStatusEnum::approved}, std::move(onActivities));
}

platform::Subscription ActivityService::scheduledActivitiesTableStream(const std::optional<QString>& avatarId,
                                                                       const QString& accountId,
                                                                       OnActivities onActivities) {
    if (!activities_) return {};
    platform::firestore::Query query = *activities_;
    if (avatarId)
        query = query.where(u"belongSmartIds"_s, u"array-contains-any",
                            Value(ValueList{Value(u"acc_"_s + accountId), Value(Avatar::getSmartId(*avatarId))}));
    // A schedule is recognised by two marks: the status `due`, asked of the store, and calendars,
    // tested on what comes back.
    query = query.where(u"status"_s, u"==", Value(ActivityStatusEnumExt::storedForm(ActivityStatusEnum::due)));
    return record_query::listen<Activity>(
        query, u"ActivityService.scheduledActivitiesTableStream"_s,
        [this](const QString& id, const ValueMap& data) -> Expected<Activity> { return readActivity(id, data); }, log_,
        OnFailure::LogAndSkip,
        [this, onActivities = std::move(onActivities)](const Records<Activity>& records) {
            if (!records) {
                log_.error(records.error().message, activityLogInfo(u"activitiesTableStream"_s));
                return;
            }
            Activities parents;
            for (const Activity& activity : *records)
                if (!activity.calendars.empty()) parents.push_back(activity);
            onActivities(parents);
        });
}

// Opens three live queries: open activities, those finished today, and schedules. Their latest
// lists rest in the Agenda, and each change builds the complete agenda anew, with the schedules'
// instances computed for the present moment.
platform::Subscription ActivityService::todayAgenda(const std::optional<QString>& avatarId, const QString& accountId,
                                                    bool includeFinishedToday, OnActivities onAgenda) {
    auto agenda = std::make_shared<Agenda>();
    agenda->avatarId = avatarId;
    agenda->accountId = accountId;
    agenda->includeFinished = includeFinishedToday;
    agenda->onAgenda = std::move(onAgenda);
    std::weak_ptr<Agenda> weak = agenda;
    auto recompute = [this, weak] {
        const auto agenda = weak.lock();
        if (!agenda || !agenda->open || !agenda->finished || !agenda->parents) return;
        const QDateTime now = clock_.dateTimeNow();
        Activities items = *agenda->open;
        if (agenda->includeFinished) items.insert(items.end(), agenda->finished->begin(), agenda->finished->end());
        for (Activities more :
             {recurringScheduledAgenda(*agenda->parents, agenda->avatarId, agenda->accountId, now),
              specificDatesScheduledAgenda(*agenda->parents, agenda->avatarId, agenda->accountId, now)})
            items.insert(items.end(), more.begin(), more.end());
        agenda->onAgenda(items);
    };
    // Makes the callback for one list: the member pointer says which field of the Agenda takes the
    // result, so the three queries share one body.
    auto input = [weak, recompute](std::optional<Activities> Agenda::*slot) {
        return [weak, recompute, slot](const Activities& activities) {
            if (const auto agenda = weak.lock()) {
                (*agenda).*slot = activities;
                recompute();
            }
        };
    };
    using S = ActivityStatusEnum;
    // Bounds the finished list by last change, so an older activity approved today is included.
    // Open activities have no bound and stay listed from earlier days.
    const auto startOfToday = Timestamp::fromDateTime(clock_.nowAtDayStart());
    agenda->queries.push_back(standardActivitiesByAvatarAndStatus(
        avatarId, accountId, {S::approval_required, S::rejected, S::due, S::nearly_done, S::in_progress}, std::nullopt,
        input(&Agenda::open)));
    agenda->queries.push_back(standardActivitiesByAvatarAndStatus(avatarId, accountId, {S::done, S::approved},
                                                                  startOfToday, input(&Agenda::finished)));
    agenda->queries.push_back(scheduledActivitiesTableStream(avatarId, accountId, input(&Agenda::parents)));
    // A query that could not start counts as one empty list.
    if (!agenda->queries[0].isActive()) agenda->open = Activities{};
    if (!agenda->queries[1].isActive()) agenda->finished = Activities{};
    if (!agenda->queries[2].isActive()) agenda->parents = Activities{};
    // The service keeps weak references for the tick and clears out dead ones when a new agenda
    // opens.
    agendas_.erase(std::remove_if(agendas_.begin(), agendas_.end(), [](const auto& a) { return a.expired(); }),
                   agendas_.end());
    agendas_.push_back(agenda);
    // Needed where no query started: no callback would come, and the agenda would stay without its
    // first list. While a list is still missing it does nothing.
    recompute();
    // The agenda lives while its subscription does.
    return platform::Subscription([agenda]() mutable { agenda.reset(); });
}

// Time alone changes an agenda, as a slot opens or closes or the day turns, without news from the
// store. Each live agenda is therefore built again from the lists it holds, in the same way as
// `recompute` in todayAgenda; a change to the composition belongs in both places.
void ActivityService::agendaTick() {
    ++agendaTicks_;
    const QDateTime now = clock_.dateTimeNow();
    for (const auto& weak : agendas_) {
        const auto agenda = weak.lock();
        if (!agenda || !agenda->open || !agenda->finished || !agenda->parents) continue;
        Activities items = *agenda->open;
        if (agenda->includeFinished) items.insert(items.end(), agenda->finished->begin(), agenda->finished->end());
        for (Activities more :
             {recurringScheduledAgenda(*agenda->parents, agenda->avatarId, agenda->accountId, now),
              specificDatesScheduledAgenda(*agenda->parents, agenda->avatarId, agenda->accountId, now)})
            items.insert(items.end(), more.begin(), more.end());
        agenda->onAgenda(items);
    }
}

// Delivers the schedules and what was finished today as a pair, and leaves the planning to the
// receiver. The first delivery waits for both lists, since schedules without the finished list
// would look as if nothing had been done; afterwards a change to either sends both again.
platform::Subscription ActivityService::remindersActivity(const QString& avatarId, const QString& accountId,
                                                          OnReminderFeed onFeed) {
    struct Feed {
        std::optional<Activities> parents;
        std::optional<Activities> finished;
        OnReminderFeed onFeed;
        std::vector<platform::Subscription> queries;
    };
    auto feed = std::make_shared<Feed>();
    feed->onFeed = std::move(onFeed);
    std::weak_ptr<Feed> weak = feed;
    auto emit = [weak] {
        if (const auto feed = weak.lock(); feed && feed->parents && feed->finished)
            feed->onFeed({*feed->parents, *feed->finished});
    };
    feed->queries.push_back(scheduledActivitiesTableStream(avatarId, accountId, [weak, emit](const Activities& a) {
        if (const auto feed = weak.lock()) {
            feed->parents = a;
            emit();
        }
    }));
    // An activity that waits for approval counts as finished here, while todayAgenda lists the
    // same status as open.
    feed->queries.push_back(standardActivitiesByAvatarAndStatus(
        avatarId, accountId, {ActivityStatusEnum::approval_required, ActivityStatusEnum::approved},
        Timestamp::fromDateTime(clock_.nowAtDayStart()), [weak, emit](const Activities& a) {
            if (const auto feed = weak.lock()) {
                feed->finished = a;
                emit();
            }
        }));
    // A query that did not start will not call back, so its list is set to empty here; without
    // this the pair would stay incomplete.
    if (!feed->queries[0].isActive()) feed->parents = Activities{};
    if (!feed->queries[1].isActive()) feed->finished = Activities{};
    emit();
    return platform::Subscription([feed]() mutable { feed.reset(); });
}

// --- instances of the schedules -------------------------------------------------------

bool ActivityService::isScheduledActivityVisible(const Activity& activity, const QDate& day, const QDateTime& now) {
    // A start of 0 means no limit by time, whatever the end. For other slots take 28'800 to
    // 36'000, 08:00 to 10:00: hidden at 07:59, shown from 08:00, and from 10:00 shown only for an
    // activity tied to a consequence. An end of 0 leaves the slot open until midnight.
    if (!activity.timeSlot || activity.timeSlot->startTime == 0) return true;
    const bool consequence =
        activity.consequencesModeRuleId.has_value() || activity.consequencesNoRewards.value_or(false);
    // The agenda methods pass today or an earlier day, so another day means that its slot has gone
    // by, and the rule for a closed slot applies.
    if (day != now.date()) return consequence;
    const qint64 seconds = now.time().msecsSinceStartOfDay() / 1000;
    if (seconds < activity.timeSlot->startTime) return false;
    if (activity.timeSlot->endTime != 0 && seconds >= activity.timeSlot->endTime) return consequence;
    return true;
}

// Covers schedules that recur by rule; specificDatesScheduledAgenda takes those of type NONE and
// ONE_OFF, so a schedule is handled by one of the two. The first calendar alone decides. Instances
// are created at `now`, which moves from tick to tick, while the day, and with it the id from
// scheduleInstanceId, stays the same.
ActivityService::Activities ActivityService::recurringScheduledAgenda(const Activities& parents,
                                                                      const std::optional<QString>& avatarId,
                                                                      const QString& accountId,
                                                                      const QDateTime& now) const {
    std::vector<Activity> instances;
    const Timestamp moment = Timestamp::fromDateTime(now);
    for (const Activity& parent : parents) {
        if (parent.calendars.empty()) continue;
        const Calendar& calendar = parent.calendars.front();
        if (calendar.recurrenceType == RecurrenceType::NONE || calendar.recurrenceType == RecurrenceType::ONE_OFF)
            continue;
        if (!calendar_.isMatched(calendar, now) || !isScheduledActivityVisible(parent, now.date(), now)) continue;
        auto made = activityInstancesOf(parent, avatarId, accountId, now.date(), moment, parent.timeSlot);
        instances.insert(instances.end(), made.begin(), made.end());
    }
    return activityGroupBySchedule(instances);
}

ActivityService::Activities ActivityService::specificDatesScheduledAgenda(const Activities& parents,
                                                                          const std::optional<QString>& avatarId,
                                                                          const QString& accountId,
                                                                          const QDateTime& now) const {
    std::vector<Activity> instances;
    const QDateTime startOfToday = AppTimeZone::at(now.date(), QTime(0, 0));
    for (const Activity& parent : parents) {
        if (parent.calendars.empty()) continue;
        const Calendar& calendar = parent.calendars.front();
        if (calendar.recurrenceType != RecurrenceType::NONE && calendar.recurrenceType != RecurrenceType::ONE_OFF)
            continue;
        // Past days count too: a listed day that was not dealt with stays on the agenda until an
        // exclusion closes it, unless its time slot hides it. Dates that do not parse are passed
        // over.
        for (const QString& listed : calendar.recurrenceList) {
            const auto day = TimeService::parseToDateTime(listed);
            if (!day || *day > startOfToday || !isScheduledActivityVisible(parent, day->date(), now)) continue;
            // The listed day, not the present moment, becomes the creation time, so approval
            // excludes the day the activity was meant for. Without a slot the instance spans the
            // whole day, 0 to 86'400 seconds.
            auto made = activityInstancesOf(
                parent, avatarId, accountId, day->date(), Timestamp::fromDateTime(*day),
                parent.timeSlot ? parent.timeSlot : std::optional(CalendarTimeSlot(std::nullopt, 0, 86'400)));
            instances.insert(instances.end(), made.begin(), made.end());
        }
    }
    return activityGroupBySchedule(instances);
}
