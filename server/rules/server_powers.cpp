#include "server/rules/server_powers.h"

namespace server {

namespace {
thread_local int depth = 0;
}

ServerPowers::ServerPowers() { ++depth; }

ServerPowers::~ServerPowers() { --depth; }

bool ServerPowers::active() { return depth > 0; }

}  // namespace server
