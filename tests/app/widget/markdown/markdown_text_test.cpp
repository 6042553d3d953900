/*
 * Checks how the markdown widgets decide what to show: whether a text counts as markdown, where it
 * is cut, and what becomes of HTML, links and pictures. Tables cover the pure decisions. The other
 * tests build a widget and inspect its document, or hand in a launcher, link handler or image
 * loader that records what it is asked for, so nothing is opened or fetched for real. The one-line
 * variant is checked for its plain text, id and height.
 */
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/markdown/markdown_one_line.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/support/test_support.h"

#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The widgets take their text style from the caller; this one serves all the tests that do not
// care about it.
TextStyle markdownTestStyle() { return TextStyle{.color = KitColors::kText, .fontSize = 14}; }

struct MarkdownFormCase {
    const char* name;
    QString text;
    bool markdown;
};

class MarkdownTextForm : public testing::TestWithParam<MarkdownFormCase> {};

TEST_P(MarkdownTextForm, MarkdownOnlyWithItsPunctuation) {
    const auto& c = GetParam();
    EXPECT_EQ(MarkdownText::isMarkdown(c.text), c.markdown);
    MarkdownText text(c.text, {.textStyle = markdownTestStyle()});
    // The static check and the widget built from the same text must agree, or a text could be
    // judged one way and drawn the other.
    EXPECT_EQ(text.showsMarkdown(), c.markdown);
}

