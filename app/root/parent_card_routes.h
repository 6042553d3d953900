#pragma once

#include "app/widget/user_card/full_styled_card.h"

#include <QString>

class GlobalsProvider;
class QWidget;

// The parent's card of one child, built from the service container: the family's live
// data from the state hub, the corrected clock, the awaited delete of a mode rule, the
// action log and the window's toasts.
namespace ParentCardRoutes {

FullStyledCard::Dependencies fullStyledCard(GlobalsProvider& container);
FullStyledCard* makeFullStyledCard(GlobalsProvider& container, const QString& avatarId, QWidget* parent);

}  // namespace ParentCardRoutes
