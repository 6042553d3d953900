/*
 * Works out what a movement changes in an avatar's balance and whether that change may be applied.
 * One function turns the movement into signed amounts and the kinds they touch, another reads the
 * avatar's borrowing limits as floors, and a third compares balance, change and floor and gives
 * the reason for a refusal. A last one tells by the movement's kind whether the floor applies at
 * all. Nothing here reads or writes the store.
 */
#include "server/reactions/balance_effect.h"

#include "app/model/concrete_type.h"
#include "app/model/fixed_amount.h"
#include "app/model/transaction_effect.h"

using namespace Qt::StringLiterals;

namespace server {

std::optional<BalanceEffect> balanceEffect(const ::Transaction& movement, const ::Account* account) {
    auto change = TransactionEffect::of(movement, account);
    if (!change) return std::nullopt;
    BalanceEffect effect;
    effect.change = *change;
    // A kind is listed only for an amount other than zero, so tokens -5 with gems 0 gives just
    // "TOKENS".
    if (change->tokens != 0) effect.concreteTypes.append(ConcreteTypes::name(ConcreteType::TOKENS));
    if (change->gems != 0) effect.concreteTypes.append(ConcreteTypes::name(ConcreteType::GEMS));
    if (change->poketMoney != 0) effect.concreteTypes.append(ConcreteTypes::name(ConcreteType::MONEY));
    return effect;
}

namespace {

// A borrowing limit as the floor below zero it allows.
double borrowingFloorOf(const platform::ValueMap& avatar, QStringView key) {
    // A stored limit of 20 becomes the floor -20; a missing, non-numeric, zero or negative one
    // becomes 0.
    const platform::Value* limit = avatar.find(key);
    const double lent = limit ? limit->asNumber().value_or(0) : 0;
    return lent > 0 ? -lent : 0;
}

// Whether `change` takes `balance` below `floor`, on whole units of `scale`.
bool lowersBelow(double balance, double change, double floor, qint64 scale) {
    using FixedAmount::toUnits;
    // Landing exactly on the floor is allowed: with balance 3 and floor -2, a change of -5 passes
    // and -6 is refused. The first test lets a raise through even when the balance stays below the
    // floor.
    return toUnits(change, scale) < 0 && toUnits(balance, scale) + toUnits(change, scale) < toUnits(floor, scale);
}

}  // namespace

BalanceFloor BalanceFloor::ofAvatar(const platform::ValueMap& avatar) {
    return {borrowingFloorOf(avatar, u"debitTokens"), 0, borrowingFloorOf(avatar, u"debitMoney")};
}

std::optional<QString> belowFloor(const ActivityReward& balance, const ActivityReward& change,
                                  const BalanceFloor& floor) {
    using FixedAmount::kMoneyScale;
    using FixedAmount::kTokenScale;
    // Tokens, gems and money are tried in this order and the first shortfall gives the reason,
    // worded by whether borrowing is allowed.
    if (lowersBelow(balance.tokens, change.tokens, floor.tokens, kTokenScale))
        return floor.tokens < 0 ? u"Not enough tokens: the balance would go below the borrowing limit"_s
                                : u"Not enough tokens: the balance would go below zero"_s;
    if (lowersBelow(balance.gems, change.gems, floor.gems, kTokenScale))
        return u"Not enough gems: the balance would go below zero"_s;
    if (lowersBelow(balance.poketMoney, change.poketMoney, floor.money, kMoneyScale))
        return floor.money < 0 ? u"Not enough money: the balance would go below the borrowing limit"_s
                               : u"Not enough money: the balance would go below zero"_s;
    return std::nullopt;
}

bool heldToFloor(const QString& action) {
    // Kinds are read without regard to letter case, as their effect is.
    return action.compare(u"session-for-tokens", Qt::CaseInsensitive) != 0 &&
           action.compare(u"activity-reject", Qt::CaseInsensitive) != 0;
}

}  // namespace server
