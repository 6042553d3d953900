/*
 * Applies pending movements to avatar balances and records the outcome on each, in one store
 * transaction. settleTransactions checks and deduplicates the paths, then settleIn sorts the
 * movements into pending ones and refusals, loads the balances they need and works through them in
 * the order given. Running balances are kept in memory, so each movement is judged on what the
 * earlier ones left. Writes are held back until the last read is done, because a store transaction
 * takes its reads first.
 */
#include "server/reactions/transaction_settlement.h"

#include "app/model/account.h"
#include "app/model/fixed_amount.h"
#include "app/model/transaction.h"
#include "platform/firestore/firestore.h"
#include "server/reactions/balance_effect.h"
#include "server/reactions/family_paths.h"
#include "server/reactions/guarded_transaction.h"
#include "server/reactions/reaction_log.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace server {

namespace {

using platform::Expected;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using platform::firestore::DocumentReference;
using platform::firestore::Firestore;

// A missing "doneAt" and a null one both mean pending. Refusals set the field too, so a refused
// movement is not tried again.
bool isPending(const ValueMap& data) {
    const Value* doneAt = data.find(u"doneAt");
    if (doneAt && !doneAt->isNull()) return false;
    // A standing order is never settled itself; its runs are movements of their own.
    const Value* calendars = data.find(u"recurringCalendars");
    // A "recurringCalendars" that is absent, empty or not a list leaves an ordinary single
    // movement.
    const auto* list = calendars ? calendars->asList() : nullptr;
    return !list || list->empty();
}

// Carries no "resultPoints", as no balance changed; the time in "doneAt" is what ends the pending
// state.
ValueMap refused(const QString& reason) {
    return {{u"doneAt"_s, Value::serverTimestamp()},
            {u"success"_s, false},
            {u"result"_s, reason},
            {u"concreteTypes"_s, ValueList{}}};
}

// The family whose rates the exchanges use; none (the default rates) when it is missing.
std::optional<Account> accountOf(const platform::firestore::DocumentSnapshot& account) {
    if (!account.exists()) return std::nullopt;
    return Account::fromDocumentSnapshot(account.id(), account.data());
}

// A goal's redemption whose gems `movement` was to take ("unlocked_goals/{id}" of the
// same id, naming the movement and its child), still waiting to be handed over.
bool isOpenRedemptionOf(const platform::firestore::DocumentSnapshot& redemption, const ::Transaction& movement) {
    if (!redemption.exists()) return false;
    const ValueMap& data = redemption.data();
    // Reads an absent or non-text field as an empty string, so a redemption without a status
    // matches neither open status below.
    const auto text = [&data](QStringView key) {
        const Value* value = data.find(key);
        return value && value->asText() ? *value->asText() : QString();
    };
    const QString status = text(u"status");
    return text(u"transactionId") == movement.id && text(u"avatarId") == movement.avatarId.value_or(QString()) &&
           (status == u"waiting_approval" || status == u"approved_not_received");
}

// Settles the movements within one store transaction: every read first (movements,
// the account, each avatar once, the redemptions of refused gems), then the writes.
QCoro::Task<Expected<int>> settleIn(GuardedTransaction& t, const Firestore& store, const QString& account,
                                    const std::vector<FamilyDocument>& places) {
    ReactionLog log;
    std::vector<std::pair<DocumentReference, ::Transaction>> pending;
    // Collected here and written at the end, since more reads follow.
    std::vector<std::pair<DocumentReference, QString>> refusals;
    for (const FamilyDocument& place : places) {
        const DocumentReference ref = store.doc(place.path);
        auto read = t.get(ref);
        auto movement = co_await std::move(read);
        if (!movement) co_return movement.error();
        // Skipped movements enter neither list and so are not counted in the result.
        if (!movement->exists() || !isPending(movement->data())) continue;
        auto record = ::Transaction::fromDocumentSnapshot(place.id, movement->data(), log);
        if (!record) {
            qCWarning(lcReactions).noquote()
                << u"Movement %1 cannot be read: %2"_s.arg(place.path, record.error().message);
            refusals.emplace_back(ref, u"The movement could not be read"_s);
        } else if (!record->avatarId || !isDocumentId(*record->avatarId)) {
            refusals.emplace_back(ref, u"The movement names no avatar"_s);
        } else {
            pending.emplace_back(ref, std::move(*record));
        }
    }
    // With nothing to change, the account and the avatars are not read at all.
    if (pending.empty() && refusals.empty()) co_return 0;

    auto readAccount = t.get(store.doc(accountPath(account)));
    auto accountDocument = co_await std::move(readAccount);
    if (!accountDocument) co_return accountDocument.error();
    const std::optional<Account> family = accountOf(*accountDocument);

    // Each avatar's balance as the movements before it leave it, and how far it may go
    // below zero; absent for a removed avatar.
    QHash<QString, std::optional<ActivityReward>> balances;
    // Filled just for avatars that exist; the loop that applies movements refuses the others
    // before it looks up a floor.
    QHash<QString, BalanceFloor> floors;
    for (const auto& [ref, movement] : pending) {
        if (balances.contains(*movement.avatarId)) continue;
        auto read = t.get(store.doc(avatarPath(account, *movement.avatarId)));
        auto avatar = co_await std::move(read);
        if (!avatar) co_return avatar.error();
        // Stays empty for a missing avatar but is still stored under its id, so a second movement
        // of that avatar does not read it again.
        std::optional<ActivityReward> balance;
        if (avatar->exists()) {
            const Value* stored = avatar->data().find(u"pointsObj");
            balance = ActivityReward::fromJson(stored && stored->asMap() ? *stored->asMap() : ValueMap{});
            floors.insert(*movement.avatarId, BalanceFloor::ofAvatar(avatar->data()));
        }
        balances.insert(*movement.avatarId, balance);
    }

    struct Applied {
        DocumentReference ref;
        BalanceEffect effect;
    };
    std::vector<Applied> applied;
    std::vector<const ::Transaction*> shortOfBalance;  // refused for want of the balance
    QStringList touched;
    for (const auto& [ref, movement] : pending) {
        // A reference into the map, so the assignment further down is what the avatar's next
        // movement sees. The read loop above has already made an entry for each id used here.
        std::optional<ActivityReward>& balance = balances[*movement.avatarId];
        if (!balance) {
            refusals.emplace_back(ref, u"The avatar no longer exists"_s);
            continue;
        }
        const auto effect = balanceEffect(movement, family ? &*family : nullptr);
        if (!effect) {
            refusals.emplace_back(ref, u"The movement has no defined effect (unknown kind or exchange rate)"_s);
            continue;
        }
        // Judged on the balance as the movements settled before it leave it, so two
        // charges that each fit but not together are not both paid.
        if (heldToFloor(movement.action)) {
            // With 10 gems and a floor of zero, charges of 6, 6 and 3 go like this: the first
            // leaves 4, the second would leave -2 and is refused, and the third leaves 1. A
            // refusal does not touch the running balance, so a later, smaller charge can still
            // fit.
            if (auto reason = belowFloor(*balance, effect->change, floors.value(*movement.avatarId))) {
                refusals.emplace_back(ref, *reason);
                // Points into pending, which must not grow or be reordered from here on.
                shortOfBalance.push_back(&movement);
                continue;
            }
        }
        // In whole units, so a long run of small movements leaves an exact balance.
        balance =
            balance->copyWith({.gems = FixedAmount::addTokens(balance->gems, effect->change.gems),
                               .poketMoney = FixedAmount::addMoney(balance->poketMoney, effect->change.poketMoney),
                               .tokens = FixedAmount::addTokens(balance->tokens, effect->change.tokens)});
        // An avatar whose movements were all refused stays off this list, so its balance is not
        // written.
        if (!touched.contains(*movement.avatarId)) touched.append(*movement.avatarId);
        applied.push_back({ref, *effect});
    }

    // A redemption whose gems were not there is not handed over: it is refused with its
    // movement (nothing was taken, so nothing is refunded).
    std::vector<DocumentReference> unpaidRedemptions;
    for (const ::Transaction* movement : shortOfBalance) {
        // Other kinds refused for lack of balance have no redemption looked up.
        if (movement->action.compare(u"gems-remove", Qt::CaseInsensitive) != 0) continue;
        const DocumentReference ref = store.doc(familyCollection(account, u"unlocked_goals") + u'/' + movement->id);
        auto read = t.get(ref);
        auto redemption = co_await std::move(read);
        if (!redemption) co_return redemption.error();
        // A redemption that is missing, already closed or tied to another movement or avatar is
        // left alone.
        if (isOpenRedemptionOf(*redemption, *movement)) unpaidRedemptions.push_back(ref);
    }

    // The writes start here; a read added below this point would break the order the transaction
    // needs.
    for (const Applied& done : applied) {
        ValueList kinds;
        for (const QString& kind : done.effect.concreteTypes) kinds.push_back(kind);
        // "resultPoints" records the change this movement made, not the balance it left.
        t.update(done.ref, ValueMap{{u"doneAt"_s, Value::serverTimestamp()},
                                    {u"success"_s, true},
                                    {u"result"_s, u"done"_s},
                                    {u"resultPoints"_s, done.effect.change.forRequest()},
                                    {u"concreteTypes"_s, std::move(kinds)}});
    }
    for (const auto& [ref, reason] : refusals) t.update(ref, refused(reason));
    for (const DocumentReference& ref : unpaidRedemptions)
        t.update(ref, ValueMap{{u"status"_s, u"rejected"_s},
                               {u"approvedAt"_s, Value()},
                               {u"receivedAt"_s, Value()},
                               {u"rejectedAt"_s, Value::serverTimestamp()},
                               {u"updatedAt"_s, Value::serverTimestamp()}});
    // One write per avatar with its final balance, however many movements it had. Avatars on this
    // list have a balance, so the dereference holds.
    for (const QString& avatar : touched)
        t.update(store.doc(avatarPath(account, avatar)), ValueMap{{u"pointsObj"_s, balances[avatar]->forRequest()}});
    // Refusals count as changed; avatars and redemptions do not. Of five movements with one
    // already done, one refused and three applied, the result is 4.
    co_return int(refusals.size()) + int(applied.size());
}

}  // namespace

