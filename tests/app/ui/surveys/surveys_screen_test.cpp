/*
 * Covers the surveys page, the tally arithmetic and the results box. On the page, surveys, votes,
 * the selected member and the staff flag arrive as streams, and the tests check which surveys stay
 * open and what a chosen option sends out. Each member has a separate votes stream, subscribed
 * when that member is selected. The results box is fed by a votes stream in the same way, while
 * the tally cases call the counting and rounding functions directly.
 */
#include "app/ui/surveys/survey_card.h"
#include "app/ui/surveys/survey_results.h"
#include "app/ui/surveys/surveys_screen_mobile_web.h"
#include "app/utils/value_stream_controller.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/screen_test.h"

#include <QLabel>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

Survey surveysPageSurvey(const QString& id, bool enabled) {
    Survey survey;
    survey.id = id;
    survey.mapKey = u"surveys::"_s + id;
    survey.enabled = enabled;
    return survey;
}

// The account is the same for all votes, so the tests tell voters apart by avatar alone.
SurveyVote surveysPageVote(const QString& surveyId, const QString& avatarId, qint64 option) {
    SurveyVote vote;
    vote.surveyId = surveyId;
    vote.avatarId = avatarId;
    vote.accountId = u"fam"_s;
    vote.optionIndex = option;
    return vote;
}

Avatar surveysPageAvatar(const QString& id) {
    // Avatars compare without their ids: the name tells them apart.
    Avatar avatar;
    avatar.id = id;
    avatar.name = id;
    return avatar;
}

// The page over stand-ins: surveys, each member's votes and the selected member are
// streams the test publishes; votes and toasts are recorded.
class SurveysPageTest : public ScreenTest {
protected:
    SurveysScreenMobileWeb* openPage() {
        SurveysScreenMobileWeb::Dependencies d;
        d.surveys = [this](SurveysScreenMobileWeb::SurveysListener listener) {
            // The stream can report that it has no value yet. Passing on real lists only keeps
            // "not loaded" apart from "loaded and empty".
            return surveys.subscribe([listener](const std::optional<std::vector<Survey>>& list) {
                if (list) listener(*list);
            });
        };
        d.avatarVotes = [this](const QString& avatarId, SurveyResults::VotesListener listener) {
            // One entry for each subscription, so a test can see both whom the page follows and
            // that it did not subscribe again.
            followed.append(avatarId);
            // Looking up an unknown member creates a silent stream. std::map keeps its elements in
            // place, so subscriptions stay valid while streams for other members are added.
            return votes[avatarId].subscribe([listener](const std::optional<std::vector<SurveyVote>>& list) {
                if (list) listener(*list);
            });
        };
        d.selectedAvatar = liveSourceOf(avatar);
        d.isStaff = liveSourceOf(staff);
        d.surveyText = [](const QString& mapKey) {
            // Keys ending in "none" give a text without option lines; the rest get one question
            // and two options.
            return mapKey.endsWith(u"none") ? u"Nothing to choose"_s
                                            : u"Question of %1?\n- Yes\n- No"_s.arg(mapKey.section(u"::"_s, 1));
        };
        d.vote = [this](QString surveyId, QString avatarId, qint64 option) -> QCoro::Task<platform::Expected<bool>> {
            // The vote is recorded before the answer is given, so refused votes count in cast as
            // well.
            cast.push_back(surveysPageVote(surveyId, avatarId, option));
            co_return voteAnswer;
        };
        d.showToast = [this](const QString& text, ToastType type) {
            toasts.append((type == ToastType::SUCCESS ? u"SUCCESS:"_s : u"OTHER:"_s) + text);
        };
        d.table.dateTimeNow = [this] { return now(); };
        page = show(new SurveysScreenMobileWeb(std::move(d)));
        return page;
    }
    // Dereferences each id, so the surveys a test publishes must have one.
    QStringList openIds() const {
        QStringList ids;
        for (const Survey& survey : page->openSurveys()) ids.append(*survey.id);
        return ids;
    }

