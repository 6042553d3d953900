#pragma once

#include "platform/value/value.h"

#include <QString>

#include <optional>

// An amount of the family economy in its four kinds: the reward of an activity, the
// amounts of a transaction, the totals of a daily summary and an avatar's balance.
// The stored keys keep the spelling other clients use ("bancBalance", "poketMoney").
class ActivityReward {
public:
    struct Changes {
        std::optional<double> bancBalance;
        std::optional<double> gems;
        std::optional<double> poketMoney;
        std::optional<double> tokens;
    };

    ActivityReward() = default;
    ActivityReward(double bancBalance, double gems, double poketMoney, double tokens)
        : bancBalance(bancBalance), gems(gems), poketMoney(poketMoney), tokens(tokens) {}

    // Reads each amount from the text form of its value, so a stored 12, 12.0 and "12"
    // read alike; a missing, null or malformed amount is 0. Rounded to one decimal
    // (two for money). Never fails on a single amount.
    static ActivityReward fromJson(const platform::ValueMap& map);

    // {"bancBalance", "gems", "poketMoney", "tokens"}; also the JSON form.
    platform::ValueMap forRequest() const;
    platform::ValueMap toJson() const { return forRequest(); }

    ActivityReward copyWith(const Changes& changes) const;

    QString toString() const;

    friend bool operator==(const ActivityReward&, const ActivityReward&) = default;

    double bancBalance = 0;
    double gems = 0;
    double poketMoney = 0;
    double tokens = 0;
};

size_t qHash(const ActivityReward& reward, size_t seed = 0) noexcept;

// The extra tokens and gems granted on top of an activity's reward.
class ActivityBonuses {
public:
    ActivityBonuses() = default;
    ActivityBonuses(double additionalGems, double additionalTokens)
        : additionalGems(additionalGems), additionalTokens(additionalTokens) {}

    // Like ActivityReward::fromJson, without rounding.
    static ActivityBonuses fromJson(const platform::ValueMap& map);
    platform::ValueMap forRequest() const;

    QString toString() const;

    friend bool operator==(const ActivityBonuses&, const ActivityBonuses&) = default;

    double additionalGems = 0;
    double additionalTokens = 0;
};

size_t qHash(const ActivityBonuses& bonuses, size_t seed = 0) noexcept;
