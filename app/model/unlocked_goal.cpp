#include "app/model/unlocked_goal.h"

#include "app/model/goal.h"
#include "app/model/record_fields.h"
#include "app/utils/device_clock.h"

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;

platform::Expected<UnlockedGoal> UnlockedGoal::fromDocumentSnapshot(const QString& id, const ValueMap& map) {
    return RecordFields::guarded([&] {
        const Timestamp now = Timestamp::fromMillisecondsSinceEpoch(DeviceClock::nowMillis());
        UnlockedGoal goal;
        goal.id = id;
        goal.cost = readGoalCount(map, u"cost");
        const Value* status = RecordFields::present(map, u"status");
        goal.status = UnlockedGoalStatusParser::toUnlockedGoalStatus(status ? status->toString() : u"waiting_approval"_s)
                          .value_or(UnlockedGoalStatus::waiting_approval);
        goal.name = RecordFields::textOr(map, u"name", {});
        goal.description = RecordFields::textOr(map, u"description", {});
        goal.avatarId = RecordFields::textOr(map, u"avatarId", {});
        goal.goalId = RecordFields::textOr(map, u"goalId", {});
        goal.transactionId = RecordFields::textOr(map, u"transactionId", {});
        goal.img = RecordFields::optionalText(map, u"img");
        goal.createdAt = RecordFields::optionalTimestamp(map, u"createdAt").value_or(now);
        goal.updatedAt = RecordFields::optionalTimestamp(map, u"updatedAt").value_or(now);
        goal.approvedAt = RecordFields::optionalTimestamp(map, u"approvedAt");
        goal.receivedAt = RecordFields::optionalTimestamp(map, u"receivedAt");
        goal.rejectedAt = RecordFields::optionalTimestamp(map, u"rejectedAt");
        return goal;
    });
}

ValueMap UnlockedGoal::forRequest() const {
    return ValueMap{
        {u"name"_s, name},
        {u"description"_s, description},
        {u"avatarId"_s, avatarId},
        {u"cost"_s, cost},
        {u"img"_s, RecordFields::optionalValue(img)},
        {u"goalId"_s, goalId},
        {u"transactionId"_s, transactionId},
        {u"status"_s, enumName(status)},
        {u"createdAt"_s, createdAt},
        {u"updatedAt"_s, updatedAt},
        {u"approvedAt"_s, RecordFields::optionalValue(approvedAt)},
        {u"receivedAt"_s, RecordFields::optionalValue(receivedAt)},
        {u"rejectedAt"_s, RecordFields::optionalValue(rejectedAt)},
    };
}

UnlockedGoal UnlockedGoal::copyWith(const Changes& c) const {
    UnlockedGoal copy = *this;
    RecordFields::keepOr(copy.id, c.id);
    RecordFields::keepOr(copy.name, c.name);
    RecordFields::keepOr(copy.description, c.description);
    RecordFields::keepOr(copy.avatarId, c.avatarId);
    RecordFields::keepOr(copy.cost, c.cost);
    if (c.img) copy.img = *c.img;
    RecordFields::keepOr(copy.goalId, c.goalId);
    RecordFields::keepOr(copy.transactionId, c.transactionId);
    RecordFields::keepOr(copy.status, c.status);
    RecordFields::keepOr(copy.createdAt, c.createdAt);
    RecordFields::keepOr(copy.updatedAt, c.updatedAt);
    if (c.approvedAt) copy.approvedAt = *c.approvedAt;
    if (c.receivedAt) copy.receivedAt = *c.receivedAt;
    if (c.rejectedAt) copy.rejectedAt = *c.rejectedAt;
    return copy;
}

platform::Expected<UnlockedGoal> UnlockedGoal::fromGoal(const Goal& goal, const QString& avatarId, const QString& id,
                                                        const Timestamp& time, const QString& transactionId) {
    if (!goal.id) return platform::Error{u"StateError"_s, u"A goal without an id cannot be redeemed"_s};
    UnlockedGoal unlocked;
    unlocked.id = id;
    unlocked.name = goal.displayName();
    unlocked.description = goal.displayDescription();
    unlocked.avatarId = avatarId;
    unlocked.cost = goal.cost;
    unlocked.img = goal.img;
    unlocked.goalId = *goal.id;
    unlocked.transactionId = transactionId;
    unlocked.createdAt = time;
    unlocked.updatedAt = time;
    return unlocked;
}

QString UnlockedGoal::toString() const {
    const auto opt = [](const std::optional<Timestamp>& t) { return t ? Value(*t).toString() : u"null"_s; };
    return u"UnlockedGoal{id: "_s + id + u", name: "_s + name + u", description: "_s + description +
           u", avatarId: "_s + avatarId + u", cost: "_s + QString::number(cost) + u", img: "_s +
           img.value_or(u"null"_s) + u", goalId: "_s + goalId + u", transactionId: "_s + transactionId +
           u", status: "_s + ::toString(status) + u", createdAt: "_s + Value(createdAt).toString() +
           u", updatedAt: "_s + Value(updatedAt).toString() + u", approvedAt: "_s + opt(approvedAt) +
           u", receivedAt: "_s + opt(receivedAt) + u", rejectedAt: "_s + opt(rejectedAt) + u"}"_s;
}
