/*
 * Picks a column's tag colour by comparing its name with the TableLabel texts.
 */
#include "app/widget/table/cell_widget.h"

#include "app/constants/table_label.h"
#include "app/widget/theme/kit_colors.h"

std::optional<QColor> CellWidget::filterColor() const {
    if (filterType == FilterTypeEnum::NONE || columnName.isEmpty()) return std::nullopt;
    if (columnName == TableLabel::CREATED()) return KitColors::kTextInk;
    if (columnName == TableLabel::MODE() || columnName == TableLabel::ACTION()) return KitColors::kOrange;
    if (columnName == TableLabel::DEVICE() || columnName == TableLabel::TYPE()) return KitColors::kPink;
    if (columnName == TableLabel::USER()) return KitColors::kPrimary;
    if (columnName == TableLabel::STATUS()) return KitColors::kGreen;
    // A filterable column with any other label also ends here, so callers must handle an absent
    // colour even when a filter kind is set.
    return std::nullopt;
}