    // Holds the thank-you text for the whole fixture, which is why the toast can be compared word
    // for word.
    testing_support::ScopedTexts texts{u"surveys"_s, {{u"thank_you_for_time"_s, u"Thanks"_s}}};
    ValueStreamController<std::vector<Survey>> surveys;
    std::map<QString, ValueStreamController<std::vector<SurveyVote>>> votes;
    ValueStreamController<Avatar> avatar;
    ValueStreamController<bool> staff;
    // True stands for a stored vote, false for one that already existed, and an Error for a
    // refusal. Tests change it between clicks.
    platform::Expected<bool> voteAnswer = true;
    std::vector<SurveyVote> cast;
    QStringList followed;
    QStringList toasts;
    SurveysScreenMobileWeb* page = nullptr;
};

TEST_F(SurveysPageTest, OnlyEnabledSurveysTheSelectedMemberHasNotAnsweredAreOffered) {
    avatar.add(surveysPageAvatar(u"ann"_s));
    openPage();
    EXPECT_TRUE(get(u"tid_surveys_spinner"_s).isVisible());
    surveys.add(std::vector<Survey>{surveysPageSurvey(u"s1"_s, true), surveysPageSurvey(u"off"_s, false),
                                    surveysPageSurvey(u"s2"_s, true)});
    // Ann has answered s1 and "off" is disabled, which leaves s2 as the only open survey.
    votes[u"ann"_s].add(std::vector<SurveyVote>{surveysPageVote(u"s1"_s, u"ann"_s, 0)});
    testing_support::drainEvents();
    EXPECT_EQ(openIds(), QStringList{u"s2"_s});
    EXPECT_TRUE(visible(u"tid_survey_card_s2"_s));
    EXPECT_FALSE(find(u"tid_survey_card_s1"_s));

    // Another member: the list follows, and the first member's votes are no longer read.
    votes[u"bob"_s].add(std::vector<SurveyVote>{});
    // Bob's empty list is published before he is selected, so his subscription starts with a known
    // value and both enabled surveys are open to him.
    avatar.add(surveysPageAvatar(u"bob"_s));
    testing_support::drainEvents();
    EXPECT_EQ(followed, (QStringList{u"ann"_s, u"bob"_s}));
    EXPECT_EQ(openIds(), (QStringList{u"s1"_s, u"s2"_s}));
    avatar.add(surveysPageAvatar(u"bob"_s));
    EXPECT_EQ(followed.size(), 2) << "the same member again starts nothing";
    grab(*page, u"surveys_page_voting"_s);

    // A new list replaces the old one. With s1 and s2 both answered nothing is open, and the page
    // must say so instead of showing the spinner.
    votes[u"bob"_s].add(
        std::vector<SurveyVote>{surveysPageVote(u"s1"_s, u"bob"_s, 1), surveysPageVote(u"s2"_s, u"bob"_s, 0)});
    testing_support::drainEvents();
    EXPECT_TRUE(openIds().isEmpty());
    EXPECT_TRUE(visible(u"tid_no_surveys_available"_s));
}

