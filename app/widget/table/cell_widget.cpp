#include "app/widget/table/cell_widget.h"

#include "app/constants/table_label.h"

std::optional<QColor> CellWidget::filterColor() const {
    if (filterType == FilterTypeEnum::NONE || columnName.isEmpty()) return std::nullopt;
    if (columnName == TableLabel::CREATED()) return QColor::fromRgba(0xFF212537);
    if (columnName == TableLabel::MODE() || columnName == TableLabel::ACTION()) return QColor::fromRgba(0xFFF58F00);
    if (columnName == TableLabel::DEVICE() || columnName == TableLabel::TYPE()) return QColor::fromRgba(0xFFE91C63);
    if (columnName == TableLabel::USER()) return QColor::fromRgba(0xFF008CEA);
    if (columnName == TableLabel::STATUS()) return QColor::fromRgba(0xFF19B24A);
    return std::nullopt;
}
