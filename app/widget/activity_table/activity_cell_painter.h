#pragma once

#include "app/model/activity.h"
#include "app/widget/activity_cards/activity_stateless_widgets.h"

#include <QRect>
#include <QRectF>

class QPainter;
class QStyleOptionViewItem;

// The cells the activity tables of the activities page paint alike: the activity (its
// picture tile with the schedule's calendar mark, the consequence mark, name and tags, and
// the created-by-child ribbon) and its reward. Painted, never a widget per row.
namespace ActivityCellPainter {

struct ActivityLook {
    bool greyed = false;          // a finished activity's picture
    bool createdByChild = false;  // the ribbon over the cell's top right corner
};

inline constexpr int kTile = 48;
inline constexpr int kTileRadius = 16;

// The cell's content area, inside the row's padding.
QRect contentOf(const QStyleOptionViewItem& option);
// Whether the activity carries a consequence: a mode rule or lost rewards.
bool hasConsequence(const Activity& activity);

void paintActivity(QPainter& painter, const QStyleOptionViewItem& option, const Activity& activity,
                   const ActivityLook& look);
// The tokens and gems, small, with their pictures.
void paintRewards(QPainter& painter, const QStyleOptionViewItem& option, const Activity& activity);
// A round status badge with its white symbol, `side` across.
void paintBadge(QPainter& painter, const QRectF& area, ActivityStatelessWidgets::Badge badge);

}  // namespace ActivityCellPainter
