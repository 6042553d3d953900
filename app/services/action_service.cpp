/*
 * Writes audit entries and device commands to the action collection of the selected account, and
 * listens to that collection. The shared state is actions_: the account subscription sets it,
 * dispose() clears it, and without it writes are skipped and streams give no handle. Whole actions
 * go through set() or setAndWait(), which both end in write(), where failures are logged; cancel()
 * changes two fields instead. Audit entries carry doneAt from the start, while commands are
 * written without it, which is how unhandledActionsStream tells them apart.
 */
#include "app/services/action_service.h"

#include "app/extensions/custom_date_range.h"
#include "app/model/activity.h"
#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/record_query.h"
#include "app/services/start_logged.h"
#include "app/services/time_service.h"
#include "platform/firestore/firestore.h"

#include <exception>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;
using record_query::OnFailure;

namespace {

const QString kActionServiceClass = u"ActionService"_s;

// Context attached to log entries. methodName also receives free text such as "set action", so it
// does not always match a method of this class.
ValueMap extraInfo(const QString& methodName) {
    return {{u"methodName"_s, Value(methodName)}, {u"className"_s, Value(kActionServiceClass)}};
}

QString activityName(const Activity& activity) { return activity.instance.displayName(); }

// Without an avatar the id is an empty string, which then goes into the audit entry as its target
// user.
QString userIdOf(const std::optional<Avatar>& avatar) { return avatar ? avatar->userId : QString(); }

}  // namespace

// The callback writes actions_ through `this`. actions_ is declared before accountSubscription_,
// so it already exists if the callback runs during subscribe, and it is destroyed only after the
// subscription. The holder, the log and the clock's owner must outlive this object.
ActionService::ActionService(FirestoreProvider& firestore, GlobalDataHolder& holder, LogService& log, TimeService& time)
    : firestore_(firestore), holder_(holder), log_(log), clock_(time.clock()) {
    accountSubscription_ = holder_.accountId.subscribe([this](const std::optional<QString>& accountId) {
        if (!accountId) return dispose();
        // For the id "abc" the path is "accounts/abc/actions". A change of account redirects later
        // calls only; subscriptions handed out earlier belong to their callers and are not touched
        // here.
        actions_ = firestore_.instance().collection(u"accounts/"_s + *accountId + u"/actions"_s);
    });
}

// Drops the collection but keeps the account subscription, so the next account id puts the service
// back to work.
void ActionService::dispose() { actions_.reset(); }

void ActionService::set(const Action& action) {
    if (!actions_) return;
    // doc() without an argument makes a reference with a new id, so an action without an id
    // becomes a new document.
    auto document = action.id ? actions_->doc(*action.id) : actions_->doc();
    // Runs on by itself after the handle goes; its failure is logged inside.
    auto running = write(std::move(document), action.forRequest());
    (void)running;
}

QCoro::Task<bool> ActionService::setAndWait(Action action) {
    // False here means that no account is selected; this path writes no log entry, unlike a failed
    // write.
    if (!actions_) co_return false;
    // The document is fixed before the first suspension, so a change of account during the write
    // does not redirect it.
    auto document = action.id ? actions_->doc(*action.id) : actions_->doc();
    auto task = write(std::move(document), action.forRequest());
    co_return co_await std::move(task);
}

void ActionService::cancel(const QString& actionId, const QString& reason) {
    // An empty id names no document, so it is dropped before a reference is built.
    if (!actions_ || actionId.isEmpty()) return;
    // Once failedAt is set the action no longer matches the query of unhandledActionsStream, so it
    // leaves the open commands.
    startLogged(actions_->doc(actionId).update(ValueMap{{u"failedAt"_s, Value(clock_.now())}, {u"failureReason"_s, reason}}),
                log_, u"ActionService.cancel"_s, extraInfo(u"cancel action"_s));
}

// Both arguments are taken by value because set() returns while this may still be running.
QCoro::Task<bool> ActionService::write(platform::firestore::DocumentReference document, ValueMap data) {
    // Covers a throw while the write is being started as well as one from the await. set() drops
    // its task, so an exception that left this coroutine would go unnoticed there.
    try {
        auto task = document.set(data);
        auto result = co_await std::move(task);
        if (result) co_return true;
        log_.error(result.error().message, extraInfo(u"set action"_s));
    } catch (const std::exception& error) {
        log_.error(QString::fromUtf8(error.what()), extraInfo(u"set action"_s));
    }
    co_return false;
}