TEST_F(SurveysPageTest, AnOptionIsAButtonNamedByItsTextThatVotesAndThanksOnlyForAStoredVote) {
    avatar.add(surveysPageAvatar(u"ann"_s));
    surveys.add(std::vector<Survey>{surveysPageSurvey(u"s1"_s, true)});
    votes[u"ann"_s].add(std::vector<SurveyVote>{});
    openPage();
    // Option names count from zero, so this is the second line, "No", and the recorded optionIndex
    // must be 1.
    auto* no = find<SurveyOptionButton>(u"survey_option_1"_s);
    ASSERT_TRUE(no);
    EXPECT_EQ(no->accessibleName(), u"No"_s);
    EXPECT_EQ(no->text(), u"No"_s);
    no->setFocus();
    QTest::keyClick(no, Qt::Key_Return);
    testing_support::drainEvents();
    ASSERT_EQ(cast.size(), 1u);
    EXPECT_EQ(cast[0].surveyId, u"s1"_s);
    EXPECT_EQ(cast[0].avatarId, u"ann"_s);
    EXPECT_EQ(cast[0].optionIndex, 1);
    EXPECT_EQ(toasts, QStringList{u"SUCCESS:Thanks"_s});

    // Already answered from another device, or refused: no thanks.
    voteAnswer = false;
    // Ann's votes stream still holds the empty list, so the card stays open and its buttons can be
    // used again.
    click(get(u"survey_option_0"_s));
    voteAnswer = platform::Error{u"permission-denied"_s, u"refused"_s};
    click(get(u"survey_option_0"_s));
    // All three tries reached the back end, yet only the first one brought a toast.
    EXPECT_EQ(cast.size(), 3u);
    EXPECT_EQ(toasts.size(), 1);
}

TEST_F(SurveysPageTest, WithoutAMemberTheOptionsSayOneMustBeChosenAndTakeNoTaps) {
    testing_support::ScopedTexts choose(u"surveys"_s, {{u"choose_member_to_vote"_s, u"Choose a member"_s}});
    surveys.add(std::vector<Survey>{surveysPageSurvey(u"s1"_s, true)});
    openPage();
    // With no member there are no votes to filter by, so the enabled survey is still listed.
    EXPECT_EQ(openIds(), QStringList{u"s1"_s});
    auto* note = find<QLabel>(u"tid_survey_choose_member"_s);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), u"Choose a member"_s);
    auto* yes = find<SurveyOptionButton>(u"survey_option_0"_s);
    ASSERT_TRUE(yes);
    EXPECT_FALSE(yes->isEnabled());
    click(*yes);
    // Goes past the disabled button, so vote() itself has to refuse when no member is selected.
    page->vote(surveysPageSurvey(u"s1"_s, true), 0);
    testing_support::drainEvents();
    EXPECT_TRUE(cast.empty());
    EXPECT_TRUE(toasts.isEmpty());
    grab(*page, u"surveys_page_no_member"_s);
}

// The results of one survey from its votes.
struct SurveyTallyCase {
    const char* name;
    std::vector<qint64> indexes;  // one vote each
    // Sets the length of counts, so options nobody chose still get a zero.
    int optionCount;
    std::vector<qint64> counts;
    // Counts each vote, including those whose index matches no option, so it can exceed the sum of
    // counts.
    qint64 total;
    std::vector<qint64> percents;
};

class SurveyTallyTest : public ::testing::TestWithParam<SurveyTallyCase> {};

TEST_P(SurveyTallyTest, CountsTotalAndPercentages) {
    const SurveyTallyCase& c = GetParam();
    std::vector<SurveyVote> list;
    // The list size gives each vote its own avatar: a0, a1 and so on.
    for (qint64 index : c.indexes) list.push_back(surveysPageVote(u"s"_s, u"a%1"_s.arg(list.size()), index));
    const SurveyResults::Tally tally = SurveyResults::tally(list, c.optionCount);
    EXPECT_EQ(tally.counts, c.counts);
    EXPECT_EQ(tally.total, c.total);
    std::vector<qint64> percents;
    // With no votes the total is 0, and percent() must then give 0 instead of dividing by it.
    for (qint64 count : tally.counts) percents.push_back(SurveyResults::percent(count, tally.total));
    EXPECT_EQ(percents, c.percents);
}

