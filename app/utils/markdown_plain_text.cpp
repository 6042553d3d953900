/*
 * Renders markdown to HTML and strips the markup with one pattern: "**a** & b" ends as "a  b" and
 * two line breaks.
 */
#include "app/utils/markdown_plain_text.h"

#include <QRegularExpression>

#include <cstdlib>
#include <memory>

#include <cmark.h>

using namespace Qt::StringLiterals;

namespace {

// The renderer returns a malloc'ed buffer, which must go to free() and not to delete.
struct MarkdownPlainTextFree {
    void operator()(char* text) const { std::free(text); }
};

const QRegularExpression& markdownPlainTextMarkup() {
    static const QRegularExpression markup(u"<[^>]*>|&[^;]+;"_s);
    return markup;
}

}  // namespace

QString MarkdownPlainText::fromMarkdown(const QString& markdown) {
    const QByteArray utf8 = markdown.toUtf8();
    // CMARK_OPT_DEFAULT leaves raw HTML in place, as the tags are stripped right after.
    const std::unique_ptr<char, MarkdownPlainTextFree> html(
        cmark_markdown_to_html(utf8.constData(), size_t(utf8.size()), CMARK_OPT_DEFAULT));
    // Without a rendering the result is null, lacking even the added line break.
    if (!html) return QString();
    QString text = QString::fromUtf8(html.get());
    text.append(u'\n');
    return text.remove(markdownPlainTextMarkup());
}
