/*
 * Reads and writes the goals of whichever account is selected when a method is called. Each method
 * first asks goals() for the collection and does nothing to the store without one. Writing comes
 * in two forms: update() and remove() start the write and return, while the waiting forms hand
 * back a failure text, or none on success. Both update forms choose between storing the whole goal
 * and storing only changed fields by the same rule, so a change to one belongs in the other too.
 */
#include "app/services/goal_service.h"

#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/service_reads.h"
#include "app/services/start_logged.h"
#include "platform/firestore/firestore.h"

using namespace Qt::StringLiterals;

namespace {
const QString kGoalServiceClass = u"GoalService"_s;
}

GoalService::GoalService(FirestoreProvider& firestore, GlobalDataHolder& holder, LogService& log)
    : firestore_(firestore), holder_(holder), log_(log) {}

std::optional<platform::firestore::CollectionReference> GoalService::goals() const {
    return service_reads::familyCollection(firestore_.instance(), holder_.accountId.currentValue(), u"goals"_s);
}

void GoalService::update(const Goal& goal, const std::optional<Goal>& asRead) {
    const auto collection = goals();
    if (!collection) return;
    // An invalid id is dropped silently here; updateAndWait() returns a text for the same case.
    if (goal.id && !service_reads::isDocumentId(*goal.id)) return;
    auto document = goal.id ? collection->doc(*goal.id) : collection->doc();
    // Fields can be compared only when the goal has an id and `asRead` is a copy of that same
    // goal. In the other cases the whole goal is set.
    if (!goal.id || !asRead || asRead->id != goal.id) {
        startLogged(document.set(goal.forRequest()), log_, u"GoalService.update"_s,
                    service_reads::origin(kGoalServiceClass, u"update"_s));
        return;
    }
    const platform::ValueMap before = asRead->forRequest();
    platform::ValueMap changed;
    // Compares with the copy the editor started from, not with the stored document. If
    // `maxRedemptions` was 5 when read, someone stored 4 since and the editor still holds 5, the
    // field counts as unchanged and the 4 stays.
    for (const auto& [key, value] : goal.forRequest()) {
        const platform::Value* was = before.find(key);
        if (!was || !was->identicalTo(value)) changed.insert(key, value);
    }
    // An edit that changed nothing causes no write.
    if (changed.isEmpty()) return;
    // Firestore's update fails on a missing document, where set would create it, so a goal deleted
    // meanwhile stays deleted.
    startLogged(document.update(changed), log_, u"GoalService.update"_s,
                service_reads::origin(kGoalServiceClass, u"update"_s));
}

void GoalService::remove(const QString& id) {
    const auto collection = goals();
    if (collection && service_reads::isDocumentId(id))
        startLogged(collection->doc(id).remove(), log_, u"GoalService.delete"_s,
                    service_reads::origin(kGoalServiceClass, u"delete"_s));
}

// Takes its arguments by value because the coroutine outlives the call and needs its own copies
// after suspending. A write that fails is both logged and returned.
QCoro::Task<std::optional<QString>> GoalService::updateAndWait(Goal goal, std::optional<Goal> asRead) {
    const auto collection = goals();
    if (!collection) co_return std::optional<QString>(u"no family account is selected"_s);
    if (goal.id && !service_reads::isDocumentId(*goal.id)) co_return std::optional<QString>(u"the goal has no valid id"_s);
    auto document = goal.id ? collection->doc(*goal.id) : collection->doc();
    std::optional<QString> failure;
    if (!goal.id || !asRead || asRead->id != goal.id) {
        auto setting = document.set(goal.forRequest());
        const auto set = co_await std::move(setting);
        if (!set) failure = set.error().message;
    } else {
        const platform::ValueMap before = asRead->forRequest();
        platform::ValueMap changed;
        for (const auto& [key, value] : goal.forRequest()) {
            const platform::Value* was = before.find(key);
            if (!was || !was->identicalTo(value)) changed.insert(key, value);
        }
        // No difference counts as success, so the caller gets no failure text although nothing was
        // sent.
        if (changed.isEmpty()) co_return std::nullopt;
        auto updating = document.update(changed);
        const auto updated = co_await std::move(updating);
        if (!updated) failure = updated.error().message;
    }
    if (failure)
        log_.error(u"GoalService.update: "_s + *failure, service_reads::origin(kGoalServiceClass, u"update"_s));
    co_return failure;
}

QCoro::Task<std::optional<QString>> GoalService::removeAndWait(QString id) {
    return service_reads::writeAndWait(goals(), std::move(id), service_reads::DocumentWrite::Remove, {},
                                       u"goal"_s, log_, u"GoalService.delete"_s,
                                       service_reads::origin(kGoalServiceClass, u"delete"_s));
}

// The subscription is tied to the account selected now. After a switch of account the caller has
// to subscribe again to see the other goals.
std::optional<platform::Subscription> GoalService::goalsStream(OnGoals onGoals) {
    const auto collection = goals();
    if (!collection) return std::nullopt;
    return service_reads::listenList<Goal>(*collection, u"GoalService.goalsStream"_s, &Goal::fromDocumentSnapshot, log_,
                                           service_reads::origin(kGoalServiceClass, u"goalsStream"_s),
                                           std::move(onGoals));
}
