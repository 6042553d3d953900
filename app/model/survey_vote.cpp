#include "app/model/survey_vote.h"

#include "app/model/record_log.h"
#include "app/model/record_table.h"

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::ValueMap;

namespace {

constexpr auto kSurveyVoteFields = std::to_array({
    field<SurveyVote, &SurveyVote::surveyId, read::textOrEmpty>(u"surveyId"),
});

}  // namespace

platform::Expected<SurveyVote> SurveyVote::read(const QString&, const ValueMap& data) {
    return guarded([&] {
        SurveyVote vote;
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
