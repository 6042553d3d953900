#pragma once

#include "app/model/survey.h"
#include "app/model/survey_vote.h"
#include "platform/core/subscription.h"
#include "platform/firestore/references.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class FirestoreProvider;
class LogService;

// The published surveys ("surveys") and the families' votes on them ("survey_votes"),
// both top-level collections. A family may read only the votes that carry its account
// id, so every read of votes names the account.
class SurveyService {
public:
    using SurveysCallback = std::function<void(const std::vector<Survey>&)>;
    using VotesCallback = std::function<void(const std::vector<SurveyVote>&)>;

    SurveyService(FirestoreProvider& firestore, LogService& log);

    platform::firestore::CollectionReference surveys() const;
    platform::firestore::CollectionReference surveyVotes() const;

    // Every survey, live. A failed read is logged and delivers nothing.
    [[nodiscard]] platform::Subscription getAllSurveys(SurveysCallback onSurveys);
    // The votes of one member of the family `accountId`, live. Without an account, or
    // with an id that does not name one document, nothing is read (logged).
    [[nodiscard]] platform::Subscription getAvatarVotes(const QString& avatarId,
                                                        const std::optional<QString>& accountId, VotesCallback onVotes);

private:
    FirestoreProvider& firestore_;
    LogService& log_;
};
