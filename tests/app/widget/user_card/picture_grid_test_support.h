#pragma once

#include "app/widget/user_card/picture_grid_view.h"
#include "tests/support/test_support.h"

#include <QTest>

// Clicks and keys on a picture grid's cells, found by their names.
namespace picture_grid_test {

inline QModelIndex cell(const PictureGridView& grid, const QString& name) { return grid.indexNamed(name); }

// A click on the cell named `name`, at `offset` from its top left (its middle when not given).
inline bool clickCell(PictureGridView& grid, const QString& name, std::optional<QPoint> offset = std::nullopt) {
    const QModelIndex index = grid.indexNamed(name);
    if (!index.isValid()) return false;
    grid.scrollTo(index);
    const QRect rect = grid.visualRect(index);
    const QPoint at = offset ? rect.topLeft() + *offset : rect.center();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    testing_support::drainEvents();
    return true;
}

inline bool selected(const PictureGridView& grid, const QString& name, int role) {
    return grid.indexNamed(name).data(role).toBool();
}

}  // namespace picture_grid_test
