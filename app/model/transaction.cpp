#include "app/model/transaction.h"

#include "app/model/account.h"
#include "app/model/record_fields.h"
#include "app/services/log_service.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

// Calendars that fail to read log their own failure.
platform::Expected<Transaction> Transaction::fromDocumentSnapshot(const QString& id, const ValueMap& map,
                                                                  LogService& /*log*/) {
    return RecordFields::guarded([&] {
        Transaction t;
        t.id = id;
        t.avatarMap = RecordFields::map(map, u"avatarMap");
        t.accountId = RecordFields::text(map, u"accountId");
        t.action = RecordFields::text(map, u"action");
        t.avatarId = RecordFields::optionalText(map, u"avatarId");
        if (!t.avatarId && !t.avatarMap.isEmpty()) t.avatarId = t.avatarMap.begin()->first;
        t.createdAt = RecordFields::timestamp(map, u"createdAt");
        t.description = RecordFields::textOr(map, u"description", {});
        t.doneAt = RecordFields::optionalTimestamp(map, u"doneAt");
        t.given = ActivityReward::fromJson(RecordFields::map(map, u"given"));
        t.result = RecordFields::textOr(map, u"result", {});
        if (auto points = RecordFields::optionalMap(map, u"resultPoints")) t.resultPoints = ActivityReward::fromJson(*points);
        t.success = RecordFields::optionalBool(map, u"success");
        t.recurringCalendars = Calendar::fromDocumentSnapshotAsList(map.value(u"recurringCalendars"));
        t.createdByAvatarId = RecordFields::optionalText(map, u"createdByAvatarId");
        t.linkedSessionId = RecordFields::optionalText(map, u"linkedSessionId");
        t.meta = TransactionMeta::fromDocumentSnapshot(map.find(u"meta"));
        if (auto kinds = RecordFields::optionalList(map, u"concreteTypes"))
            for (const Value& kind : *kinds)
                if (auto type = ConcreteTypes::fromName(kind.toString())) t.concreteTypes.push_back(*type);
        return t;
    });
}

ValueMap Transaction::forRequest() const {
    ValueList calendars;
    for (const Calendar& calendar : recurringCalendars) calendars.emplace_back(calendar.forRequest());
    return ValueMap{
        {u"accountId"_s, accountId},
        {u"action"_s, action},
        {u"avatarMap"_s, avatarMap},
        {u"avatarId"_s, RecordFields::optionalValue(avatarId)},
        {u"createdAt"_s, createdAt},
        {u"description"_s, description},
        {u"given"_s, given.forRequest()},
        {u"doneAt"_s, RecordFields::optionalValue(doneAt)},
        {u"recurringCalendars"_s, std::move(calendars)},
        {u"createdByAvatarId"_s, RecordFields::optionalValue(createdByAvatarId)},
        {u"meta"_s, meta.forRequest()},
        {u"linkedSessionId"_s, RecordFields::optionalValue(linkedSessionId)},
    };
}

Transaction Transaction::copyWith(const Changes& c) const {
    Transaction copy = *this;
    RecordFields::keepOr(copy.id, c.id);
    RecordFields::keepOr(copy.accountId, c.accountId);
    RecordFields::keepOr(copy.action, c.action);
    RecordFields::keepOr(copy.avatarMap, c.avatarMap);
    if (c.avatarId) copy.avatarId = *c.avatarId;
    RecordFields::keepOr(copy.createdAt, c.createdAt);
    RecordFields::keepOr(copy.description, c.description);
    if (c.doneAt) copy.doneAt = *c.doneAt;
    RecordFields::keepOr(copy.given, c.given);
    if (c.result) copy.result = *c.result;
    RecordFields::keepOr(copy.resultPoints, c.resultPoints);
    if (c.success) copy.success = *c.success;
    RecordFields::keepOr(copy.recurringCalendars, c.recurringCalendars);
    if (c.createdByAvatarId) copy.createdByAvatarId = *c.createdByAvatarId;
    RecordFields::keepOr(copy.meta, c.meta);
    if (c.linkedSessionId) copy.linkedSessionId = *c.linkedSessionId;
    RecordFields::keepOr(copy.concreteTypes, c.concreteTypes);
    return copy;
}

platform::Expected<ActivityReward> Transaction::recurentPoints(const Account& account) const {
    return recurentPointsAt(double(account.rateOptions.tokensIntoOneGem), double(account.rateOptions.gemsIntoOneMoney));
}

platform::Expected<ActivityReward> Transaction::recurentPointsAt(double tokensIntoOneGem,
                                                                 double gemsIntoOneMoney) const {
    if (action == u"money-add" || action == u"tokens-add" || action == u"gems-add") return given;
    if (action == u"money-remove" || action == u"tokens-remove" || action == u"gems-remove")
        return given.copyWith({.gems = -given.gems, .poketMoney = -given.poketMoney, .tokens = -given.tokens});
    if (action == u"tokens-to-gems") {
        if (!(tokensIntoOneGem > 0))
            return platform::Error{u"invalid-argument"_s, u"The account's tokensIntoOneGem is not positive"_s};
        return given.copyWith({.gems = given.tokens / tokensIntoOneGem, .tokens = -given.tokens});
    }
    if (action == u"gems-to-money") {
        if (!(gemsIntoOneMoney > 0))
            return platform::Error{u"invalid-argument"_s, u"The account's gemsIntoOneMoney is not positive"_s};
        return given.copyWith({.gems = -given.gems, .poketMoney = given.gems / gemsIntoOneMoney});
    }
    return given;
}

QString Transaction::toString() const {
    const auto opt = [](const auto& value) -> QString { return value ? Value(*value).toString() : u"null"_s; };
    QStringList kinds;
    for (ConcreteType kind : concreteTypes) kinds.append(ConcreteTypes::name(kind));
    return u"Transaction{id: "_s + id + u", accountId: "_s + accountId + u", action: "_s + action +
           u", avatarMap: "_s + Value(avatarMap).toString() + u", avatarId: "_s + opt(avatarId) + u", createdAt: "_s +
           Value(createdAt).toString() + u", description: "_s + description + u", doneAt: "_s + opt(doneAt) +
           u", given: "_s + given.toString() + u", result: "_s + opt(result) + u", resultPoints: "_s +
           resultPoints.toString() + u", success: "_s + opt(success) + u", createdByAvatarId: "_s +
           opt(createdByAvatarId) + u", meta: "_s + meta.toString() + u", linkedSessionId: "_s +
           opt(linkedSessionId) + u", concreteTypes: ["_s + kinds.join(u", "_s) + u"]}"_s;
}

bool operator==(const Transaction& a, const Transaction& b) {
    return a.id == b.id && a.accountId == b.accountId && a.action == b.action && a.avatarMap == b.avatarMap &&
           a.avatarId == b.avatarId && a.createdAt == b.createdAt && a.description == b.description &&
           a.doneAt == b.doneAt && a.given == b.given && a.result == b.result && a.resultPoints == b.resultPoints &&
           a.success == b.success && a.createdByAvatarId == b.createdByAvatarId && a.meta == b.meta &&
           a.linkedSessionId == b.linkedSessionId && a.concreteTypes == b.concreteTypes;
}
