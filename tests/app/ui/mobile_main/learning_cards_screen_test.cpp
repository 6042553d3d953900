/*
 * Runs the learning cards page over three fixed cards and checks its grid, its filters, its search
 * and what a click opens. openPage() hands the page callbacks that read the fixture's cards and
 * doneIds, and an account stream that each test feeds, before or after the page is opened. Tests
 * act through clicks, keys or onTextSearch(), then compare the page's own lists, the visible
 * widgets and the calls noted in opened.
 */
#include "app/ui/mobile_main/dashboard_screen/learning_card_widget.h"
#include "app/ui/mobile_main/dashboard_screen/learning_cards_screen_mobile_web.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/fields/input_field.h"
#include "tests/support/screen_test.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

LearningCard learningCardsPageCard(const QString& id, QStringList steps) {
    LearningCard card;
    card.id = id;
    card.title = LocKey(u"cards_test"_s, u"title_"_s + id);
    card.color = 0xFF008CEA;
    // Each string becomes the key of a step's text, and the fixture's stepText returns that key,
    // so the strings given here are exactly what the search reads.
    for (const QString& step : steps) card.steps.push_back({LocKey(u"cards_test"_s, step), std::nullopt});
    return card;
}

struct LearningCardsOpened {
    QString cardId;
    LearningCardStatus status;
    int step;
    // Lets a test compare the whole list of openings at once, so their order and number count as
    // well as their values.
    friend bool operator==(const LearningCardsOpened&, const LearningCardsOpened&) = default;
};

// The page over three cards whose step texts are their keys; "b" is done.
class LearningCardsPageTest : public ScreenTest {
protected:
    LearningCardsScreenMobileWeb* openPage() {
        LearningCardsScreenMobileWeb::Dependencies d;
        d.account = liveSourceOf(account);
        d.generalList = [this] { return cards; };
        // Reads doneIds at the time of the call, so a change to that list reaches the page only
        // when it asks again.
        d.completedCards = [this](const Account&) {
            std::vector<LearningCard> done;
            for (const LearningCard& card : cards)
                if (doneIds.contains(card.id)) done.push_back(card);
            return done;
        };
        d.stepText = [](const LearningCardStep& step) { return step.text.key(); };
        d.openSteps = [this](QWidget*, const Account&, const LearningCard& card, LearningCardStatus status, int step) {
            opened.push_back({card.id, status, step});
        };
        page = show(new LearningCardsScreenMobileWeb(std::move(d)));
        return page;
    }
    QLineEdit* field() { return find<QLineEdit>(u"global::search"_s); }
    // Deletes the old text first and then types key by key, so the page sees an empty field and
    // each partial text on the way. An empty argument just clears the field.
    void typeOver(const QString& text) {
        field()->selectAll();
        QTest::keyClick(field(), Qt::Key_Backspace);
        if (!text.isEmpty()) QTest::keyClicks(field(), text);
        testing_support::drainEvents();
    }
    // Takes the cards from the page's own list rather than from widgets, and marks a done card
    // with a plus: with "b" done the full grid reads a, b+, c.
    QStringList tiles() {
        QStringList ids;
        for (const auto& [card, status] : page->gridCards())
            ids.append(card.id + (status == LearningCardStatus::HISTORY ? u"+"_s : u""_s));
        return ids;
    }

    std::vector<LearningCard> cards{learningCardsPageCard(u"a"_s, {u"Open the **modes** page"_s, u"Pick a mode"_s}),
                                    learningCardsPageCard(u"b"_s, {u"Nothing here"_s, u"Devices and modes"_s}),
                                    learningCardsPageCard(u"c"_s, {u"Tom & Jerry"_s})};
    QStringList doneIds{u"b"_s};
    ValueStreamController<Account> account;
    std::vector<LearningCardsOpened> opened;
    LearningCardsScreenMobileWeb* page = nullptr;
};

TEST_F(LearningCardsPageTest, TheGridMarksDoneCardsAndTheFiltersSplitThem) {
    openPage();
    // The page is opened before any account is in the stream, and shows the spinner until one
    // arrives.
    EXPECT_TRUE(visible(u"tid_learning_cards_spinner"_s));
    account.add(Account());
    testing_support::drainEvents();
    EXPECT_EQ(tiles(), (QStringList{u"a"_s, u"b+"_s, u"c"_s}));
    auto* done = find<LearningCardWidget>(u"tid_learning_card_b"_s);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->status(), LearningCardStatus::HISTORY);
    grab(*page, u"learning_cards_grid"_s);

    click(get(u"activity_mobile_widget::activities_completed_label"_s));
    EXPECT_EQ(tiles(), QStringList{u"b+"_s});
    click(get(u"activity_mobile_widget::activities_todo_label"_s));
    EXPECT_EQ(tiles(), (QStringList{u"a"_s, u"c"_s}));
    EXPECT_FALSE(find(u"tid_learning_card_b"_s));
    click(get(u"global::all"_s));
    EXPECT_EQ(tiles().size(), 3);

    // Nothing done yet: the done filter shows an empty grid under its buttons.
    doneIds.clear();
    // A new account makes the page ask for the completed cards again, which is how the emptied
    // doneIds gets to the grid.
    Account again;
    again.name = u"Again"_s;
    account.add(again);
    click(get(u"activity_mobile_widget::activities_completed_label"_s));
    EXPECT_TRUE(tiles().isEmpty());
    EXPECT_TRUE(visible(u"tid_learning_cards_filter_scroll"_s));
}

