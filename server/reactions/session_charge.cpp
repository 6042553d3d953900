/*
 * Takes the cost of a session off its avatar's token balance inside one store transaction.
 * chargeSession resolves the path and hands over to chargeIn, which reads the session, then the
 * avatar and the ledger movement, and writes the balance, the ledger and the paid flag after that.
 * The ledger is the memory between charges: its "given" holds the total taken so far, so a later
 * charge moves just the difference.
 */
#include "server/reactions/session_charge.h"

#include "app/model/activity_reward.h"
#include "app/model/session.h"
#include "app/model/transaction.h"
#include "platform/firestore/firestore.h"
#include "server/reactions/family_paths.h"
#include "server/reactions/reaction_log.h"
#include "server/reactions/guarded_transaction.h"

using namespace Qt::StringLiterals;

namespace server {

namespace {

using platform::Expected;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using platform::firestore::DocumentReference;
using platform::firestore::Firestore;

// Needs an explicit boolean false in "paid"; a missing or non-boolean value is not charged. An
// unfinished session passes if its "updatedAt" is strictly before abandonedBefore, so without that
// bound or without a timestamp it has to wait.
bool isChargeable(const ValueMap& data, const std::optional<platform::Timestamp>& abandonedBefore) {
    const Value* paid = data.find(u"paid");
    if (!paid || !paid->isBool() || *paid->asBool()) return false;
    if (data.value(u"finished") == Value(true)) return true;
    const auto updatedAt = data.value(u"updatedAt").asTimestamp();
    return abandonedBefore && updatedAt && *updatedAt < *abandonedBefore;
}

// Zero when there is no ledger or its "given" is not a map, which makes the next charge take the
// full cost.
double chargedBefore(const platform::firestore::DocumentSnapshot& ledger) {
    if (!ledger.exists()) return 0;
    const Value* given = ledger.data().find(u"given");
    return given && given->asMap() ? ActivityReward::fromJson(*given->asMap()).tokens : 0;
}

// The settled movement recording the whole of what `session` has cost.
ValueMap ledgerEntry(const QString& account, const Session& session, const Value& createdAt) {
    ::Transaction entry;
    entry.accountId = account;
    entry.action = u"session-for-tokens"_s;
    entry.avatarMap = {{session.avatarId, u""_s}};
    entry.avatarId = session.avatarId;
    // The total, not this charge's difference, because chargedBefore reads it back next time.
    entry.given = ActivityReward(0, 0, 0, session.timeInTokens);
    entry.linkedSessionId = session.id;
    ValueMap data = entry.forRequest();
    data.insert(u"createdAt"_s, createdAt);
    // A set "doneAt" keeps settlement from treating this movement as pending and taking the tokens
    // a second time.
    data.insert(u"doneAt"_s, Value::serverTimestamp());
    data.insert(u"success"_s, true);
    data.insert(u"result"_s, u"done"_s);
    data.insert(u"resultPoints"_s, ActivityReward(0, 0, 0, -session.timeInTokens).forRequest());
    data.insert(u"concreteTypes"_s, ValueList{Value(u"TOKENS"_s)});
    return data;
}

QCoro::Task<Expected<bool>> chargeIn(GuardedTransaction& t, const Firestore& store,
                                     const FamilyDocument& place,
                                     const std::optional<platform::Timestamp>& abandonedBefore) {
    const DocumentReference sessionRef = store.doc(place.path);
    auto readSession = t.get(sessionRef);
    auto stored = co_await std::move(readSession);
    if (!stored) co_return stored.error();
    if (!stored->exists() || !isChargeable(stored->data(), abandonedBefore)) co_return false;
    ReactionLog log;
    const Session session = Session::fromDocumentSnapshot(place.id, stored->data(), log);
    // An unreadable session is shown by the App as costing nothing; it stays as it is.
    if (session.isPlaceholder()) co_return false;

    const QString avatarId = session.avatarId;
    // Without a usable avatar id there is no balance to address; marking the session paid stops it
    // from being chargeable again.
    if (!isDocumentId(avatarId)) {
        t.update(sessionRef, ValueMap{{u"paid"_s, true}});
        co_return true;
    }
    const DocumentReference avatarRef = store.doc(avatarPath(place.account, avatarId));
    const DocumentReference ledgerRef = store.doc(familyCollection(place.account, u"transactions") + u'/' +
                                                  sessionChargeId(session.id));
    auto readAvatar = t.get(avatarRef);
    auto avatar = co_await std::move(readAvatar);
    if (!avatar) co_return avatar.error();
    auto readLedger = t.get(ledgerRef);
    auto ledger = co_await std::move(readLedger);
    if (!ledger) co_return ledger.error();

    // No avatar to charge (it was removed): nothing is owed any more.
    if (avatar->exists()) {
        // A first cost of 30 with no ledger owes 30. If an edit lowers the cost to 20, this gives
        // 20 - 30 = -10, and subtracting that puts 10 tokens back.
        const double owed = session.timeInTokens - chargedBefore(*ledger);
        if (owed != 0) {
            const Value* points = avatar->data().find(u"pointsObj");
            const ActivityReward balance =
                ActivityReward::fromJson(points && points->asMap() ? *points->asMap() : ValueMap{});
            t.update(avatarRef, ValueMap{{u"pointsObj"_s, balance.copyWith({.tokens = balance.tokens - owed}).forRequest()}});
        }
        // A recalculated session keeps the creation time of its first charge.
        const Value* createdAt = ledger->exists() ? ledger->data().find(u"createdAt") : nullptr;
        t.set(ledgerRef, ledgerEntry(place.account, session, createdAt ? *createdAt : Value::serverTimestamp()));
    }
    t.update(sessionRef, ValueMap{{u"paid"_s, true}});
    co_return true;
}

}  // namespace

// Depends on the session id alone, so repeated charges meet the same ledger. With another prefix,
// chargedBefore would find nothing for sessions already charged.
QString sessionChargeId(const QString& sessionId) { return u"session-"_s + sessionId; }

QCoro::Task<Expected<bool>> chargeSession(Firestore& store, QString path,
                                          std::optional<platform::Timestamp> abandonedBefore) {
    const auto place = familyDocument(path, u"sessions");
    if (!place) co_return platform::Error{u"invalid-argument"_s, u"Not a session of a family account"_s};
    // chargeIn takes the place and the bound by reference, so the closure owning these copies has
    // to outlive the task it returns.
    auto task = runGuardedTransaction<bool>(store, [&store, place = *place, abandonedBefore](GuardedTransaction& t) {
        return chargeIn(t, store, place, abandonedBefore);
    });
    co_return co_await std::move(task);
}

}  // namespace server