// Id and name fall back separately. With an acting avatar named "Mia" whose userId is empty, and a
// logged user "Ann" with id "u1", the result is id "u1" and name "Mia". With neither avatar nor
// logged user both stay empty.
ActionService::Actor ActionService::actor(const std::optional<Avatar>& actingAvatar) const {
    const auto& logged = holder_.loggedUser.currentValue();
    Actor result;
    if (actingAvatar && !actingAvatar->userId.isEmpty())
        result.userId = actingAvatar->userId;
    else if (logged)
        result.userId = logged->id;
    if (actingAvatar)
        result.name = actingAvatar->name;
    else if (logged)
        result.name = logged->name;
    return result;
}

// An unknown device id becomes an empty string and does not stop the write.
QString ActionService::currentDeviceId() const { return holder_.deviceId.currentValue().value_or(QString()); }

void ActionService::writeAudit(const QString& kind, const QString& reason, const QString& userId,
                               const QString& targetUserId) {
    if (!actions_) return;
    // One reading of the clock serves as creation time and doneAt, so the two are equal and the
    // entry is never seen as open. Action takes the target user before the acting user, the
    // reverse of this method's own parameters.
    const auto now = clock_.now();
    const QString device = currentDeviceId();
    set(Action(kind, now, device, reason, targetUserId, userId, {.doneAt = now, .targetDeviceId = device}));
}

// Leaves doneAt unset, so the action counts as open. Acting user and target user are again in the
// reverse order in Action's constructor.
void ActionService::writeCommand(const QString& kind, const QString& reason,
                                 const std::optional<Avatar>& actingAvatar, const QString& targetUserId,
                                 const QString& deviceId, const QString& targetDeviceId, Value payload) {
    if (!actions_) return;
    // Without an acting avatar the system is the author; the logged user is not consulted, unlike
    // in actor().
    const QString userId = actingAvatar ? actingAvatar->userId : kSystemUser;
    set(Action(kind, clock_.now(), deviceId, reason, targetUserId, userId,
               {.payload = std::move(payload), .targetDeviceId = targetDeviceId}));
}

void ActionService::setActivity(const Activity& activity, const std::optional<Avatar>& actingAvatar,
                                const std::vector<Avatar>& avatars, const Activity& previous) {
    // Saving an activity again with the same status adds no second entry.
    if (activity.status == previous.status) return;
    std::optional<Avatar> target;
    // The first avatar in list order wins, so an activity shared by two avatars names just one as
    // target. When none matches, target stays empty and the entry is still written.
    for (const Avatar& avatar : avatars) {
        if (activity.belongSmartIds.contains(avatar.smartId())) {
            target = avatar;
            break;
        }
    }
    switch (activity.status) {
    case ActivityStatusEnum::approval_required:
        return approvalRequiredActivity(activity, actingAvatar, target);
    case ActivityStatusEnum::approved:
        return approveActivity(activity, actingAvatar, target);
    case ActivityStatusEnum::rejected:
        return rejectActivity(activity, actingAvatar, target);
    // Other statuses leave no entry. Undo and delete are not derived from the status; callers
    // report them through undoActivity and deleteActivity.
    default:
        return;
    }
}

// The rewards go into the reason text because writeAudit stores no payload; this sentence is their
// only place in the entry.
void ActionService::approveActivity(const Activity& activity, const std::optional<Avatar>& actingAvatar,
                                    const std::optional<Avatar>& targetAvatar) {
    const Actor by = actor(actingAvatar);
    writeAudit(u"Activity"_s,
               u"The activity '"_s + activityName(activity) + u"' was approved by "_s + by.name +
                   u". Received rewards: "_s + activity.rewardsInString(),
               by.userId, userIdOf(targetAvatar));
}

// Same shape as approveActivity, but the rewards are worded as requested, since nothing has been
// granted at this stage.
void ActionService::approvalRequiredActivity(const Activity& activity, const std::optional<Avatar>& actingAvatar,
                                             const std::optional<Avatar>& targetAvatar) {
    const Actor by = actor(actingAvatar);
    writeAudit(u"Activity"_s,
               u"The activity '"_s + activityName(activity) + u"' was sent for approval by "_s + by.name +
                   u". Requested rewards: "_s + activity.rewardsInString(),
               by.userId, userIdOf(targetAvatar));
}

