/*
 * Keeps one flag in the current ProcessState, so callers under the same state share the setting.
 */
#include "app/widget/kit_motion.h"

#include "app/utils/process_state.h"

namespace {
struct KitMotionSetting {
    bool reduced = false;
};
}  // namespace

bool KitMotion::reduced() { return ProcessState::current().get<KitMotionSetting>().reduced; }

void KitMotion::setReduced(bool reduced) { ProcessState::current().get<KitMotionSetting>().reduced = reduced; }
