/*
 * Puts a backslash before each punctuation mark, the backslash included, and flattens line breaks
 * and tabs: "a*b" becomes "a\*b".
 */
#include "app/utils/markdown_escape.h"

using namespace Qt::StringLiterals;

QString MarkdownEscape::escape(const QString& text) {
    // The ASCII punctuation that CommonMark lets a backslash escape.
    static const QString punctuation = u"\\`*_{}[]()<>#+-.!|~\"'$%&,/:;=?@^"_s;
    QString out;
    out.reserve(text.size() + text.size() / 4);
    for (const QChar c : text) {
        // Replaced one by one, so "\r\n" gives two blanks.
        if (c == u'\n' || c == u'\r' || c == u'\t') {
            out.append(u' ');
            continue;
        }
        if (punctuation.contains(c)) out.append(u'\\');
        out.append(c);
    }
    return out;
}
