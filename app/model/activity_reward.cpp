/*
 * Converts reward and bonus amounts between stored maps and typed values, and gives them copy,
 * text and hash forms. Both types read their numbers through one lenient helper with a fallback of
 * 0, so a bad amount does not cost the whole record. Rounding happens only while an ActivityReward
 * is read; constructing, copying and writing keep the amounts as they are.
 */
#include "app/model/activity_reward.h"

#include "app/extensions/duration_extensions.h"
#include "app/model/record_fields.h"

#include <QHashFunctions>

using namespace Qt::StringLiterals;
using platform::ValueMap;

namespace {

double amount(const ValueMap& map, QStringView key) { return RecordFields::lenientDouble(map, key, 0); }

}  // namespace

ActivityReward ActivityReward::fromJson(const ValueMap& map) {
    using DoubleExtensions::toPrecision;
    // A reward built in memory with 1.23 gems is written as 1.23 but reads back as 1.2, so the two
    // no longer compare equal.
    return ActivityReward(toPrecision(amount(map, u"bancBalance"), 1), toPrecision(amount(map, u"gems"), 1),
                          toPrecision(amount(map, u"poketMoney"), 2), toPrecision(amount(map, u"tokens"), 1));
}

ValueMap ActivityReward::forRequest() const {
    return ValueMap{{u"bancBalance"_s, bancBalance}, {u"gems"_s, gems}, {u"poketMoney"_s, poketMoney}, {u"tokens"_s, tokens}};
}

ActivityReward ActivityReward::copyWith(const Changes& changes) const {
    // An unset change keeps the current amount, while a given 0 is applied.
    return ActivityReward(changes.bancBalance.value_or(bancBalance), changes.gems.value_or(gems),
                          changes.poketMoney.value_or(poketMoney), changes.tokens.value_or(tokens));
}

QString ActivityReward::toString() const {
    return u"Points{bancBalance: "_s + platform::doubleToString(bancBalance) + u", gems: "_s +
           platform::doubleToString(gems) + u", poketMoney: "_s + platform::doubleToString(poketMoney) +
           u", tokens: "_s + platform::doubleToString(tokens) + u"}"_s;
}

// Must hash no field that operator== ignores, so that equal rewards land in the same bucket.
size_t qHash(const ActivityReward& reward, size_t seed) noexcept {
    return qHashMulti(seed, reward.bancBalance, reward.gems, reward.poketMoney, reward.tokens);
}

ActivityBonuses ActivityBonuses::fromJson(const ValueMap& map) {
    return ActivityBonuses(amount(map, u"additionalGems"), amount(map, u"additionalTokens"));
}

ValueMap ActivityBonuses::forRequest() const {
    return ValueMap{{u"additionalGems"_s, additionalGems}, {u"additionalTokens"_s, additionalTokens}};
}

QString ActivityBonuses::toString() const {
    return u"Bonuses{additionalGems: "_s + platform::doubleToString(additionalGems) + u", additionalTokens: "_s +
           platform::doubleToString(additionalTokens) + u"}"_s;
}

size_t qHash(const ActivityBonuses& bonuses, size_t seed) noexcept {
    return qHashMulti(seed, bonuses.additionalGems, bonuses.additionalTokens);
}
