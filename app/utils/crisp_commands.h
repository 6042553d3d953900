#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// The chat page's commands that set who is chatting and the session strings, one per
// line. Every value is written as a JSON string literal, so no text (quotes, backslashes,
// line breaks, U+2028, "</script>") can end the string or the script early.
namespace CrispCommands {

QString build(const std::optional<QString>& nickname, const std::optional<QString>& email,
              const std::vector<std::pair<QString, QString>>& sessionStrings);

// The text as a JavaScript string literal.
QString literal(const QString& text);

// Asks the page whether the chat script is ready.
QString readinessProbe();
// Starts a new conversation in the page.
QString sessionReset();
// Answers the chat session's id, "" without one.
QString sessionIdProbe();

}  // namespace CrispCommands
