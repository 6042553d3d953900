/*
 * Turns an activity's status, its parent schedule and the viewer into the buttons and icons the
 * preview shows. Both functions work from their arguments alone and hold no state, so they can be
 * called in any order. An empty list means nothing is offered.
 */
#include "app/dialogs/activity/preview_activity_actions.h"

namespace PreviewActivityActions {

std::vector<FootButton> footButtons(bool manager, ActivityStatusEnum status) {
    switch (status) {
    case ActivityStatusEnum::done: return {};
    case ActivityStatusEnum::approved:
        if (manager) return {FootButton::reject};
        return {};
    case ActivityStatusEnum::approval_required:
        if (manager) return {FootButton::reject, FootButton::approve};
        return {FootButton::undo};
    case ActivityStatusEnum::due:
    case ActivityStatusEnum::in_progress:
    case ActivityStatusEnum::nearly_done:
    case ActivityStatusEnum::rejected: return {FootButton::complete};
    }
    // Reached only with a value outside the cases above, since each of them returns.
    return {};
}

std::vector<HeadEntry> headActions(const Activity& activity, const std::optional<Activity>& parentSchedule,
                                   bool parentLoaded, bool openerBar, const Viewer& viewer) {
    if (openerBar || !parentLoaded) return {};
    // Approved is settled before the parent schedule is looked at, so an approved occurrence gets
    // at most a remove that works on itself.
    if (activity.status == ActivityStatusEnum::approved) {
        if (activity.canBeDeleted(viewer.manager, viewer.selectedAvatarId)) return {{HeadAction::remove, false}};
        return {};
    }
    if (!parentSchedule) {
        if (viewer.manager) return {{HeadAction::edit, false}};
        // With no avatar selected nothing counts as own, and the short circuit keeps the empty
        // optional from being read.
        const bool own = viewer.selectedAvatarId && activity.isCreatedBy(*viewer.selectedAvatarId);
        if (own && !activity.copyFromActivityTemplate) return {{HeadAction::edit, false}};
        // Taken from the catalogue: the child may give it back, not rewrite it.
        if (own) return {{HeadAction::remove, false}};
        return {};
    }
    const bool ownSchedule = viewer.selectedAvatarId && parentSchedule->isCreatedBy(*viewer.selectedAvatarId);
    if (viewer.manager || ownSchedule) return {{HeadAction::remove, true}, {HeadAction::edit, true}};
    return {};
}

}  // namespace PreviewActivityActions
