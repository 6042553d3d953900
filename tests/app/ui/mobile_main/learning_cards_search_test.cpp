#include "app/ui/mobile_main/dashboard_screen/learning_cards_search.h"
#include "app/utils/markdown_plain_text.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One step's markdown searched for one query: the snippet of its hit, or none.
struct CardsSnippetCase {
    const char* name;
    QString markdown;
    QString query;
    std::optional<QString> snippet;
};

class CardsSnippetTest : public ::testing::TestWithParam<CardsSnippetCase> {};

TEST_P(CardsSnippetTest, PlainTextMatchedWithoutRegardToCase) {
    const CardsSnippetCase& c = GetParam();
    const auto hit = LearningCardsSearch::hitIn(MarkdownPlainText::fromMarkdown(c.markdown), c.query, 3);
    ASSERT_EQ(hit.has_value(), c.snippet.has_value()) << (hit ? hit->snippet.toStdString() : std::string());
    if (!hit) return;
    EXPECT_EQ(hit->snippet, *c.snippet);
    EXPECT_EQ(hit->stepIndex, 3);
}

const QString kCardsSnippetAs = QString(100, u'a');
const QString kCardsSnippetBs = QString(194, u'b');

INSTANTIATE_TEST_SUITE_P(
    Steps, CardsSnippetTest,
    ::testing::Values(
        // The asterisks are gone before matching, so a query across the bold word matches,
        // and the snippet carries only the pair around the match. A match at the end is
        // followed by the line breaks of the text and the dots.
        CardsSnippetCase{"BoldAcrossTwoWords", u"Tap **Save** now"_s, u"save now"_s, u"...Tap **Save now**\n\n..."_s},
        CardsSnippetCase{"FirstOccurrenceOnlyAndItsOwnCase", u"Open DEVICES, then devices again"_s, u"devices"_s,
                         u"...Open **DEVICES**, then devices again\n\n..."_s},
        CardsSnippetCase{"FortyEachSide", kCardsSnippetAs + u"needle"_s + kCardsSnippetBs, u"needle"_s,
                         u"..."_s + QString(40, u'a') + u"**needle**"_s + QString(40, u'b') + u"..."_s},
        CardsSnippetCase{"AtTheStart", u"Start here"_s, u"start"_s, u"...**Start** here\n\n..."_s},
        // "&" becomes "&amp;" in the HTML, which is removed with the tags.
        CardsSnippetCase{"AnAmpersandNeverMatches", u"Tom & Jerry"_s, u"Tom & Jerry"_s, std::nullopt},
        CardsSnippetCase{"AnAmpersandAloneNeither", u"Tom & Jerry"_s, u"&"_s, std::nullopt},
        CardsSnippetCase{"TagsAreNotText", u"A [link](https://x.example) here"_s, u"href"_s, std::nullopt},
        CardsSnippetCase{"NoMatch", u"Nothing"_s, u"else"_s, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MarkdownPlainText, HtmlOfCommonMarkWithoutTagsOrEntities) {
    EXPECT_EQ(MarkdownPlainText::fromMarkdown(u"# Title\n\n*one* & `two`"_s), u"Title\none  two\n\n"_s);
    EXPECT_EQ(MarkdownPlainText::fromMarkdown(QString()), u"\n"_s);
}

TEST(LearningCardsSearchList, CardsWithHitsInOrderEachHitWithItsStep) {
    const auto card = [](const QString& id, QStringList steps) {
        LearningCard c;
        c.id = id;
        for (const QString& step : steps) c.steps.push_back({LocKey(u"cards"_s, step), std::nullopt});
        return c;
    };
    const std::vector<LearningCard> cards{card(u"a"_s, {u"Modes help"_s, u"nothing"_s, u"more **modes**"_s}),
                                          card(u"b"_s, {u"none"_s}), card(u"c"_s, {u"MODES"_s})};
    const auto results =
        LearningCardsSearch::search(cards, u"modes"_s, [](const LearningCardStep& step) { return step.text.key(); });
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].card.id, u"a"_s);
    ASSERT_EQ(results[0].hits.size(), 2u);
    EXPECT_EQ(results[0].hits[0].stepIndex, 0);
    EXPECT_EQ(results[0].hits[1].stepIndex, 2);
    EXPECT_EQ(results[0].hits[1].snippet, u"...more **modes**\n\n..."_s);
    EXPECT_EQ(results[1].card.id, u"c"_s);
}

}  // namespace
