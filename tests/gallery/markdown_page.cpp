/*
 * Shows MarkdownText with plain, formatted, empty, shortened, raw HTML and list samples, and
 * MarkdownOneLine with a sentence meant to be elided. Fixed widths make wrapping and eliding
 * independent of the page's layout.
 */
#include "app/widget/markdown/markdown_one_line.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "tests/gallery/gallery_registry.h"

using namespace Qt::StringLiterals;

namespace {
// With no maxLength the widget gets an empty optional, meaning no limit, rather than a limit of
// zero.
MarkdownText* galleryMarkdown(const QString& text, std::optional<int> maxLength = std::nullopt) {
    auto* widget = new MarkdownText(
        text, {.textStyle = TextStyle{.color = KitColors::kText, .fontSize = 14}, .maxLength = maxLength});
    widget->setFixedWidth(300);
    return widget;
}

QWidget* buildMarkdownGalleryPage() {
    auto* oneLine =
        new MarkdownOneLine(u"**Homework** before the game, & then *dinner* with the family"_s,
                            TextStyle{.color = KitColors::kText, .fontSize = 16, .fontFamily = KitFonts::kBold}, 1);
    // Narrower than the sentence at font size 16, so that the end has to be elided.
    oneLine->setFixedWidth(260);
    // The sample for the cut is 37 characters repeated four times, 148 in all, and so well over
    // its limit of 60.
    return gallery::page(
        {gallery::section(
             u"MarkdownText"_s,
             {{u"plain"_s, galleryMarkdown(u"Tidy your room before dinner"_s)},
              {u"markdown"_s, galleryMarkdown(u"# Reading\nRead **20 pages** of a book, then tell us *what* happened. "
                                              "See [the library](https://example.org)."_s)},
              {u"empty"_s, galleryMarkdown(QString())}}),
         gallery::section(
             u"Cut and HTML"_s,
             {{u"cut at 60"_s, galleryMarkdown(QString(u"Practise the piano for half an hour. "_s).repeated(4), 60)},
              {u"raw HTML stays text"_s, galleryMarkdown(u"<b>not bold</b> and **bold**"_s)},
              {u"list"_s, galleryMarkdown(u"1. Wash up\n2. Dry\n3. Put away (all of it)"_s)}}),
         gallery::section(u"MarkdownOneLine"_s, {{u"elided"_s, oneLine}})});
}
}  // namespace

KESTROVA_GALLERY_PAGE(markdown, buildMarkdownGalleryPage)
