#pragma once

#include "app/model/survey.h"
#include "app/model/survey_vote.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"
#include "platform/firestore/references.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class FirestoreProvider;
class LogService;

// The published surveys ("surveys") and the families' votes on them ("survey_votes"),
// both top-level collections. A family may read only the votes that carry its account
// id, so every family read of votes names the account; staff read and curate them all.
class SurveyService {
public:
    using SurveysCallback = std::function<void(const std::vector<Survey>&)>;
    using VotesCallback = std::function<void(const std::vector<SurveyVote>&)>;

    SurveyService(FirestoreProvider& firestore, LogService& log);

    platform::firestore::CollectionReference surveys() const;
    platform::firestore::CollectionReference surveyVotes() const;

    // Every survey, live, newest first (one without a creation time counts as the oldest).
    // A failed read is logged and delivers nothing.
    [[nodiscard]] platform::Subscription getAllSurveys(SurveysCallback onSurveys);
    // The votes of one member of the family `accountId`, live. Without an account, or
    // with an id that does not name one document, nothing is read (logged).
    [[nodiscard]] platform::Subscription getAvatarVotes(const QString& avatarId,
                                                        const std::optional<QString>& accountId, VotesCallback onVotes);
    // Every vote on one survey, live: the staff's results.
    [[nodiscard]] platform::Subscription getVotesForSurveyStream(const QString& surveyId, VotesCallback onVotes);

    // Adds the survey under a new id, created now when it has no creation time.
    void add(const Survey& survey);
    // Writes `fields` into the survey `id`; nothing for an id that names no document.
    void update(const QString& id, const platform::ValueMap& fields);
    void setEnabled(const QString& id, bool enabled);
    // Deletes the survey and every vote on it; nothing for an empty id.
    void remove(const QString& id);

    // Records the member's answer once: the vote is created only while none exists, in one
    // store operation, so a second device's vote leaves the first. True when this call
    // stored it; false when a vote was there already or an id is missing; an error when
    // the store refused or failed.
    [[nodiscard]] QCoro::Task<platform::Expected<bool>> vote(QString surveyId, std::optional<QString> avatarId,
                                                             std::optional<QString> accountId, qint64 optionIndex,
                                                             std::optional<QString> userEmail);

    // Newest creation time first; a survey without one counts as time 0. Stable.
    static void sortNewestFirst(std::vector<Survey>& surveys);

private:
    QCoro::Task<platform::Expected<void>> removeWithVotes(QString id);

    FirestoreProvider& firestore_;
    LogService& log_;
};
