#pragma once

#include "app/utils/enum_support.h"

// Whether the category picker chooses the categories a mode allows or those it blocks.
KESTROVA_ENUM(SelectAppCategoryViewType, ALLOW_APP_CATEGORIES, RESTRICT_APP_CATEGORIES)