// The test is for certain characters, not for real markdown: a bracketed word or an equals sign is
// enough, while backticks, list marks and bare addresses are not.
INSTANTIATE_TEST_SUITE_P(MarkdownText, MarkdownTextForm,
                         testing::Values(MarkdownFormCase{"PlainWords", u"Tidy your room"_s, false},
                                         MarkdownFormCase{"Parenthesis", u"Tidy your room (today)"_s, true},
                                         MarkdownFormCase{"EqualsSign", u"1 + 1 = 2"_s, true},
                                         MarkdownFormCase{"BackticksListsAndUrls",
                                                          u"`code`\n- item\n+ item https://example.org"_s, false},
                                         MarkdownFormCase{"Bold", u"**well done**"_s, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct MarkdownCutCase {
    const char* name;
    int length;
    std::optional<int> maxLength;
    bool scrollable;
    // This length includes the three dots, so a text of 200 cut at 120 shows 123 characters.
    int shownLength;
};

class MarkdownTextCut : public testing::TestWithParam<MarkdownCutCase> {};

TEST_P(MarkdownTextCut, CutsTheSourceAtTheMaximum) {
    const auto& c = GetParam();
    const QString source(c.length, u'a');
    MarkdownText text(source, {.textStyle = markdownTestStyle(), .maxLength = c.maxLength, .scrollable = c.scrollable});
    EXPECT_EQ(text.shownText().size(), c.shownLength);
    // The dots must be there exactly when the text was cut. The maximum is read without a check,
    // so each row has to set one, even the scrolling row that ignores it.
    EXPECT_EQ(text.shownText().endsWith(u"..."_s), c.shownLength == *c.maxLength + 3);
}

INSTANTIATE_TEST_SUITE_P(MarkdownText, MarkdownTextCut,
                         testing::Values(MarkdownCutCase{"LongerIsCut", 200, 120, false, 123},
                                         MarkdownCutCase{"ExactlyTheMaximum", 120, 120, false, 120},
                                         MarkdownCutCase{"ScrollingIgnoresTheMaximum", 200, 120, true, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MarkdownText, RawHtmlStaysTextAndLinksAreStyled) {
    MarkdownText text(u"<b>bold</b> <img src=\"file:///etc/passwd\"> see [help](https://example.org)"_s,
                      {.textStyle = markdownTestStyle()});
    ASSERT_TRUE(text.document());
    const QString plain = text.document()->toPlainText();
    // The tags come back as typed, so the parser has made neither bold text nor a picture of them.
    EXPECT_TRUE(plain.contains(u"<b>bold</b>"_s)) << plain.toStdString();
    EXPECT_TRUE(plain.contains(u"<img"_s));
    bool styledLink = false;
    // This walks the fragments of the first block only, which is enough because the source is a
    // single paragraph. A fragment is a run of text in one format, so the link has its own.
    for (auto it = text.document()->begin().begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        if (format.isAnchor() && format.anchorHref() == u"https://example.org"_s)
            styledLink = format.foreground().color() == KitColors::kLink && format.fontUnderline();
    }
    EXPECT_TRUE(styledLink);
}

TEST(MarkdownText, LinksOpenOnlyWebAddressesAndEmptyTargetsDoNothing) {
    std::vector<QUrl> launched;
    MarkdownText text(u"[a](https://example.org)"_s,
                      {.textStyle = markdownTestStyle(), .launcher = [&](const QUrl& url) {
                           launched.push_back(url);
                           // Reporting failure makes the widget try again, so a single activation
                           // must record two launches.
                           return false;
                       }});
    text.activateLink(u"https://example.org"_s);
    EXPECT_EQ(launched.size(), 2u) << "a failed opening is tried once more";
    launched.clear();
    // None of these three may reach the launcher: an empty target, a local file and a scheme of
    // some other program.
    text.activateLink(QString());
    text.activateLink(u"file:///home/child/.ssh/id_rsa"_s);
    text.activateLink(u"kestrova-helper://run"_s);
    EXPECT_TRUE(launched.empty());

    QString handled;
    MarkdownText custom(u"[a](x)"_s,
                        {.textStyle = markdownTestStyle(),
                         .linkHandler = [&](const QString&, const QString& href, const QString&) { handled = href; }});
    // A link handler gets the target as written, even one such as "x" that is no web address.
    custom.activateLink(u"x"_s);
    EXPECT_EQ(handled, u"x"_s);
}

TEST(MarkdownText, PicturesComeOnlyOverTheWebAndFailuresShowNothing) {
    std::vector<QUrl> requested;
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    MarkdownText text(u"![a](https://example.org/a.png) ![b](file:///etc/b.png) ![c](https://example.org/c.gif)"_s,
                      {.textStyle = markdownTestStyle(),
                       .imageHeight = 10,
                       .imageLoader = [&](QUrl url) -> QCoro::Task<std::optional<QImage>> {
                           requested.push_back(url);
                           if (url.path().endsWith(u".gif"_s)) co_return std::nullopt;
                           co_return picture;
                       }});
    text.resize(400, 200);
    text.show();
    // Two requests are expected from three pictures, because the file address must never reach the
    // loader. The comparison below also fixes their order.
    testing_support::processEventsUntil([&] { return requested.size() == 2; });
    EXPECT_EQ(requested,
              (std::vector<QUrl>{QUrl(u"https://example.org/a.png"_s), QUrl(u"https://example.org/c.gif"_s)}));
    const QImage shown =
        text.document()->resource(QTextDocument::ImageResource, QUrl(u"https://example.org/a.png"_s)).value<QImage>();
    // The picture of 40 by 20 is stored already scaled to the height of 10 set in the options.
    EXPECT_EQ(shown.height(), 10);
    const QImage failed =
        text.document()->resource(QTextDocument::ImageResource, QUrl(u"https://example.org/c.gif"_s)).value<QImage>();
    // A failed picture may leave a placeholder of at most one pixel in width, so no broken-image
    // sign shows in the text.
    EXPECT_LE(failed.width(), 1);
}

TEST(MarkdownText, FetchesAtMostTwentyPicturesOfOneText) {
    int requested = 0;
    QString text;
    // Each address is different, so the limit of 20 counts real requests and is not reached by
    // merging equal ones.
    for (int i = 0; i < 30; ++i) text += u"![p](https://example.org/%1.png) "_s.arg(i);
    MarkdownText many(
        text, {.textStyle = markdownTestStyle(), .imageLoader = [&](QUrl) -> QCoro::Task<std::optional<QImage>> {
                   ++requested;
                   co_return std::nullopt;
               }});
    many.resize(400, 400);
    many.show();
    testing_support::drainEvents();
    EXPECT_EQ(requested, 20);
}

struct OneLineCase {
    const char* name;
    QString markdown;
    QString plain;
};

class MarkdownOneLineText : public testing::TestWithParam<OneLineCase> {};

TEST_P(MarkdownOneLineText, DropsInlineMarksKeepsBlockMarks) {
    // Block marks stay, so a heading keeps its "# ". Ampersands and quotes are dropped without
    // closing the gap, which leaves two spaces in "cats  dogs".
    EXPECT_EQ(MarkdownOneLine::plainText(GetParam().markdown), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(MarkdownOneLine, MarkdownOneLineText,
                         testing::Values(OneLineCase{"Bold", u"a **bold** word"_s, u"a bold word"_s},
                                         OneLineCase{"Ampersand", u"cats & dogs"_s, u"cats  dogs"_s},
                                         OneLineCase{"Quotes", u"say \"hi\""_s, u"say hi"_s},
                                         OneLineCase{"Heading", u"# Title"_s, u"# Title"_s},
                                         OneLineCase{"Link", u"see [docs](https://x.org)"_s, u"see docs"_s},
                                         OneLineCase{"InlineHtml", u"<i>it</i>"_s, u"it"_s}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MarkdownOneLine, ElidesTheLastLineAndTakesItsId) {
    MarkdownOneLine line(u"**A very long title** that goes on and on and on"_s,
                         TextStyle{.fontSize = 16, .fontFamily = u"NunitoBold"_s}, 1, u"tid_title"_s);
    EXPECT_EQ(line.objectName(), u"tid_title"_s);
    // At a width of 60 the text would need several lines. A height of exactly one font line shows
    // that the limit of 1 holds, and the label's own font is measured so that the check follows
    // the given style.
    EXPECT_EQ(line.heightForWidth(60), QFontMetrics(line.font()).height());
}

}  // namespace
