#include "server/reactions/balance_effect.h"

#include "app/model/concrete_type.h"
#include "app/model/transaction_effect.h"

namespace server {

std::optional<BalanceEffect> balanceEffect(const ::Transaction& movement, const ::Account* account) {
    auto change = TransactionEffect::of(movement, account);
    if (!change) return std::nullopt;
    BalanceEffect effect;
    effect.change = *change;
    if (change->tokens != 0) effect.concreteTypes.append(ConcreteTypes::name(ConcreteType::TOKENS));
    if (change->gems != 0) effect.concreteTypes.append(ConcreteTypes::name(ConcreteType::GEMS));
    if (change->poketMoney != 0) effect.concreteTypes.append(ConcreteTypes::name(ConcreteType::MONEY));
    return effect;
}

}  // namespace server
