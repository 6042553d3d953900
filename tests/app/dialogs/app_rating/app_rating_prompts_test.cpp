/*
 * Drives the two rating prompts through star presses, typed text and buttons, and compares what
 * they did with what was expected. Each test hands the prompt a table of callbacks that append
 * lines to one shared log, so a single vector comparison covers both which steps ran and in what
 * order. The first prompt has a table of endings, one row for each way out, and two tests of what
 * it shows before an ending. The follow-up prompt is checked through its two buttons. The
 * callbacks hold the log's address, so the log must live as long as the prompt may still call
 * them.
 */
#include "app/dialogs/app_rating/follow_up_app_rating_prompt.h"
#include "app/dialogs/app_rating/initial_app_rating_prompt.h"
#include "app/utils/loc_key.h"
#include "app/widget/markdown/markdown_form_field_new.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Everything the prompts did, in order, one line each.
struct AppRatingLog {
    // Shared by all callbacks, so two swapped steps fail the comparison just as a missing or extra
    // one does.
    std::vector<QString> lines;
    // Set by a test that cares whether the prompt is still open when the chat starts. It turns
    // null when the prompt is deleted, and null is logged as plain "chat", so leaving it unset
    // switches that check off.
    QPointer<DialogFrame> prompt;

    // The callbacks capture this, so the log must not be copied or moved once the table has been
    // handed out.
    AppRatingActions actions() {
        return {
            .logEvent =
                [this](GaEvents event, std::optional<platform::ValueMap> parameters) {
                    // section(u'.', 1) keeps what follows the first dot: "X.APP_RATING_NOT_NOW"
                    // gives "APP_RATING_NOT_NOW". A string without a dot would give an empty name.
                    QString line = u"event "_s + toString(event).section(u'.', 1);
                    if (parameters)
                        for (const auto& [key, value] : *parameters)
                            line += u" "_s + key + u"="_s + QString::number(value.asInteger().value_or(-1));
                    lines.push_back(line);
                },
            .saveInitialPromptRating = [this](int rating) { lines.push_back(u"save "_s + QString::number(rating)); },
            .rescheduleFollowUpPromptDate = [this] { lines.push_back(u"reschedule"_s); },
            .markUserLeftAppStoreReview = [this] { lines.push_back(u"left review"_s); },
            .openAppStoreReview = [this]() -> QCoro::Task<void> {
                lines.push_back(u"open store"_s);
                // Nothing is awaited before this, so the task is already complete when the prompt
                // receives it.
                co_return;
            },
            .fileReport = [this](int rating,
                                 const QString& feedback) { lines.push_back(u"report "_s + QString::number(rating) + u": "_s + feedback); },
            .showToast = [this](const QString& text) { lines.push_back(u"toast "_s + text); },
            // The chat opens only once the prompt has closed.
            .openChat = [this] { lines.push_back(prompt && !prompt->closed() ? u"chat over the prompt"_s : u"chat"_s); },
        };
    }
};

// The expected line for the thank-you toast, built from the same text lookup by key, so a change
// of wording does not break the cases.
QString appRatingThanks() { return u"toast "_s + locText(u"app_rating"_s, u"thanks_for_your_support"_s); }

