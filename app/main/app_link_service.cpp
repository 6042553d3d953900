/*
 * Finds the link service through the process state that is current at the call.
 */
#include "app/main/app_link_service.h"

#include "app/utils/process_state.h"

AppLinkService& AppLinkService::instance() { return ProcessState::current().get<AppLinkService>(); }
