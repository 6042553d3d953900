#include "app/services/survey_service.h"

#include "app/services/firestore_provider.h"
#include "app/services/log_service.h"
#include "app/services/service_reads.h"
#include "platform/firestore/firestore.h"

using namespace Qt::StringLiterals;
using platform::Value;
using service_reads::origin;

namespace {
const QString kSurveyServiceClass = u"SurveyService"_s;
}  // namespace

SurveyService::SurveyService(FirestoreProvider& firestore, LogService& log) : firestore_(firestore), log_(log) {}

platform::firestore::CollectionReference SurveyService::surveys() const {
    return firestore_.instance().collection(u"surveys"_s);
}

platform::firestore::CollectionReference SurveyService::surveyVotes() const {
    return firestore_.instance().collection(u"survey_votes"_s);
}

platform::Subscription SurveyService::getAllSurveys(SurveysCallback onSurveys) {
    return service_reads::listenList<Survey>(surveys(), kSurveyServiceClass + u".getAllSurveys"_s, Survey::read, log_,
                                             origin(kSurveyServiceClass, u"getAllSurveys"_s), std::move(onSurveys));
}

platform::Subscription SurveyService::getAvatarVotes(const QString& avatarId, const std::optional<QString>& accountId,
                                                     VotesCallback onVotes) {
    if (!service_reads::isDocumentId(avatarId) || !accountId || !service_reads::isDocumentId(*accountId)) {
        log_.error(kSurveyServiceClass + u".getAvatarVotes: no usable avatar or account id"_s,
                   origin(kSurveyServiceClass, u"getAvatarVotes"_s));
        return {};
    }
    // The avatar first: its few votes are what the store reads, whatever the family's size.
    const auto query =
        surveyVotes().where(u"avatarId"_s, u"==", Value(avatarId)).where(u"accountId"_s, u"==", Value(*accountId));
    return service_reads::listenList<SurveyVote>(query, kSurveyServiceClass + u".getAvatarVotes"_s, SurveyVote::read,
                                                 log_, origin(kSurveyServiceClass, u"getAvatarVotes"_s),
                                                 std::move(onVotes));
}