// One way through the first prompt: a star or none, text or none, then one button. The list of
// expected lines is the whole log, not a part of it.
struct InitialPromptCase {
    const char* name;
    int stars;  // 0: none pressed
    QString typed;
    QString button;
    std::vector<QString> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the bytes
// of the struct.
void PrintTo(const InitialPromptCase& c, std::ostream* os) { *os << c.name; }

class InitialAppRatingPromptEndings : public testing_support::ScreenTest,
                                      public ::testing::WithParamInterface<InitialPromptCase> {};

// Each button does its steps in order and closes the prompt.
TEST_P(InitialAppRatingPromptEndings, EachButtonRecordsItsStepsAndCloses) {
    const InitialPromptCase& c = GetParam();
    AppRatingLog log;
    auto* prompt = show(new InitialAppRatingPrompt(log.actions()));
    // Has to be set before the button is clicked, because openChat reads it to tell whether the
    // prompt had closed by then.
    log.prompt = prompt;
    if (c.stars > 0) click(get(u"tid_app_rating_star_"_s + QString::number(c.stars)));
    // With no star pressed the rating stays 0, the value those cases carry.
    EXPECT_EQ(prompt->rating(), c.stars);
    if (!c.typed.isEmpty()) {
        // Looked up after the star press, because the field is there for one to four stars and
        // absent before a press.
        auto* field = prompt->findChild<MarkdownFormFieldNew*>();
        ASSERT_NE(field, nullptr);
        field->setText(c.typed);
        EXPECT_EQ(prompt->feedback(), c.typed);
    }
    click(get(c.button));
    EXPECT_TRUE(prompt->closed());
    EXPECT_EQ(log.lines, c.expected);
}

// The order differs from button to button. A sent rating logs its event, saves, reports and then
// thanks; five stars save and thank before the report and log no event; "already rated" logs its
// event last. An empty field is reported with a fixed sentence, not as a blank. Instant help ends
// with the chat and shows no thanks.
INSTANTIATE_TEST_SUITE_P(
    Buttons, InitialAppRatingPromptEndings,
    ::testing::Values(
        InitialPromptCase{"not_now", 0, {}, u"app_rating::not_now"_s, {u"event APP_RATING_NOT_NOW"_s}},
        InitialPromptCase{"already_rated",
                          0,
                          {},
                          u"app_rating::i_have_already_rated"_s,
                          {u"left review"_s, appRatingThanks(), u"event APP_RATING_ALREADY_RATED"_s}},
        InitialPromptCase{"five_then_close",
                          5,
                          {},
                          u"global::close"_s,
                          {u"save 5"_s, appRatingThanks(), u"report 5: No feedback -> well done :)"_s}},
        InitialPromptCase{"two_sent_empty",
                          2,
                          {},
                          u"global::send"_s,
                          {u"event APP_RATING_RATED rating=2"_s, u"save 2"_s,
                           u"report 2: No additional feedback provided."_s, appRatingThanks()}},
        InitialPromptCase{"four_with_text",
                          4,
                          u"More charts"_s,
                          u"global::send"_s,
                          {u"event APP_RATING_RATED rating=4"_s, u"save 4"_s, u"report 4: More charts"_s,
                           appRatingThanks()}},
        InitialPromptCase{"three_instant_help",
                          3,
                          u"It froze"_s,
                          u"app_rating::instant_help"_s,
                          {u"event APP_RATING_INSTANT_HELP"_s, u"save 3"_s, u"report 3: It froze"_s, u"chat"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

class InitialAppRatingPromptTest : public testing_support::ScreenTest {};

// The answer follows the stars: a field below five (instant help at three or less), the
// thank-you at five; the typed text stays while the kind of answer does.
TEST_F(InitialAppRatingPromptTest, TheAnswerFollowsTheStars) {
    AppRatingLog log;
    auto* prompt = show(new InitialAppRatingPrompt(log.actions()));
    EXPECT_NE(find(u"app_rating::not_now"_s), nullptr);
    EXPECT_EQ(prompt->findChild<MarkdownFormFieldNew*>(), nullptr);

    prompt->pressStar(2);
    ASSERT_NE(prompt->findChild<MarkdownFormFieldNew*>(), nullptr);
    prompt->findChild<MarkdownFormFieldNew*>()->setText(u"Slow"_s);
    EXPECT_NE(find(u"app_rating::instant_help"_s), nullptr);
    EXPECT_EQ(find(u"app_rating::not_now"_s), nullptr);

    prompt->pressStar(1);
    // The field is looked up afresh after the press, so the check holds whether the prompt kept
    // the widget or built a new one.
    ASSERT_NE(prompt->findChild<MarkdownFormFieldNew*>(), nullptr);
    EXPECT_EQ(prompt->findChild<MarkdownFormFieldNew*>()->text(), u"Slow"_s);

    prompt->pressStar(4);
    EXPECT_EQ(find(u"app_rating::instant_help"_s), nullptr);
    EXPECT_NE(find(u"global::send"_s), nullptr);

    // findChild also returns hidden children and those waiting for deleteLater, so the old field
    // has to leave the prompt's object tree at once.
    prompt->pressStar(5);
    EXPECT_EQ(prompt->findChild<MarkdownFormFieldNew*>(), nullptr) << "five stars replace the field";
    EXPECT_EQ(find(u"global::send"_s), nullptr);
    EXPECT_NE(find(u"global::close"_s), nullptr);
    EXPECT_TRUE(log.lines.empty()) << "pressing stars records nothing";
}

// The frame's own close icon records nothing; the stars are named and moved by arrows.
TEST_F(InitialAppRatingPromptTest, TheCloseIconRecordsNothingAndStarsTakeArrows) {
    AppRatingLog log;
    auto* prompt = show(new InitialAppRatingPrompt(log.actions()));
    auto* first = find<QAbstractButton>(u"tid_app_rating_star_1"_s);
    ASSERT_NE(first, nullptr);
    // The spoken name is a text with a "{}" placeholder, filled here with the star's number.
    EXPECT_EQ(first->accessibleName(),
              locText(u"parent_learning_cards"_s, u"rating_star_name"_s).replace(u"{}"_s, u"1"_s));
    // Arrow keys reach the star that has the focus. Right has to move the focus to star two, and
    // the rating is read after Space has pressed that star.
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), find(u"tid_app_rating_star_2"_s));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(prompt->rating(), 2);

    // A rating of 2 is already chosen here, so the empty log shows that closing by the icon drops
    // it.
    click(get(u"tid_close"_s));
    EXPECT_TRUE(prompt->closed());
    EXPECT_TRUE(log.lines.empty());
}

class FollowUpAppRatingPromptTest : public testing_support::ScreenTest {};

TEST_F(FollowUpAppRatingPromptTest, ReviewOpensTheStoreAndNotNowPostpones) {
    {
        AppRatingLog log;
        auto* prompt = show(new FollowUpAppRatingPrompt(log.actions()));
        EXPECT_EQ(find<QAbstractButton>(u"tid_dialog_submit"_s)->accessibleName(),
                  locText(u"app_rating"_s, u"review"_s));
        click(get(u"tid_dialog_submit"_s));
        // Review goes through the store task, so closing may take some turns of the event loop;
        // "not now" below is checked right after its click.
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return prompt->closed(); }));
        EXPECT_EQ(log.lines, (std::vector<QString>{u"event APP_RATING_STORE_RATED"_s, u"left review"_s,
                                                   u"open store"_s}));
        // Its callbacks point into this block's log, so the prompt has to go before the block
        // ends.
        delete prompt;
    }
    AppRatingLog log;
    auto* prompt = show(new FollowUpAppRatingPrompt(log.actions()));
    click(get(u"tid_dialog_cancel"_s));
    EXPECT_TRUE(prompt->closed());
    EXPECT_EQ(log.lines, (std::vector<QString>{u"event APP_RATING_STORE_NOT_NOW"_s, u"reschedule"_s}));
}

}  // namespace
