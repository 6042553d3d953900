/*
 * Maps balance movements between stored documents and Transaction objects and works out what one
 * run of a movement gives or takes. A single field table drives reading, writing, copying and
 * comparing, and the use flags of a row decide which of these it takes part in. The readers above
 * the table handle the keys that need more than a plain conversion. recurentPoints takes the rates
 * from the account and leaves the calculation to recurentPointsAt, which picks the result by the
 * action text.
 */
#include "app/model/transaction.h"

#include "app/model/account.h"
#include "app/model/record_table.h"
#include "app/model/record_log.h"

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// Older movements lack it: the first avatar of the map stands for it.
void readAvatarId(Transaction& t, const ValueMap& map, QStringView key) {
    // The fallback looks at t.avatarMap, so the avatarMap row must stay ahead of the avatarId row
    // in the table. With an empty map the avatar id stays none.
    t.avatarId = optionalText(map, key);
    if (!t.avatarId && !t.avatarMap.isEmpty()) t.avatarId = t.avatarMap.begin()->first;
}

// find gives a pointer that may be null for an absent key; TransactionMeta takes that as a meta
// with no values, so old documents still read.
TransactionMeta metaOf(const ValueMap& map, QStringView key) {
    return TransactionMeta::fromDocumentSnapshot(map.find(key));
}

// Kinds matched exactly by name; others are left out.
std::vector<ConcreteType> concreteTypesOf(const ValueMap& map, QStringView key) {
    // A document without the list gives an empty vector. Since unknown names are dropped, the
    // result can be shorter than the stored list and its positions need not match.
    std::vector<ConcreteType> types;
    if (auto kinds = optionalList(map, key))
        for (const Value& kind : *kinds)
            if (auto type = ConcreteTypes::fromName(kind.toString())) types.push_back(*type);
    return types;
}

// Fills in the class for each row and is undefined after the table. Rows that need their own use
// flags call `field` directly.
#define FIELD(name, ...) RECORD_FIELD(Transaction, name, __VA_ARGS__)
// Every use except writing, so such a field is still copied and compared but does not reach the
// map from forRequest.
constexpr unsigned kReadOnly = FieldUse::All & ~FieldUse::Write;

// In the order of the stored map; the back end's results after it, read but never
// written. The schedule is not compared.
constexpr auto kTransactionFields = std::to_array({
    FIELD(accountId, read::required<QString>),
    FIELD(action, read::required<QString>),
    FIELD(avatarMap, read::required<ValueMap>),
    FIELD(avatarId, readAvatarId),
    FIELD(createdAt, read::required<platform::Timestamp>),
    FIELD(description, read::textOrEmpty),
    FIELD(given, read::part<ActivityReward>),
    FIELD(doneAt, read::optional<platform::Timestamp>),
    field<Transaction, &Transaction::recurringCalendars, read::listOf<Calendar>,
          &Transaction::Changes::recurringCalendars>(u"recurringCalendars", FieldUse::All & ~FieldUse::Compare),
    FIELD(createdByAvatarId, read::optional<QString>),
    FIELD(meta, metaOf),
    FIELD(linkedSessionId, read::optional<QString>),
    field<Transaction, &Transaction::result, read::textOrEmpty, &Transaction::Changes::result>(u"result", kReadOnly),
    field<Transaction, &Transaction::resultPoints, read::partOr<ActivityReward>, &Transaction::Changes::resultPoints>(
        u"resultPoints", kReadOnly),
    field<Transaction, &Transaction::success, read::optional<bool>, &Transaction::Changes::success>(u"success",
                                                                                                    kReadOnly),
    field<Transaction, &Transaction::concreteTypes, concreteTypesOf, &Transaction::Changes::concreteTypes>(
        u"concreteTypes", kReadOnly),
    field<Transaction, &Transaction::id, nullptr, &Transaction::Changes::id>(u"id", kReadOnly),
});

#undef FIELD

}  // namespace

// The id is set by hand because its table row has no reader; that row is there for copying and
// comparing. A failure is returned to the caller as an Error, so no half-filled Transaction gets
// out.
platform::Expected<Transaction> Transaction::fromDocumentSnapshot(const QString& id, const ValueMap& map,
                                                                  RecordLog& log) {
    return guarded([&] {
        Transaction t;
        t.id = id;
        readFields(t, map, kTransactionFields, log);
        return t;
    });
}

ValueMap Transaction::forRequest() const { return writeFields(*this, kTransactionFields); }

// Fields that can be none are doubly optional in Changes: the outer level says whether to change
// the field, the inner one can carry none as the new value.
Transaction Transaction::copyWith(const Changes& changes) const { return copyFields(*this, changes, kTransactionFields); }

platform::Expected<ActivityReward> Transaction::recurentPoints(const Account& account) const {
    return recurentPointsAt(double(account.rateOptions.tokensIntoOneGem), double(account.rateOptions.gemsIntoOneMoney));
}

// The action is compared exactly, letter case included. Amounts in `given` are stored without
// direction, so the removals negate them. The exchange quotients are not rounded here.
platform::Expected<ActivityReward> Transaction::recurentPointsAt(double tokensIntoOneGem,
                                                                 double gemsIntoOneMoney) const {
    if (action == u"money-add" || action == u"tokens-add" || action == u"gems-add") return given;
    if (action == u"money-remove" || action == u"tokens-remove" || action == u"gems-remove")
        return given.copyWith({.gems = -given.gems, .poketMoney = -given.poketMoney, .tokens = -given.tokens});
    if (action == u"tokens-to-gems") {
        // Written as !(x > 0) rather than x <= 0 so that a NaN rate is refused too, along with
        // zero and negative ones, before the division.
        if (!(tokensIntoOneGem > 0))
            return platform::Error{u"invalid-argument"_s, u"The account's tokensIntoOneGem is not positive"_s};
        // 50 tokens at 10 tokens per gem give 5 gems and -50 tokens. The gems come from the token
        // amount; given.gems is overwritten.
        return given.copyWith({.gems = given.tokens / tokensIntoOneGem, .tokens = -given.tokens});
    }
    if (action == u"gems-to-money") {
        if (!(gemsIntoOneMoney > 0))
            return platform::Error{u"invalid-argument"_s, u"The account's gemsIntoOneMoney is not positive"_s};
        // The same the other way up: 6 gems at 3 gems per unit of money give -6 gems and 2 of
        // money.
        return given.copyWith({.gems = -given.gems, .poketMoney = given.gems / gemsIntoOneMoney});
    }
    return given;
}

QString Transaction::toString() const {
    // Generic, because it serves optionals of text, timestamp and bool alike; Value supplies the
    // text for each.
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

// Two movements that differ only in their schedule are equal, so this cannot be used to notice a
// changed schedule.
bool operator==(const Transaction& a, const Transaction& b) { return sameFields(a, b, kTransactionFields); }
