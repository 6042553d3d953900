#pragma once

#include "app/extensions/custom_date_range.h"
#include "app/widget/table/filter_popup_parts.h"

#include <QDateTime>
#include <QLocale>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class CalendarWidget;
class CustomMenu;
class QHBoxLayout;
class QRadioButton;

// The date filter of a column: a choice of ranges, with a calendar beside it for the
// choices whose days the user picks. It resumes the range its menu keeps, else the
// column's entry, else "any time".
class DatePopup : public QWidget {
    Q_OBJECT
public:
    using Apply = FilterPopupApply;
    struct Dependencies {
        std::function<QDateTime()> dateTimeNow;  // the corrected clock in the family's zone
        QLocale locale;
    };

    DatePopup(QString label, std::optional<TableFilterEntry> current, Apply apply, CustomMenu& menu,
              std::vector<DateSelectionType> choices, Dependencies dependencies, QWidget* parent = nullptr);

    CustomDateRange& selectedDateRange() { return range_; }
    bool hasSideCalendar() const;
    CalendarWidget* calendar() const { return calendar_; }
    void choose(DateSelectionType choice);
    void onApply();

    // A committed range as a filter's value, and back into a range store.
    static TableDateRange toFilterValue(const CustomDateRange& range);
    static void load(CustomDateRange& range, const TableDateRange& value);

private:
    void keep();
    void refresh();

    QString label_;
    Apply apply_;
    CustomMenu& menu_;
    Dependencies dependencies_;
    CustomDateRange range_;
    std::vector<QRadioButton*> radios_;
    QHBoxLayout* body_ = nullptr;
    CalendarWidget* calendar_ = nullptr;
};
