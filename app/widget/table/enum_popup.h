#pragma once

#include "app/widget/table/filter_popup_parts.h"

#include <QAbstractListModel>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class CustomMenu;
class QCheckBox;
class QLineEdit;
class QListView;

// The choice filter of a column: ticks over the column's distinct values (a list value
// offers each element), "any" for no filter, a search over them from 7 values on. The
// values are lines of one list view over a model, so a column of ten thousand values
// makes no widget per value.
class EnumPopup : public QWidget {
    Q_OBJECT
public:
    using Apply = FilterPopupApply;

    static constexpr int kSearchFrom = 7;
    // How the values come: each row's values (lists, repeats), or already the distinct
    // values in the popup's order (as the table counted them).
    enum class Given { RowValues, DistinctSorted };

    EnumPopup(QString label, const std::vector<TableValue>& values, const std::vector<TableFilterEntry>& current,
              Apply apply, CustomMenu& menu, QWidget* parent = nullptr, Given given = Given::RowValues);

    // The offered values: the elements of list values, each once, first seen first.
    static std::vector<TableValue> offeredValues(const std::vector<TableValue>& values);
    // What a value's line and tag read.
    static QString titleOf(const TableValue& value);

    // The values offered anew (the table counted its rows after the popup opened).
    void setValues(const std::vector<TableValue>& values, Given given = Given::RowValues);
    const std::vector<TableValue>& listOfItems() const { return items_; }
    const std::vector<TableValue>& selected() const { return selected_; }
    // The offered values shown for the search, in their sort order.
    const std::vector<TableValue>& visible() const { return visible_; }
    // The list of the shown values, each line a tick box.
    QListView& valuesView() const { return *view_; }
    bool isSelected(const TableValue& value) const;
    void toggle(const TableValue& value, bool on);
    void onTextSearch(const QString& text);
    void onApply();

private:
    class Lines;
    void onFilter();
    void addSearch();

    QString label_;
    Apply apply_;
    CustomMenu& menu_;
    std::vector<TableValue> items_;
    bool itemsSorted_ = false;
    std::vector<TableValue> selected_;  // in the order ticked
    std::vector<TableValue> visible_;
    QString searchText_;
    QLineEdit* search_ = nullptr;
    QCheckBox* any_ = nullptr;
    QListView* view_ = nullptr;
    Lines* lines_ = nullptr;
};
