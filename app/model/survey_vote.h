#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>

#include <optional>

class RecordLog;

// One family member's answer to one survey ("survey_votes"); its document carries the
// member's family ("accountId"), which decides who may read it. Its id is the survey's
// and the member's, so a member answers a survey once.
class SurveyVote {
public:
    QString id;
    QString surveyId;
    QString avatarId;
    QString accountId;
    qint64 optionIndex = 0;  // from 0; an index beyond the survey's options counts for none
    std::optional<QString> userEmail;
    std::optional<platform::Timestamp> createdAt;

    // The Error for a value of another kind, for a reader that reports it itself.
    static platform::Expected<SurveyVote> read(const QString& id, const platform::ValueMap& data);
    // None for a malformed document, which is logged.
    static std::optional<SurveyVote> fromDocumentSnapshot(const QString& id, const platform::ValueMap& data,
                                                          RecordLog& log);
    // The stored fields; a missing creation time is left to the writer.
    platform::ValueMap forRequest() const;

    // The document id of `avatarId`'s vote on `surveyId`.
    static QString documentId(const QString& surveyId, const QString& avatarId) { return surveyId + u'_' + avatarId; }

    friend bool operator==(const SurveyVote&, const SurveyVote&) = default;
};
