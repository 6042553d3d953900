/*
 * Fetches the set from whichever process state is current at the call.
 */
#include "app/routing/dashboard_coach_mark_targets.h"

#include "app/utils/process_state.h"

DashboardCoachMarkTargets& DashboardCoachMarkTargets::current() {
    return ProcessState::current().get<DashboardCoachMarkTargets>();
}
