/*
 * Converts step rewards to and from stored maps and copies them through one field table; toString
 * lists the fields separately, so a new field must be added to both.
 */
#include "app/model/steps_reward.h"

#include "app/model/record_table.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

// The counts fall back to 0, while updatedAt has no default and can stay empty.
constexpr auto kStepsRewardFields = std::to_array({
    RECORD_FIELD(StepsReward, totalSteps, RecordFields::read::integerOr<0>),
    RECORD_FIELD(StepsReward, convertedSteps, RecordFields::read::integerOr<0>),
    RECORD_FIELD(StepsReward, tokens, RecordFields::read::integerOr<0>),
    RECORD_FIELD(StepsReward, updatedAt, RecordFields::read::optional<platform::Timestamp>),
});

}  // namespace

StepsReward StepsReward::fromJson(const ValueMap& map) { return RecordFields::readRecord(map, kStepsRewardFields); }

ValueMap StepsReward::forRequest() const { return RecordFields::writeFields(*this, kStepsRewardFields); }

// Equality ignores updatedAt, so a copy that changes only that time still compares equal to its
// source.
StepsReward StepsReward::copyWith(const Changes& changes) const {
    return RecordFields::copyFields(*this, changes, kStepsRewardFields);
}

QString StepsReward::toString() const {
    return u"StepsReward{totalSteps: "_s + QString::number(totalSteps) + u", convertedSteps: "_s +
           QString::number(convertedSteps) + u", tokens: "_s + QString::number(tokens) + u", updatedAt: "_s +
           (updatedAt ? Value(*updatedAt).toString() : u"null"_s) + u"}"_s;
}
