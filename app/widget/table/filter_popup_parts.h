#pragma once

#include "app/widget/table/table_filter.h"

#include <QString>

#include <functional>
#include <vector>

class CustomMenu;
class QHBoxLayout;
class QLabel;
class QWidget;

// What a column's filter popup hands its table: the column's entries, none for no filter.
using FilterPopupApply = std::function<void(std::vector<TableFilterEntry>)>;

// The popup's bold title: the column's label.
QLabel* filterPopupTitle(const QString& label, QWidget* popup);

// The popup's closing row: Cancel closes the menu, Apply (the default button) runs `onApply`.
QHBoxLayout* filterPopupButtons(QWidget* popup, CustomMenu& menu, const QString& cancelText, const QString& applyText,
                                std::function<void()> onApply);

// Hands the entries to the table and closes the menu. The apply may rebuild the table and
// the popup with it, so nothing of the popup is touched after it.
void applyFilterPopup(FilterPopupApply apply, CustomMenu& menu, std::vector<TableFilterEntry> entries);
