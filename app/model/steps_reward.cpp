#include "app/model/steps_reward.h"

#include "app/model/record_fields.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

StepsReward StepsReward::fromJson(const ValueMap& map) {
    StepsReward steps;
    steps.totalSteps = RecordFields::integerOr(map, u"totalSteps", 0);
    steps.convertedSteps = RecordFields::integerOr(map, u"convertedSteps", 0);
    steps.tokens = RecordFields::integerOr(map, u"tokens", 0);
    steps.updatedAt = RecordFields::optionalTimestamp(map, u"updatedAt");
    return steps;
}

ValueMap StepsReward::forRequest() const {
    return ValueMap{
        {u"totalSteps"_s, totalSteps},
        {u"convertedSteps"_s, convertedSteps},
        {u"tokens"_s, tokens},
        {u"updatedAt"_s, RecordFields::optionalValue(updatedAt)},
    };
}

StepsReward StepsReward::copyWith(const Changes& c) const {
    StepsReward copy = *this;
    RecordFields::keepOr(copy.totalSteps, c.totalSteps);
    RecordFields::keepOr(copy.convertedSteps, c.convertedSteps);
    RecordFields::keepOr(copy.tokens, c.tokens);
    RecordFields::keepOr(copy.updatedAt, c.updatedAt);
    return copy;
}

QString StepsReward::toString() const {
    return u"StepsReward{totalSteps: "_s + QString::number(totalSteps) + u", convertedSteps: "_s +
           QString::number(convertedSteps) + u", tokens: "_s + QString::number(tokens) + u", updatedAt: "_s +
           (updatedAt ? Value(*updatedAt).toString() : u"null"_s) + u"}"_s;
}
