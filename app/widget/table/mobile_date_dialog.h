#pragma once

#include "app/extensions/custom_date_range.h"

#include <QDateTime>
#include <QLocale>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

// The phone filter's calendar over its sheet: edits its own copy of a date range, so
// closing it without Apply leaves the filter as it was. Apply ends its popup layer with
// the range (rangeResult), the close button with nothing.
class MobileDateDialog : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QDateTime()> dateTimeNow;
        QLocale locale;
    };

    MobileDateDialog(const CustomDateRange& range, Dependencies dependencies, QWidget* parent = nullptr);

    CustomDateRange& selectedDateRange() { return *range_; }
    // The layer's result for a range, and the range it stands for.
    static QVariant rangeResult(const CustomDateRange& range);
    static void readRangeResult(const QVariant& result, CustomDateRange& into);

private:
    void finish(std::optional<QVariant> result);

    std::unique_ptr<CustomDateRange> range_;
};
