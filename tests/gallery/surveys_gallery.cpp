/*
 * Shows the surveys page for a voter and for staff, a results view and the survey editor, from
 * data made up in this process. Survey ids become map keys, map keys select question texts, and
 * the number of votes follows from the id, so the samples agree with each other. The live values
 * sit in one shared state object that both pages subscribe to, and the staff flag picks the source
 * that tells a page who is looking.
 */
#include "app/dialogs/survey/survey_dialog.h"
#include "app/ui/surveys/surveys_screen_mobile_web.h"
#include "app/utils/value_stream_controller.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

Survey surveysGallerySurvey(const QString& id, bool enabled, qint64 seconds) {
    Survey survey;
    survey.id = id;
    // The key ends in the id, and surveysGalleryText selects by that ending: chores gives
    // surveys_gallery::chores and the question about chores.
    survey.mapKey = u"surveys_gallery::"_s + id;
    survey.enabled = enabled;
    survey.createdAt = platform::Timestamp{seconds, 0};
    return survey;
}

// The first line of a text is the question and each line starting with a dash is an option.
// Endings are tried in turn; an unknown one, such as reports, falls through to the question on
// weekly reports.
QString surveysGalleryText(const QString& mapKey) {
    // A key the translation table lacks gives the key itself back.
    if (mapKey.endsWith(u"::missing")) return mapKey;
    if (mapKey.endsWith(u"::single")) return u"Should lessons count as screen time?\n- Yes"_s;
    if (mapKey.endsWith(u"::screen"))
        return u"How much screen time feels right on a school day?\n- Under an hour\n- One to two hours\n- More than two hours"_s;
    if (mapKey.endsWith(u"::chores"))
        return u"Which **chores** do your children like most?\n- Tidying up\n- Cooking\n- Gardening"_s;
    return u"Would you like weekly reports by e-mail?\n- Yes\n- No"_s;
}

SurveyVote surveysGalleryVote(const QString& surveyId, int i, qint64 option) {
    SurveyVote vote;
    vote.surveyId = surveyId;
    vote.avatarId = u"a%1"_s.arg(i);
    vote.optionIndex = option;
    return vote;
}

// The live values the gallery's pages follow, kept for the life of the process.
struct SurveysGalleryState {
    ValueStreamController<std::vector<Survey>> surveys{std::vector<Survey>{
        surveysGallerySurvey(u"screen"_s, true, 3000), surveysGallerySurvey(u"chores"_s, true, 2000),
        surveysGallerySurvey(u"reports"_s, false, 1000)}};
    ValueStreamController<std::vector<SurveyVote>> noVotes{std::vector<SurveyVote>{}};
    ValueStreamController<Avatar> avatar{[] {
        Avatar avatar;
        avatar.id = u"kid"_s;
        return avatar;
    }()};
    ValueStreamController<bool> parent{false};
    ValueStreamController<bool> staff{true};
};

// Created on first use and held by a pointer that is not deleted, so pages still subscribed at
// exit do not meet a destroyed source.
SurveysGalleryState& surveysGalleryState() {
    static SurveysGalleryState* state = new SurveysGalleryState;
    return *state;
}

platform::Subscription surveysGalleryVotes(const QString& surveyId, SurveyResults::VotesListener listener) {
    std::vector<SurveyVote> votes;
    const int count = surveyId == u"screen" ? 8 : surveyId == u"chores" ? 23 : 0;
    // Vote 0 goes to option 0, later multiples of 3 to option 2 and the rest to option 1. With 8
    // votes that makes 1, 5 and 2 for the options in order; with 23 it makes 1, 15 and 7.
    for (int i = 0; i < count; ++i) votes.push_back(surveysGalleryVote(surveyId, i, i == 0 ? 0 : i % 3 == 0 ? 2 : 1));
    // Index 9 lies outside the three options of the chores text, so the results view also meets a
    // vote that fits no option.
    if (surveyId == u"chores") votes.push_back(surveysGalleryVote(surveyId, 99, 9));
    listener(votes);
    return {};
}

QWidget* surveysGalleryPage(bool staff) {
    SurveysGalleryState& state = surveysGalleryState();
    SurveysScreenMobileWeb::Dependencies d;
    d.surveys = [&state](SurveysScreenMobileWeb::SurveysListener listener) {
        return state.surveys.subscribe([listener](const std::optional<std::vector<Survey>>& list) {
            if (list) listener(*list);
        });
    };
    // The avatar's own votes come from an empty list, so the voter has not answered any survey
    // yet.
    d.avatarVotes = [&state](const QString&, SurveyResults::VotesListener listener) {
        return state.noVotes.subscribe([listener](const std::optional<std::vector<SurveyVote>>& list) {
            if (list) listener(*list);
        });
    };
    d.surveyVotes = surveysGalleryVotes;
    d.selectedAvatar = liveSourceOf(state.avatar);
    d.isStaff = liveSourceOf(staff ? state.staff : state.parent);
    d.surveyText = surveysGalleryText;
    d.table.dateTimeNow = [] { return QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc()); };
    auto* page = new SurveysScreenMobileWeb(std::move(d));
    page->setFixedSize(1000, staff ? 420 : 640);
    // The table's pass is driven by the event loop, so events are pumped until it is done; the
    // limit of 50 rounds ends the wait even if the pass does not. A page without a table skips
    // this.
    if (page->table())
        for (int i = 0; i < 50 && page->table()->engine().isPassRunning(); ++i) QCoreApplication::processEvents();
    return page;
}

QWidget* surveysGalleryResults() {
    Survey survey = surveysGallerySurvey(u"chores"_s, true, 0);
    auto* results =
        new SurveyResults(survey, Survey::optionsOf(surveysGalleryText(survey.mapKey)), false, surveysGalleryVotes);
    results->setFixedWidth(420);
    return results;
}

QWidget* surveysGalleryDialog(std::optional<Survey> survey, bool error, const QString& typed = {}) {
    auto* dialog = new SurveyDialog(
        std::move(survey),
        {.textOf = surveysGalleryText, .deleteAction = [](QWidget*) -> QCoro::Task<bool> { co_return false; }});
    // Typing goes before submitting, so that submitEdited works on the typed key. The text lands
    // in the first QLineEdit that findChild returns.
    if (!typed.isEmpty())
        if (auto* key = dialog->findChild<QLineEdit*>()) key->setText(typed);
    if (error) dialog->submitEdited();
    dialog->setFixedSize(560, 520);
    return dialog;
}

QWidget* buildSurveysGalleryPage() {
    return gallery::page({
        gallery::section(u"Surveys page"_s, {{u"voting"_s, surveysGalleryPage(false)}}),
        gallery::section(u"Staff"_s, {{u"table"_s, surveysGalleryPage(true)}, {u"results"_s, surveysGalleryResults()}}),
        gallery::section(
            u"Survey editor"_s,
            {{u"new"_s, surveysGalleryDialog(std::nullopt, false)},
             {u"preview"_s, surveysGalleryDialog(std::nullopt, false, u"surveys_gallery::chores"_s)},
             {u"not found"_s, surveysGalleryDialog(std::nullopt, true, u"surveys_gallery::missing"_s)},
             {u"one option"_s, surveysGalleryDialog(std::nullopt, true, u"surveys_gallery::single"_s)},
             {u"edit with delete"_s, surveysGalleryDialog(surveysGallerySurvey(u"screen"_s, true, 0), false)}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(surveys, buildSurveysGalleryPage)
