#pragma once

#include <QString>

// Text written by any device of the family (a reason, a renamed mode), placed into a
// markdown text that the application composes: every markdown and HTML punctuation mark
// is escaped and line breaks become blanks, so the text shows as written and can never
// add a link, a picture, emphasis or a new block.
namespace MarkdownEscape {
QString escape(const QString& text);
}  // namespace MarkdownEscape
