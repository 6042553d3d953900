#pragma once

#include "app/model/activity.h"

#include <QString>

#include <optional>
#include <vector>

// Which actions the activity preview offers, decided from the viewer and the activity
// alone so the rules can be checked without the screen.
namespace PreviewActivityActions {

// The buttons at the foot of the card.
enum class FootButton { reject, approve, complete, undo };
// The icons beside the title.
enum class HeadAction { remove, edit };

// Who looks at the activity and what is known about it.
struct Viewer {
    bool manager = false;
    std::optional<QString> selectedAvatarId;
};

// The foot's buttons in the order they stand, for the activity's status.
std::vector<FootButton> footButtons(bool manager, ActivityStatusEnum status);

// A head action and whether it works on the parent schedule (an occurrence's delete
// and edit) rather than on the activity itself.
struct HeadEntry {
    HeadAction action;
    bool onParentSchedule = false;

    friend bool operator==(const HeadEntry&, const HeadEntry&) = default;
};

// The head actions in the order they stand. None while the parent schedule is being
// read (`parentLoaded` false) and none when the opener brought its own action bar.
std::vector<HeadEntry> headActions(const Activity& activity, const std::optional<Activity>& parentSchedule,
                                   bool parentLoaded, bool openerBar, const Viewer& viewer);

}  // namespace PreviewActivityActions
