/*
 * Looks the registry up in the current process state on each call.
 */
#include "app/routing/openers.h"

#include "app/utils/process_state.h"

Openers& Openers::current() { return ProcessState::current().get<Openers>(); }
