#pragma once

#include "app/extensions/custom_date_range.h"
#include "app/widget/table/cell_widget.h"
#include "app/widget/table/table_filter.h"
#include "app/widget/table/table_rows.h"

#include <QDateTime>
#include <QLocale>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

// The phone layout's filters in one sheet: a working copy of the table's entries, edited
// column by column (choices for dates, ticks for values; durations are not edited on
// phones), handed back whole on Apply. Reset restores the table's defaults; the close
// control drops the copy.
class MobileFilterDialog : public QWidget {
    Q_OBJECT
public:
    using Apply = std::function<void(std::vector<TableFilterEntry>)>;
    struct Dependencies {
        std::function<QDateTime()> dateTimeNow;
        QLocale locale;
        // A choice column's distinct values as the table counted them; absent: each row's
        // value is read when the sheet opens.
        std::function<std::optional<std::vector<TableValue>>(const QString& label)> distinctValues;
    };

    MobileFilterDialog(std::vector<CellWidget> columns, std::shared_ptr<const TableRows> allItems,
                       std::vector<TableFilterEntry> activeFilters, std::vector<TableFilterEntry> defaultFilters,
                       Apply apply, std::function<void()> reset, Dependencies dependencies, QWidget* parent = nullptr);

    const std::vector<TableFilterEntry>& workingFilters() const { return working_; }
    bool isExpanded(const QString& label) const;
    void toggleExpanded(const QString& label);
    bool isTagRemovable(const TableFilterEntry& entry) const;
    void removeEntry(const TableFilterEntry& entry);
    // A value line of an ENUM column ticked or not; "any" clears the column.
    void toggleValue(const QString& label, const TableValue& value);
    void clearColumn(const QString& label);
    // A date choice: a calendar choice opens the date dialog over the sheet, the others
    // apply at once (any_time clears the column).
    void chooseDate(const QString& label, DateSelectionType choice);
    // What the date dialog gave for a column; none: closed without a range.
    void onDateDialogResult(const QString& label, const CustomDateRange& base, std::optional<QVariant> result);

    void onApply();
    void onReset();
    void onClose();

private:
    const CellWidget* column(const QString& label) const;
    void replaceColumn(const QString& label, std::optional<TableFilterValue> value);
    void rebuild();
    QWidget* enumList(const CellWidget& column);
    QWidget* dateList(const CellWidget& column);
    void finish();

    std::vector<CellWidget> columns_;
    std::shared_ptr<const TableRows> allItems_;
    std::vector<TableFilterEntry> working_;
    std::vector<TableFilterEntry> defaults_;
    Apply apply_;
    std::function<void()> reset_;
    Dependencies dependencies_;
    std::vector<std::pair<QString, bool>> expanded_;
    QWidget* content_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
};
