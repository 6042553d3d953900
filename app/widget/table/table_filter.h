#pragma once

#include "app/extensions/custom_date_range.h"
#include "app/widget/table/custom_duration.h"
#include "app/widget/table/table_enums.h"
#include "app/widget/table/table_value.h"

#include <QString>

#include <optional>
#include <variant>

// A committed date range of a filter; an absent bound is open on that side. Both ends count.
struct TableDateRange {
    std::optional<qint64> startMs;
    std::optional<qint64> endMs;
    DateSelectionType choice = DateSelectionType::date_range;  // what the user chose, for the tag and popup
    friend bool operator==(const TableDateRange&, const TableDateRange&) = default;
};

// A duration range of a filter in whole milliseconds; both ends count.
struct TableDurationRange {
    qint64 minMs = 0;
    qint64 maxMs = 0;
    std::optional<CustomDuration> duration;  // what the user typed, for the tag and popup
    static TableDurationRange of(const CustomDuration& d) { return {d.minAsDurationMs(), d.maxAsDurationMs(), d}; }
    friend bool operator==(const TableDurationRange&, const TableDurationRange&) = default;
};

using TableFilterValue = std::variant<TableValue, TableDateRange, TableDurationRange>;

// One active filter: a column's label and one value. Several entries of one column are
// alternatives; entries of different columns must all pass.
struct TableFilterEntry {
    QString label;
    TableFilterValue value;
    friend bool operator==(const TableFilterEntry&, const TableFilterEntry&) = default;
};

// One sort key: a column's label and its direction.
struct TableSortEntry {
    QString label;
    SortTypeEnum direction = SortTypeEnum::ASC;
    friend bool operator==(const TableSortEntry&, const TableSortEntry&) = default;
};
