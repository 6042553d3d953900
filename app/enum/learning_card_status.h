#pragma once

#include "app/utils/enum_support.h"

// Where a learning card stands for the parent: to be read, carried out and waiting for
// the parent's rating, or finished.
KESTROVA_ENUM(LearningCardStatus, ACTIVE, HISTORY, WAITING_REVIEW)