// The reason leaves out the rewards, unlike the other two status entries.
void ActionService::rejectActivity(const Activity& activity, const std::optional<Avatar>& actingAvatar,
                                   const std::optional<Avatar>& targetAvatar) {
    const Actor by = actor(actingAvatar);
    writeAudit(u"Activity"_s, u"The activity '"_s + activityName(activity) + u"' was rejected by "_s + by.name,
               by.userId, userIdOf(targetAvatar));
}

// No target avatar is passed, so the acting user is written as the target too.
void ActionService::undoActivity(const Activity& activity, const std::optional<Avatar>& actingAvatar) {
    const Actor by = actor(actingAvatar);
    writeAudit(u"Activity"_s, u"The activity '"_s + activityName(activity) + u"' was undo by "_s + by.name, by.userId,
               by.userId);
}

// Deletions of activities, modes, devices and users share the kind "Record Deleted"; only the
// reason text tells which sort of record it was.
void ActionService::deleteActivity(const Activity& activity, const std::optional<Avatar>& actingAvatar,
                                   const std::optional<Avatar>& targetAvatar) {
    const Actor by = actor(actingAvatar);
    writeAudit(u"Record Deleted"_s, u"The activity '"_s + activityName(activity) + u"' was deleted by "_s + by.name,
               by.userId, userIdOf(targetAvatar));
}

// The acting avatar is required here, so its name and id are used as they are, without the
// fallback in actor(). A mode is not a user, so the system id fills the target.
void ActionService::deleteMode(const Profile& mode, const Avatar& actingAvatar) {
    writeAudit(u"Record Deleted"_s,
               u"The mode '"_s + mode.displayName() + u"' was deleted by "_s + actingAvatar.name,
               actingAvatar.userId, kSystemUser);
}

void ActionService::deleteDevice(const Device& device, const Avatar& actingAvatar) {
    writeAudit(u"Record Deleted"_s, u"The device '"_s + device.name + u"' was deleted by "_s + actingAvatar.name,
               actingAvatar.userId, kSystemUser);
}

// Unlike the other deletions this one has a user as target. Name and id come from the avatar
// passed in, so the user's record need not exist any more.
void ActionService::deleteUser(const Avatar& deletedAvatar, const Avatar& actingAvatar) {
    writeAudit(u"Record Deleted"_s,
               u"The user '"_s + deletedAvatar.name + u"' was deleted by "_s + actingAvatar.name,
               actingAvatar.userId, deletedAvatar.userId);
}

// Takes the target device before the target user, whereas modeRuleActionAndWait takes them the
// other way round. Both have the same type, so swapped arguments compile without complaint.
void ActionService::modeRuleAction(const QString& reason, const std::optional<QString>& targetDeviceId,
                                   const std::optional<QString>& targetUserId) {
    if (!actions_) return;
    // The entry is handled from the start, with doneAt equal to its creation time. Its acting user
    // comes from the holder's userId, not from an avatar, and is empty when none is known.
    const auto now = clock_.now();
    set(Action(u"Mode Rule"_s, now, currentDeviceId(), reason, targetUserId,
               holder_.userId.currentValue().value_or(QString()),
               {.doneAt = now, .targetDeviceId = targetDeviceId.value_or(QString())}));
}

QCoro::Task<bool> ActionService::modeRuleActionAndWait(QString reason, std::optional<QString> targetUserId,
                                                        std::optional<QString> targetDeviceId) {
    if (!actions_) co_return false;
    const auto now = clock_.now();
    // Must stay in step with the action built in modeRuleAction, so that both paths store the same
    // entry.
    auto writing = setAndWait(Action(u"Mode Rule"_s, now, currentDeviceId(), reason, targetUserId,
                                     holder_.userId.currentValue().value_or(QString()),
                                     {.doneAt = now, .targetDeviceId = targetDeviceId.value_or(QString())}));
    const bool written = co_await std::move(writing);
    co_return written;
}

