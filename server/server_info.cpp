/*
 * Answers with a constant, so no server need be running.
 */
#include "server/server_info.h"

namespace server {

QString serverVersion() { return QStringLiteral("1"); }

}  // namespace server
