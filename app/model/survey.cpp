#include "app/model/survey.h"

#include "app/model/record_log.h"
#include "app/model/record_table.h"

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::ValueMap;

namespace {

constexpr auto kSurveyFields = std::to_array({
    field<Survey, &Survey::enabled, read::boolOr<false>>(u"enabled"),
});

}  // namespace

platform::Expected<Survey> Survey::read(const QString& id, const ValueMap& data) {
    return guarded([&] {
        Survey survey;
        survey.id = id;
        readFields(survey, data, kSurveyFields);
        return survey;
    });
}

std::optional<Survey> Survey::fromDocumentSnapshot(const QString& id, const ValueMap& data, RecordLog& log) {
    auto survey = read(id, data);
    if (survey) return std::move(*survey);
    log.readFailure(u"Survey"_s, u"Survey "_s + id + u": "_s + survey.error().message);
    return std::nullopt;
}
