/*
 * Supplies the surveys page and the learning-cards page with live sources, service calls and ways
 * to open their dialogs. The surveys page reads through listener streams and writes through
 * lambdas that add the signed-in account or e-mail where the service needs it. The learning-cards
 * page shares one progress object with the steps sheet it opens. Services and the state holders
 * are captured by reference and must outlive the pages.
 */
#include "app/root/surveys_cards_routes.h"

#include "app/dialogs/survey/survey_dialog.h"
#include "app/main/globals_provider.h"
#include "app/root/learning_cards_routes.h"
#include "app/root/screen_routes.h"
#include "app/services/global_data_holder.h"
#include "app/services/learning_cards_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/survey_service.h"
#include "app/ui/mobile_main/dashboard_screen/steps_widget.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"

using namespace Qt::StringLiterals;

namespace {

// The e-mail of the signed-in person, who votes for the member or adds a survey.
std::optional<QString> surveysCardsUserEmail(SelectedDependenciesService& hub) {
    // A missing user and a user without an e-mail both give nullopt, so callers can't tell the two
    // apart.
    const std::optional<User> user = hub.selectedUser.currentValue();
    return user ? user->email : std::nullopt;
}

}  // namespace

SurveysScreenMobileWeb::Dependencies SurveysCardsRoutes::surveysPage(GlobalsProvider& container) {
    SurveyService& surveys = container.surveyService();
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    GlobalDataHolder& holder = container.globalDataHolder();
    return {
        .surveys =
            [&surveys](SurveysScreenMobileWeb::SurveysListener listener) {
                return surveys.getAllSurveys(std::move(listener));
            },
        .avatarVotes =
            [&surveys, &holder](const QString& avatarId, SurveyResults::VotesListener listener) {
                // The account id is read when the page subscribes, not when the dependencies are
                // built, and it may still be unset then.
                return surveys.getAvatarVotes(avatarId, holder.accountId.currentValue(), std::move(listener));
            },
        .surveyVotes =
            [&surveys](const QString& surveyId, SurveyResults::VotesListener listener) {
                return surveys.getVotesForSurveyStream(surveyId, std::move(listener));
            },
        .selectedAvatar = liveSourceOf(hub.selectedAvatar),
        // Set from the staff claim of the signed-in identity; the back end keeps surveys
        // and other families' votes to staff whatever the screen shows.
        .isStaff = liveSourceOf(holder.isSuperAdmin),
        .surveyText = {},
        .vote =
            [&surveys, &hub, &holder](QString surveyId, QString avatarId, qint64 optionIndex) {
                // Account and e-mail are read at the moment of the vote, so the vote carries the
                // person signed in then, even if that changed since the page was made.
                return surveys.vote(std::move(surveyId), std::move(avatarId), holder.accountId.currentValue(),
                                    optionIndex, surveysCardsUserEmail(hub));
            },
        .add =
            [&surveys, &hub](const Survey& survey) {
                // The survey comes in as const, so a copy takes the author. createdBy is
                // overwritten whatever the screen had put there, and becomes unset when no e-mail
                // is known.
                Survey added = survey;
                added.createdBy = surveysCardsUserEmail(hub);
                surveys.add(added);
            },
        .update = [&surveys](const QString& id, const platform::ValueMap& fields) { surveys.update(id, fields); },
        .setEnabled = [&surveys](const QString& id, bool enabled) { surveys.setEnabled(id, enabled); },
        .remove = [&surveys](const QString& id) { surveys.remove(id); },
        .openDialog =
            [](QWidget* from, std::optional<Survey> survey, SurveysScreenMobileWeb::DeleteAction deleteAction) {
                // The delete action comes from the screen and is only passed through, so the
                // dialog needs no access to the survey service.
                return SurveyDialog::open(from, std::move(survey),
                                          {.textOf = {}, .deleteAction = std::move(deleteAction)});
            },
        .showToast = [&container](
                         const QString& text,
                         ToastType type) { TopToast::show(container.toastOverlay(), {.text = text, .type = type}); },
        .table = ScreenRoutes::dataTable(container),
    };
}

LearningCardsScreenMobileWeb::Dependencies SurveysCardsRoutes::learningCardsPage(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    LearningCardsService& cards = container.learningCardsService();
    // A local value, copied into the dependencies and again into the openSteps lambda, which runs
    // long after this function has returned.
    const LearningCardProgress progress = HomeCardsRoutes::learningCardProgress(container);
    return {
        .account = liveSourceOf(hub.currentAccount),
        .generalList = [] { return LearningCardsService::generalList(); },
        .completedCards = [&cards](const Account& account) { return cards.getCompletedLearningCards(account); },
        .progress = progress,
        .stepText = {},
        .openSteps =
            [progress](QWidget* from, const Account& account, const LearningCard& card, LearningCardStatus status,
                       int step) {
                // The steps widget gets no parent here and is handed straight to the sheet. The
                // sheet's result is dropped, so the page isn't told how it was closed.
                auto sheet =
                    PopupStack::showInModalBottomSheet(from, new StepsWidget(progress, account, card, status, step));
                (void)sheet;
            },
    };
}

// The page request's argument is ignored; the parameter stays because the page table calls its
// factories with this signature.
QWidget* SurveysCardsRoutes::makeSurveysPage(GlobalsProvider& container, const platform::Value&, QWidget* parent) {
    return new SurveysScreenMobileWeb(surveysPage(container), parent);
}

QWidget* SurveysCardsRoutes::makeLearningCardsPage(GlobalsProvider& container, const platform::Value&,
                                                   QWidget* parent) {
    return new LearningCardsScreenMobileWeb(learningCardsPage(container), parent);
}