// Only builds the command and writes nothing, so the three changeMode methods store the same
// content and differ just in what they report back.
Action ActionService::changeModeCommand(const std::optional<Avatar>& actingAvatar, const QString& deviceId,
                                        const Avatar& targetAvatar, const QString& targetDeviceId,
                                        const Profile& mode) const {
    QString reason = u"The "_s + (actingAvatar ? actingAvatar->name : kSystemUser) + u" changed mode to "_s +
                     mode.displayName();
    // Avatars are compared by their own id, not by userId. If "a1" changes its own mode, the text
    // ends with the mode name; if "a1" changes it for "a2", named "Mia", " for Mia" is added. A
    // change by the system always names the target.
    if (!actingAvatar || actingAvatar->id != targetAvatar.id) reason += u" for "_s + targetAvatar.name;
    // The key targetModeId is present even when the mode has no id; its value is then null.
    const ValueMap payload{{u"targetUserId"_s, Value(targetAvatar.userId)},
                           {u"targetAvatarId"_s, Value(targetAvatar.id)},
                           {u"targetModeId"_s, mode.id ? Value(*mode.id) : Value()}};
    const QString userId = actingAvatar ? actingAvatar->userId : kSystemUser;
    return Action(u"Change mode request"_s, clock_.now(), deviceId, reason, targetAvatar.userId, userId,
                  {.payload = Value(payload), .targetDeviceId = targetDeviceId});
}

void ActionService::changeModeAction(const std::optional<Avatar>& actingAvatar, const QString& deviceId,
                                     const Avatar& targetAvatar, const QString& targetDeviceId, const Profile& mode) {
    if (!actions_) return;
    set(changeModeCommand(actingAvatar, deviceId, targetAvatar, targetDeviceId, mode));
}

QCoro::Task<bool> ActionService::changeModeActionAndWait(std::optional<Avatar> actingAvatar, QString deviceId,
                                                         Avatar targetAvatar, QString targetDeviceId, Profile mode) {
    // No check of actions_ is needed here: setAndWait answers false when no account is selected.
    auto writing = setAndWait(changeModeCommand(actingAvatar, deviceId, targetAvatar, targetDeviceId, mode));
    co_return co_await std::move(writing);
}

QCoro::Task<std::optional<QString>> ActionService::changeModeActionWithId(std::optional<Avatar> actingAvatar,
                                                                        QString deviceId, Avatar targetAvatar,
                                                                        QString targetDeviceId, Profile mode) {
    if (!actions_) co_return std::nullopt;
    // The id is made locally, before anything is stored. copyWith puts it into the action, so
    // setAndWait writes to exactly this document. That call runs at once up to its first
    // suspension, so id and write belong to the same account.
    const QString id = actions_->doc().id();
    auto writing = setAndWait(
        changeModeCommand(actingAvatar, deviceId, targetAvatar, targetDeviceId, mode).copyWith({.id = id}));
    const bool stored = co_await std::move(writing);
    // The id is given out only after a successful write, so a caller can pass it on to
    // actionStream or cancel.
    co_return stored ? std::optional<QString>(id) : std::nullopt;
}

// The command is addressed by targetDeviceId; the target user is just the system id.
void ActionService::avatarLogoutAction(const std::optional<Avatar>& actingAvatar, const QString& deviceId,
                                       const QString& targetDeviceId) {
    writeCommand(u"Avatar logout"_s, u"User logout requested"_s, actingAvatar, kSystemUser, deviceId, targetDeviceId);
}

QCoro::Task<bool> ActionService::avatarLogoutActionAndWait(std::optional<Avatar> actingAvatar, QString deviceId,
                                                          QString targetDeviceId) {
    if (!actions_) co_return false;
    const QString userId = actingAvatar ? actingAvatar->userId : kSystemUser;
    // Built here and not through writeCommand, which ends in set() and reports no outcome. Kind
    // and reason must stay equal to those in avatarLogoutAction.
    auto writing = setAndWait(Action(u"Avatar logout"_s, clock_.now(), deviceId, u"User logout requested"_s,
                                     kSystemUser, userId, {.targetDeviceId = targetDeviceId}));
    co_return co_await std::move(writing);
}

// Differs from avatarLogoutAction only in kind and reason, so the kind is what separates an
// account logout from an avatar logout.
void ActionService::accountLogoutAction(const std::optional<Avatar>& actingAvatar, const QString& deviceId,
                                        const QString& targetDeviceId) {
    writeCommand(u"Device logout"_s, u"Account logout requested"_s, actingAvatar, kSystemUser, deviceId,
                 targetDeviceId);
}

