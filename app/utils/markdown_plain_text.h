#pragma once

#include <QString>

// Markdown turned into the text a reader sees: rendered to HTML by CommonMark, a line
// break added, then every tag and every character entity removed. So emphasis marks are
// gone, and a character that HTML writes as an entity ("&", "<", ">", '"') is gone too.
namespace MarkdownPlainText {

QString fromMarkdown(const QString& markdown);

}  // namespace MarkdownPlainText
