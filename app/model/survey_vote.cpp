/*
 * Turns the stored map of a survey vote into a SurveyVote and back. The field table drives
 * reading, where fromDocumentSnapshot wraps read and logs its Error; forRequest names its keys
 * itself, so a new stored field has to be added in both places.
 */
#include "app/model/survey_vote.h"

#include "app/model/record_log.h"
#include "app/model/record_table.h"

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Value;
using platform::ValueMap;

namespace {

constexpr auto kSurveyVoteFields = std::to_array({
    field<SurveyVote, &SurveyVote::surveyId, read::textOrEmpty>(u"surveyId"),
    field<SurveyVote, &SurveyVote::avatarId, read::textOrEmpty>(u"avatarId"),
    field<SurveyVote, &SurveyVote::accountId, read::textOrEmpty>(u"accountId"),
    field<SurveyVote, &SurveyVote::optionIndex, read::lenientInt<0>>(u"optionIndex"),
    field<SurveyVote, &SurveyVote::userEmail, read::optional<QString>>(u"userEmail"),
    field<SurveyVote, &SurveyVote::createdAt, read::optional<platform::Timestamp>>(u"createdAt"),
});

}  // namespace

// The id comes from the caller, not from `data`. optionIndex is not checked against the survey
// here, since the survey's options are not at hand.
platform::Expected<SurveyVote> SurveyVote::read(const QString& id, const ValueMap& data) {
    return guarded([&] {
        SurveyVote vote;
        vote.id = id;
        readFields(vote, data, kSurveyVoteFields);
        return vote;
    });
}

std::optional<SurveyVote> SurveyVote::fromDocumentSnapshot(const QString& id, const ValueMap& data, RecordLog& log) {
    auto vote = read(id, data);
    if (vote) return std::move(*vote);
    log.readFailure(u"SurveyVote"_s, u"SurveyVote "_s + id + u": "_s + vote.error().message);
    return std::nullopt;
}

// A vote without userEmail stores an explicit null under that key, but one without createdAt has
// no such key at all.
ValueMap SurveyVote::forRequest() const {
    ValueMap data;
    data.insert(u"surveyId"_s, Value(surveyId));
    data.insert(u"avatarId"_s, Value(avatarId));
    data.insert(u"accountId"_s, Value(accountId));
    data.insert(u"optionIndex"_s, Value(optionIndex));
    data.insert(u"userEmail"_s, userEmail ? Value(*userEmail) : Value());
    if (createdAt) data.insert(u"createdAt"_s, Value(*createdAt));
    return data;
}
