#include "server/reactions/balance_effect.h"

using namespace Qt::StringLiterals;

namespace server {

namespace {

struct Movement {
    double tokens = 0;
    double gems = 0;
    double money = 0;
};

BalanceEffect movementEffect(const Movement& movement) {
    BalanceEffect effect;
    effect.change = ActivityReward(0, movement.gems, movement.money, movement.tokens);
    if (movement.tokens != 0) effect.concreteTypes.append(u"TOKENS"_s);
    if (movement.gems != 0) effect.concreteTypes.append(u"GEMS"_s);
    if (movement.money != 0) effect.concreteTypes.append(u"MONEY"_s);
    return effect;
}

}  // namespace

std::optional<BalanceEffect> balanceEffect(QStringView action, const ActivityReward& given, const ExchangeRates& rates) {
    const auto is = [&](QStringView stored) { return action.compare(stored, Qt::CaseInsensitive) == 0; };
    const double tokens = given.tokens, gems = given.gems, money = given.poketMoney;
    // An exchange at a rate that is not positive has no defined result.
    if (is(u"tokens-to-gems"))
        return rates.tokensIntoOneGem > 0 ? std::optional(movementEffect({-tokens, tokens / rates.tokensIntoOneGem, 0}))
                                          : std::nullopt;
    if (is(u"gems-to-tokens"))
        return rates.tokensIntoOneGem > 0 ? std::optional(movementEffect({gems * rates.tokensIntoOneGem, -gems, 0}))
                                          : std::nullopt;
    if (is(u"gems-to-money"))
        return rates.gemsIntoOneMoney > 0 ? std::optional(movementEffect({0, -gems, gems / rates.gemsIntoOneMoney}))
                                          : std::nullopt;
    if (is(u"money-remove")) return movementEffect({0, 0, -money});
    if (is(u"money-add")) return movementEffect({0, 0, money});
    if (is(u"tokens-remove")) return movementEffect({-tokens, 0, 0});
    if (is(u"tokens-add")) return movementEffect({tokens, 0, 0});
    if (is(u"gems-remove")) return movementEffect({0, -gems, 0});
    if (is(u"gems-add")) return movementEffect({0, gems, 0});
    if (is(u"steps")) return movementEffect({});
    if (is(u"reward")) return movementEffect({tokens, gems, 0});
    if (is(u"activity-reject")) return movementEffect({-tokens, -gems, 0});
    if (is(u"session-for-tokens")) return movementEffect({-tokens, 0, 0});
    if (is(u"change-balance")) return movementEffect({tokens, gems, money});
    return std::nullopt;
}

}  // namespace server
