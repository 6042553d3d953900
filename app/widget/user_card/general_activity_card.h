#pragma once

// The parent-side card of one activity lives with the other activity cards.
#include "app/widget/activity_cards/general_activity_card.h"