void ActionService::timeCorrectionAction(const std::optional<Avatar>& actingAvatar, const QString& deviceId,
                                         const QString& targetDeviceId) {
    writeCommand(u"Time correction"_s, u"Auto time correction requested"_s, actingAvatar, kSystemUser, deviceId,
                 targetDeviceId);
}

std::optional<platform::Subscription> ActionService::unhandledActionsStream(OnActions onActions) {
    if (!actions_) return std::nullopt;
    const auto now = clock_.now();
    // Only the seconds move: with now at 1,000,000 s the cutoff is 913,600 s. It is computed once,
    // so a stream left open keeps its old cutoff, and commands that pass a day meanwhile stay in
    // it until the caller subscribes again.
    const auto cutoff = platform::Timestamp{now.seconds - kOpenCommandWindowSeconds, now.nanoseconds};
    // In Firestore, equality with null matches a field stored as null, not a missing one, so an
    // open command must be stored with both doneAt and failedAt present. Descending order makes
    // the limit drop the oldest commands when there are more than 1000.
    const auto query = actions_->where(u"createdAt"_s, u">=", Value(cutoff))
                           .where(u"doneAt"_s, u"==", Value())
                           .where(u"failedAt"_s, u"==", Value())
                           .orderBy(u"createdAt"_s, platform::firestore::Direction::Descending)
                           .limit(kOpenCommandLimit);
    return record_query::listen<Action>(
        query, u"ActionService.unhandledActionsStream"_s, &Action::fromDocumentSnapshot, log_, OnFailure::LogAndSkip,
        [this, onActions = std::move(onActions)](const record_query::Records<Action>& actions) {
            // onActions is not called on an error, so the caller keeps the last list it received.
            if (!actions) return log_.error(actions.error().message, extraInfo(u"unhandledActionsStream"_s));
            onActions(*actions);
        });
}

// Two optionals mean different things: the returned one says whether a listener exists at all, the
// one given to the callback whether the action could be read.
std::optional<platform::Subscription> ActionService::actionStream(
    const QString& id, std::function<void(const std::optional<Action>&)> onAction) {
    if (!actions_) return std::nullopt;
    return record_query::listen<Action>(
        actions_->doc(id), u"ActionService.actionStream"_s, &Action::fromDocumentSnapshot,
        [this, onAction = std::move(onAction)](const record_query::MaybeRecord<Action>& action) {
            if (!action) {
                log_.error(action.error().message, extraInfo(u"actionStream"_s));
                // Unlike the list streams, an error reaches the callback here, in the same form as
                // a missing document.
                return onAction(std::nullopt);
            }
            onAction(*action);
        });
}

std::optional<platform::Subscription> ActionService::actionsTableStream(const CustomDateRange& range, qint64 limit,
                                                                        const std::optional<QString>& deviceId,
                                                                        OnActions onActions) {
    if (!actions_) return std::nullopt;
    // An open-ended range and a limit of 0 are refused before a query is built. The caller gets
    // the same empty result as without an account; only the log tells them apart.
    if (!range.startDate() || !range.endDate() || limit <= 0) {
        log_.error(u"The event table needs a date range and a positive limit"_s, extraInfo(u"actionsTableStream"_s));
        return std::nullopt;
    }
    // Both ends are inclusive, so an entry created exactly at the end date is still listed.
    auto query = actions_->where(u"createdAt"_s, u">=", Value(*range.startDate()))
                     .where(u"createdAt"_s, u"<=", Value(*range.endDate()));
    // The test is for presence, not content: an empty string would still add the filter. Pass no
    // value to see all devices.
    if (deviceId) query = query.where(u"relatedDevices"_s, u"array-contains", Value(*deviceId));
    // Newest first decides what the limit keeps: with 80 entries in range and a limit of 50, the
    // 30 oldest are left out.
    query = query.orderBy(u"createdAt"_s, platform::firestore::Direction::Descending).limit(limit);
    // The callback logs through `this`, so the service must outlive the subscription; the same
    // holds for the other streams here.
    return record_query::listen<Action>(
        query, u"ActionService.actionsTableStream"_s, &Action::fromDocumentSnapshot, log_, OnFailure::LogAndSkip,
        [this, onActions = std::move(onActions)](const record_query::Records<Action>& actions) {
            if (!actions) return log_.error(actions.error().message, extraInfo(u"actionsTableStream"_s));
            onActions(*actions);
        });
}