// Each share is rounded alone, halves upwards: 1 of 8 is 12.5 and becomes 13, 7 of 8 is 87.5 and
// becomes 88, which sums to 101. Three thirds give 99. In the stray case 5 and -1 fit neither of
// two options, so each option has 1 of 4, or 25.
INSTANTIATE_TEST_SUITE_P(
    Votes, SurveyTallyTest,
    ::testing::Values(SurveyTallyCase{"OneOfEightIsThirteen", {0, 1, 1, 1, 1, 1, 1, 1}, 2, {1, 7}, 8, {13, 88}},
                      SurveyTallyCase{"StrayIndexesCountInTheTotalOnly", {0, 5, -1, 1}, 2, {1, 1}, 4, {25, 25}},
                      SurveyTallyCase{"NoVotes", {}, 3, {0, 0, 0}, 0, {0, 0, 0}},
                      SurveyTallyCase{"HalvesGoUp", {0, 1, 1, 1, 1, 1, 1, 1}, 3, {1, 7, 0}, 8, {13, 88, 0}},
                      SurveyTallyCase{"AThirdIsThirtyThree", {0, 1, 2}, 3, {1, 1, 1}, 3, {33, 33, 33}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SurveysPageTest, ResultsWaitForTheVotesThenShowTotalSharesAndTheNoOptionsNote) {
    testing_support::ScopedTexts results(u"surveys"_s, {{u"total_votes"_s, u"Total votes: {}"_s},
                                                        {u"votes_percentage"_s, u"{}% ({})"_s},
                                                        {u"survey_options_not_found"_s, u"No options"_s}});
    ValueStreamController<std::vector<SurveyVote>> surveyVotes;
    // Ignores the survey id, so both boxes below receive the same list and differ only in their
    // options.
    const SurveyResults::VotesSource source = [&](const QString&, SurveyResults::VotesListener listener) {
        return surveyVotes.subscribe([listener](const std::optional<std::vector<SurveyVote>>& list) {
            if (list) listener(*list);
        });
    };
    auto* box = show(new QWidget);
    auto* layout = new QVBoxLayout(box);
    auto* shown = new SurveyResults(surveysPageSurvey(u"s1"_s, true), {u"Yes"_s, u"No"_s}, false, source, box);
    auto* none = new SurveyResults(surveysPageSurvey(u"s2"_s, true), {}, true, source, box);
    layout->addWidget(shown);
    layout->addWidget(none);
    testing_support::drainEvents();
    EXPECT_TRUE(shown->findChild<QLabel*>(u"tid_survey_results_spinner"_s));
    // No tally exists before the first list arrives. An empty list would be a result with total 0,
    // and that is a different state.
    EXPECT_FALSE(shown->shownTally());

    // Index 7 lies outside the two options. With the eight votes added next, the total is 9 while
    // the options share 8.
    std::vector<SurveyVote> list{surveysPageVote(u"s1"_s, u"x"_s, 7)};
    for (int i = 0; i < 8; ++i) list.push_back(surveysPageVote(u"s1"_s, u"a%1"_s.arg(i), i == 0 ? 0 : 1));
    surveyVotes.add(list);
    testing_support::drainEvents();
    EXPECT_EQ(shown->findChild<QLabel*>(u"tid_survey_total_votes"_s)->text(), u"Total votes: 9"_s);
    // 1 of 9 is 11.1 %, 7 of 9 is 77.8 %: the stray vote counts in the total only.
    EXPECT_EQ(shown->findChild<QLabel*>(u"tid_survey_share_0"_s)->text(), u"11% (1)"_s);
    EXPECT_EQ(shown->findChild<QLabel*>(u"tid_survey_share_1"_s)->text(), u"78% (7)"_s);
    // Votes did arrive for this box too, but without options there are no shares to show, so the
    // note takes their place.
    EXPECT_EQ(none->findChild<QLabel*>(u"tid_survey_options_not_found"_s)->text(), u"No options"_s);
    // The tally is given by hand as one count of 1 and a total of 8, so 12.5 is shown as 13.
    EXPECT_EQ(SurveyResults::lines({u"Yes"_s}, {{1}, 8}), (QStringList{u"Total votes: 8"_s, u"Yes  13% (1)"_s}));
    grab(*box, u"survey_results"_s);
}

}  // namespace
