#include "server/reactions/transaction_settlement.h"

#include "app/model/account.h"
#include "app/model/transaction.h"
#include "platform/firestore/firestore.h"
#include "server/reactions/balance_effect.h"
#include "server/reactions/family_paths.h"
#include "server/reactions/reaction_log.h"
#include "server/rules/server_powers.h"

using namespace Qt::StringLiterals;

namespace server {

namespace {

using platform::Expected;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using platform::firestore::DocumentReference;
using platform::firestore::Firestore;
using platform::firestore::Transaction;

bool isPending(const ValueMap& data) {
    const Value* doneAt = data.find(u"doneAt");
    if (doneAt && !doneAt->isNull()) return false;
    // A standing order is never settled itself; its runs are movements of their own.
    const Value* calendars = data.find(u"recurringCalendars");
    const auto* list = calendars ? calendars->asList() : nullptr;
    return !list || list->empty();
}

ValueMap refused(const QString& reason) {
    return {{u"doneAt"_s, Value::serverTimestamp()},
            {u"success"_s, false},
            {u"result"_s, reason},
            {u"concreteTypes"_s, ValueList{}}};
}

ExchangeRates ratesOf(const platform::firestore::DocumentSnapshot& account) {
    if (!account.exists()) return {};
    const RateOptions rates = Account::fromDocumentSnapshot(account.id(), account.data()).rateOptions;
    return {double(rates.tokensIntoOneGem), double(rates.gemsIntoOneMoney)};
}

QCoro::Task<Expected<bool>> settleIn(Transaction& t, const Firestore& store, const FamilyDocument& place) {
    const DocumentReference movementRef = store.doc(place.path);
    auto readMovement = t.get(movementRef);
    auto movement = co_await std::move(readMovement);
    if (!movement) co_return movement.error();
    if (!movement->exists() || !isPending(movement->data())) co_return false;

    ReactionLog log;
    const auto record = ::Transaction::fromDocumentSnapshot(place.id, movement->data(), log);
    if (!record) {
        qCWarning(lcReactions).noquote() << u"Movement %1 cannot be read: %2"_s.arg(place.path, record.error().message);
        t.update(movementRef, refused(u"The movement could not be read"_s));
        co_return true;
    }
    if (!record->avatarId || !isDocumentId(*record->avatarId)) {
        t.update(movementRef, refused(u"The movement names no avatar"_s));
        co_return true;
    }

    const DocumentReference avatarRef = store.doc(avatarPath(place.account, *record->avatarId));
    auto readAvatar = t.get(avatarRef);
    auto avatar = co_await std::move(readAvatar);
    if (!avatar) co_return avatar.error();
    auto readAccount = t.get(store.doc(accountPath(place.account)));
    auto account = co_await std::move(readAccount);
    if (!account) co_return account.error();

    if (!avatar->exists()) {
        t.update(movementRef, refused(u"The avatar no longer exists"_s));
        co_return true;
    }
    const auto effect = balanceEffect(record->action, record->given, ratesOf(*account));
    if (!effect) {
        t.update(movementRef, refused(u"The movement has no defined effect (unknown kind or exchange rate)"_s));
        co_return true;
    }

    const Value* stored = avatar->data().find(u"pointsObj");
    const ActivityReward balance = ActivityReward::fromJson(stored && stored->asMap() ? *stored->asMap() : ValueMap{});
    const ActivityReward settled = balance.copyWith({.gems = balance.gems + effect->change.gems,
                                                     .poketMoney = balance.poketMoney + effect->change.poketMoney,
                                                     .tokens = balance.tokens + effect->change.tokens});
    t.update(avatarRef, ValueMap{{u"pointsObj"_s, settled.forRequest()}});
    ValueList kinds;
    for (const QString& kind : effect->concreteTypes) kinds.push_back(kind);
    t.update(movementRef, ValueMap{{u"doneAt"_s, Value::serverTimestamp()},
                                   {u"success"_s, true},
                                   {u"result"_s, u"done"_s},
                                   {u"resultPoints"_s, effect->change.forRequest()},
                                   {u"concreteTypes"_s, std::move(kinds)}});
    co_return true;
}

}  // namespace

QCoro::Task<Expected<bool>> settleTransaction(Firestore& store, QString path) {
    const auto place = familyDocument(path, u"transactions");
    if (!place) co_return platform::Error{u"invalid-argument"_s, u"Not a movement of a family account"_s};
    auto task = startWithServerPowers([&] {
        return store.runTransaction<bool>(
            [&store, place = *place](Transaction& t) { return settleIn(t, store, place); });
    });
    co_return co_await std::move(task);
}

}  // namespace server