TEST_F(LearningCardsPageTest, ASearchIsTrimmedAndSkippedWhenUnchangedAndBlanksBringTheGridBack) {
    account.add(Account());
    openPage();
    // Blanks into the empty field start nothing, and stay.
    QTest::keyClicks(field(), u"  "_s);
    testing_support::drainEvents();
    EXPECT_EQ(page->searchCount(), 0);
    EXPECT_EQ(field()->text(), u"  "_s);

    typeOver(u"  modes "_s);
    EXPECT_EQ(page->searchText(), u"modes"_s);
    // Typing may start several searches, one for each partial text, so the count is kept here and
    // later only checked for not having grown.
    const int searches = page->searchCount();
    // "modes" is in step 0 of card "a" and step 1 of card "b", and nowhere in "c". The hit names
    // below join the card's id and the step's index.
    ASSERT_EQ(page->results().size(), 2u);
    EXPECT_TRUE(visible(u"tid_learning_card_hit_a_0"_s));
    EXPECT_TRUE(visible(u"tid_learning_card_hit_b_1"_s));
    // The filter bar still exists during a search and is only hidden, so it is looked up first and
    // then asked whether it is visible.
    EXPECT_FALSE(find<QWidget>(u"tid_learning_cards_filter_scroll"_s)->isVisible());
    grab(*page, u"learning_cards_results"_s);
    // The same text with other blanks at its ends starts no new search.
    page->onTextSearch(u"modes   "_s);
    page->onTextSearch(u" modes"_s);
    EXPECT_EQ(page->searchCount(), searches);

    // Only blanks while results show (pasted over the query): the field empties and the
    // grid returns.
    field()->selectAll();
    // insert() replaces the selection in a single change. typeOver() would pass through an empty
    // field first, and the grid would be back before the blanks came.
    field()->insert(u"   "_s);
    testing_support::drainEvents();
    EXPECT_EQ(field()->text(), QString());
    EXPECT_TRUE(page->searchText().isEmpty());
    EXPECT_TRUE(page->results().empty());
    EXPECT_TRUE(visible(u"tid_learning_cards_grid"_s));
    EXPECT_TRUE(visible(u"tid_learning_cards_filter_scroll"_s));
}

TEST_F(LearningCardsPageTest, AHeaderOpensAtTheFirstStepAndAHitAtItsStepBothAsToDo) {
    account.add(Account());
    openPage();
    typeOver(u"modes"_s);
    // The hit is opened with the keyboard and the card's header with the mouse. The hit passes its
    // own step, 1, and the header passes 0, in that order in opened.
    QWidget& hit = get(u"tid_learning_card_hit_b_1"_s);
    hit.setFocus();
    QTest::keyClick(&hit, Qt::Key_Return);
    click(get(u"tid_learning_card_result_b"_s));
    // The done card "b" opens as a card to do from the results.
    EXPECT_EQ(opened, (std::vector<LearningCardsOpened>{{u"b"_s, LearningCardStatus::ACTIVE, 1},
                                                        {u"b"_s, LearningCardStatus::ACTIVE, 0}}));
}

TEST_F(LearningCardsPageTest, NothingFoundShowsTheNoRecordsNoteWithoutFilters) {
    account.add(Account());
    openPage();
    // Card "c" has exactly this text, yet nothing is found: the ampersand is lost when the
    // markdown is turned into plain text, so the query with its ampersand cannot match.
    typeOver(u"Tom & Jerry"_s);
    EXPECT_TRUE(page->results().empty());
    EXPECT_TRUE(visible(u"no_records_message"_s));
    EXPECT_FALSE(find<QWidget>(u"tid_learning_cards_filter_scroll"_s)->isVisible());
    click(get(u"tid_learning_cards_clear"_s));
    EXPECT_TRUE(visible(u"tid_learning_cards_grid"_s));
    grab(*page, u"learning_cards_none"_s);
}

}  // namespace
