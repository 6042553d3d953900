#pragma once

#include "app/utils/enum_support.h"

// How a column can be filtered; the _DB kinds are applied by the screen's query, the
// others to the rows already loaded.
KESTROVA_ENUM(FilterTypeEnum, NONE, ENUM, DATE, DURATION, DATE_DB, ENUM_DB)
// A column's sort direction; only DESC inverts a comparison.
KESTROVA_ENUM(SortTypeEnum, ASC, DESC, NONE)
// The layout(s) in which a column's own filter control is shown.
KESTROVA_ENUM(CustomFilterVisibilityEnum, MOBILE, DESKTOP, BOTH)
// The layout(s) in which the search field is shown.
KESTROVA_ENUM(SearchBarVisibilityEnum, MOBILE, DESKTOP, EVERYWHERE, NONE)
// Carried by a screen's route arguments next to a preselected value; the table never reads it.
KESTROVA_ENUM(DataFilterTypeEnum, DATA_GRID, DB)

inline bool isDbFilterType(FilterTypeEnum type) {
    return type == FilterTypeEnum::DATE_DB || type == FilterTypeEnum::ENUM_DB;
}