// The limit applies to the list as passed, before duplicates are dropped. A single path that is
// malformed or belongs to another account fails the whole call before anything is read.
QCoro::Task<Expected<int>> settleTransactions(Firestore& store, QStringList paths) {
    if (paths.size() > kMaxMovementsPerSettlement)
        co_return platform::Error{u"invalid-argument"_s, u"Too many movements for one settlement"_s};
    std::vector<FamilyDocument> places;
    for (const QString& path : paths) {
        auto place = familyDocument(path, u"transactions");
        if (!place || (!places.empty() && place->account != places.front().account))
            co_return platform::Error{u"invalid-argument"_s, u"Not movements of one family account"_s};
        // Both copies of a repeated path would be read as pending before either is written, and
        // the movement would be applied twice. The first occurrence keeps its place in the order.
        if (std::none_of(places.begin(), places.end(), [&](const FamilyDocument& p) { return p.path == path; }))
            places.push_back(std::move(*place));
    }
    // Also guards the front() below, which needs at least one place.
    if (places.empty()) co_return 0;
    const QString account = places.front().account;
    // settleIn takes the account and the places by reference, so the closure owns them and has to
    // outlive the task it returns.
    auto task = runGuardedTransaction<int>(store, [&store, account, places = std::move(places)](GuardedTransaction& t) {
        return settleIn(t, store, account, places);
    });
    co_return co_await std::move(task);
}

// True for a refused movement as well, since refusing writes its outcome; "success" on the
// document tells the two apart. An already settled or missing one gives false.
QCoro::Task<Expected<bool>> settleTransaction(Firestore& store, QString path) {
    auto task = settleTransactions(store, {path});
    auto settled = co_await std::move(task);
    if (!settled) co_return settled.error();
    co_return *settled > 0;
}

}  // namespace server
