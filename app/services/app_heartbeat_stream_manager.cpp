/*
 * Finds the holder in the process state and empties it for reuse; other owners of the stream keep
 * theirs.
 */
#include "app/services/app_heartbeat_stream_manager.h"

#include "app/utils/process_state.h"

AppHeartbeatStreamManager& AppHeartbeatStreamManager::instance() {
    return ProcessState::current().get<AppHeartbeatStreamManager>();
}

void AppHeartbeatStreamManager::dispose() {
    stream.reset();
    subscription = platform::Subscription();
}
