/*
 * Checks two pure text functions: the one that puts markers around a selection or takes them off,
 * and the one that completes a typed web address. Both run from tables, one named test a row. For
 * wrapping, the resulting text and both ends of the new selection are checked, since the next
 * operation starts from that selection.
 */
#include "app/widget/markdown/markdown_formatter.h"
#include "app/widget/markdown/markdown_modal_input_url.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Selection = MarkdownFormatter::Selection;
// The opening marker of a link is 30 characters long, which the expected selection of the link row
// depends on.
const QString kFormatterLink = u"[enter link description here]("_s;

// The left and right markers are separate because a link opens and closes with different text. A
// selection has a base, where it began, and an extent, where it ended, so the extent may be the
// smaller one.
struct WrapCase {
    const char* name;
    QString text;
    Selection selection;
    QString left;
    QString right;
    QString expected;
    Selection expectedSelection;
};

// GoogleTest prints a failing parameter through this operator. Without it the row would show up as
// a dump of its contents instead of its name.
std::ostream& operator<<(std::ostream& out, const WrapCase& c) { return out << c.name; }

class MarkdownFormatterWrap : public testing::TestWithParam<WrapCase> {};

TEST_P(MarkdownFormatterWrap, WrapsOrUnwrapsTheSelection) {
    const auto& c = GetParam();
    const auto edit = MarkdownFormatter::wrap(c.text, c.selection, c.left, c.right);
    EXPECT_EQ(edit.text, c.expected);
    // The ends are compared one by one so that a failure tells which of them is off.
    EXPECT_EQ(edit.selection.base, c.expectedSelection.base);
    EXPECT_EQ(edit.selection.extent, c.expectedSelection.extent);
}

// Markers come off only if they enclose the selected text; one at the start alone, or pairs
// further inside, are left and a new pair is added. The extent moves by the total change in
// length: the link row has 4 + 30 + 13 + 1 = 48, and the mixed lines lose 4 and gain 4, so it
// stays at 7. In the last row it would be 0 - 4 = -4, which gives no selection. Row names become
// test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    MarkdownFormatter, MarkdownFormatterWrap,
    testing::Values(
        // A cursor inside a word: both markers side by side, the cursor between them.
        WrapCase{"BoldAtCursor", u"hello"_s, {2, 2}, u"**"_s, u"**"_s, u"he****llo"_s, {4, 4}},
        // No cursor yet: the markers go at the end.
        WrapCase{"NoSelectionAppends", u"abc"_s, {-1, -1}, u"**"_s, u"**"_s, u"abc****"_s, {5, 5}},
        WrapCase{"BoldWord", u"a word"_s, {2, 6}, u"**"_s, u"**"_s, u"a **word**"_s, {2, 10}},
        WrapCase{"BoldMarkersComeOff", u"a **word**"_s, {2, 10}, u"**"_s, u"**"_s, u"a word"_s, {2, 6}},
        WrapCase{"ItalicMarkersComeOff", u"_word_"_s, {0, 6}, u"_"_s, u"_"_s, u"word"_s, {0, 4}},
        // snake_case keeps its underscores: it is wrapped like any other word.
        WrapCase{"ItalicOnSnakeCase", u"snake_case_name"_s, {0, 15}, u"_"_s, u"_"_s, u"_snake_case_name_"_s, {0, 17}},
        WrapCase{"ItalicOnOneUnderscore", u"my_var"_s, {0, 6}, u"_"_s, u"_"_s, u"_my_var_"_s, {0, 8}},
        WrapCase{"ItalicOnLeadingUnderscoreOnly", u"_private"_s, {0, 8}, u"_"_s, u"_"_s, u"__private_"_s, {0, 10}},
        WrapCase{"BoldInsideNotEnclosing", u"a**b**c"_s, {0, 7}, u"**"_s, u"**"_s, u"**a**b**c**"_s, {0, 11}},
        // Several lines: each alone; blank ones stay.
        WrapCase{
            "LinesAroundAnEmptyOne", u"one\n\nthree"_s, {0, 10}, u"**"_s, u"**"_s, u"**one**\n\n**three**"_s, {0, 18}},
        WrapCase{"BlankLineStays", u"a\n  \nb"_s, {0, 6}, u"_"_s, u"_"_s, u"_a_\n  \n_b_"_s, {0, 10}},
        WrapCase{"LinesMixed", u"**a**\nb"_s, {0, 7}, u"**"_s, u"**"_s, u"a\n**b**"_s, {0, 7}},
        WrapCase{"SnakeCaseLines", u"snake_case\nfoo"_s, {0, 14}, u"_"_s, u"_"_s, u"_snake_case_\n_foo_"_s, {0, 18}},
        WrapCase{"LinkAroundAddress",
                 u"see https://x.org"_s,
                 {4, 17},
                 kFormatterLink,
                 u")"_s,
                 u"see [enter link description here](https://x.org)"_s,
                 {4, 48}},
        // A selection made right to left whose extent falls before the text: none is left.
        WrapCase{"ExtentBelowZero", u"**a**"_s, {5, 0}, u"**"_s, u"**"_s, u"a"_s, {-1, -1}}),
    [](const auto& info) { return std::string(info.param.name); });

struct UrlCase {
    const char* name;
    QString typed;
    // No value means that there is nothing to link to, which differs from an empty address.
    std::optional<QString> url;
};

std::ostream& operator<<(std::ostream& out, const UrlCase& c) { return out << c.name; }

class MarkdownUrlSheetUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(MarkdownUrlSheetUrl, CompletesTheScheme) {
    EXPECT_EQ(MarkdownModalInputUrl::completeUrl(GetParam().typed), GetParam().url);
}

// Only an address without a scheme is changed. One that already has http or https must come back
// as typed, or it would carry two.
INSTANTIATE_TEST_SUITE_P(MarkdownModalInputUrl, MarkdownUrlSheetUrl,
                         testing::Values(UrlCase{"Empty", u""_s, std::nullopt},
                                         UrlCase{"WithoutScheme", u"example.com/x"_s, u"http://example.com/x"_s},
                                         UrlCase{"Https", u"https://example.com"_s, u"https://example.com"_s},
                                         UrlCase{"Http", u"http://www.example.com"_s, u"http://www.example.com"_s}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
