/*
 * Logs each reported message as an unquoted warning, dropping the extra info.
 */
#include "server/reactions/reaction_log.h"

Q_LOGGING_CATEGORY(lcReactions, "kestrova.server.reactions")

namespace server {

void ReactionLog::error(const QString& message, const ExtraInfo&) { qCWarning(lcReactions).noquote() << message; }

}  // namespace server
