#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>

#include <optional>

class RecordLog;

// One family member's answer to one survey ("survey_votes"); its document carries the
// member's family ("accountId"), which decides who may read it.
class SurveyVote {
public:
    QString surveyId;

    // The Error for a value of another kind, for a reader that reports it itself.
    static platform::Expected<SurveyVote> read(const QString& id, const platform::ValueMap& data);
    // None for a malformed document, which is logged.
    static std::optional<SurveyVote> fromDocumentSnapshot(const QString& id, const platform::ValueMap& data,
                                                          RecordLog& log);

    friend bool operator==(const SurveyVote&, const SurveyVote&) = default;
};
