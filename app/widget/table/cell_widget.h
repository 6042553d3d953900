#pragma once

#include "app/widget/table/table_enums.h"
#include "app/widget/table/table_filter.h"
#include "app/widget/table/table_rows.h"
#include "app/widget/table/table_value.h"

#include <QColor>
#include <QString>

class QPainter;
class QStyleOptionViewItem;
class QWidget;

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// One column of a table, over rows as indexes into a received list (the typed front
// turns a record function into these). Every part is optional.
struct CellWidget {
    using ValueOf = std::function<TableValue(const TableRows&, int row)>;

    QString columnName;  // the header label and the key of the column's filter and sort entries
    FilterTypeEnum filterType = FilterTypeEnum::NONE;
    ValueOf getValue;
    bool sortable = false;
    std::function<std::vector<TableFilterValue>()> defaultFilterValues;
    std::optional<std::pair<int, SortTypeEnum>> defaultSortValue;  // (priority, direction)
    CustomFilterVisibilityEnum customFilterVisibilityEnum = CustomFilterVisibilityEnum::MOBILE;
    bool showTagsInBarFilter = true;
    std::function<int(const TableValue&, const TableValue&)> sortComparator;
    std::function<int(const TableRows&, int rowA, int rowB)> entitySortComparator;  // before sortComparator
    double width = 1.0;
    // The text a cell shows; the value's text when not given.
    std::function<QString(const TableRows&, int row)> cellText;
    // The colour of a cell's text; the palette's when not given or invalid.
    std::function<QColor(const TableRows&, int row)> cellColor;
    // Paints a cell's content in place of its text (a picture, several lines); the row's
    // fills are painted first. Runs on the UI thread, for the rows on screen only.
    std::function<void(QPainter&, const QStyleOptionViewItem&, const TableRows&, int row)> cellPainter;
    // A fixed widget shown as the column's header instead of its label and controls.
    std::function<QWidget*(QWidget* parent)> widget;
    // A real control for a row's cell (a switch, a button). It exists only while the cell's
    // row is hovered or current; the cell is painted as text the rest of the time.
    std::function<QWidget*(QWidget* parent, const TableRows&, int row)> cellEditor;
    // A cell's tooltip; none when not given or empty.
    std::function<QString(const TableRows&, int row)> cellToolTip;

    bool isDBFilter() const { return isDbFilterType(filterType); }
    // The share of the row's width: the integer part of width × 100.
    int flex() const { return int(width * 100); }
    // The colour of the column's tags, from its label; none without a filter kind or label.
    std::optional<QColor> filterColor() const;
};
