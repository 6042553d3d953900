#pragma once

#include "app/utils/enum_support.h"
#include "platform/value/value.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The kind of a date filter, in the order the dialogs list them.
KESTROVA_ENUM(DateSelectionType,
    any_time,
    today,
    yesterday,
    last_7_days,
    last_30_days,
    last_3_months,
    last_12_months,
    on,
    before,
    after,
    date_range)

namespace DateSelectionTypeExt {
// The localised title; the kinds picked on a calendar end with "...".
QString title(DateSelectionType type);
// Whether the user picks the dates of this kind on a calendar.
bool picksDays(DateSelectionType type);
}  // namespace DateSelectionTypeExt

// The date filter of a list: the committed kind and bounds, and the ones under edit
// in a dialog. An absent bound is open on that side. Each value notifies its own
// observers when it changes; the two actions notify once they have finished.
class CustomDateRange : public QObject {
    Q_OBJECT
public:
    explicit CustomDateRange(QObject* parent = nullptr);

    // A store whose choice and bounds are already committed.
    static std::unique_ptr<CustomDateRange> fromSelectionType(DateSelectionType choice, const platform::Timestamp& now);

    DateSelectionType selectionType() const { return selectionType_; }
    const std::optional<platform::Timestamp>& startDate() const { return startDate_; }
    const std::optional<platform::Timestamp>& endDate() const { return endDate_; }
    DateSelectionType tempSelectionType() const { return tempSelectionType_; }
    const std::optional<platform::Timestamp>& tempStartDate() const { return tempStartDate_; }
    const std::optional<platform::Timestamp>& tempEndDate() const { return tempEndDate_; }

    // Single writes, as the calendar of the date filters makes them.
    void setTempStartDate(const std::optional<platform::Timestamp>& value);
    void setTempEndDate(const std::optional<platform::Timestamp>& value);
    void setTempSelectionType(DateSelectionType value);

    // Sets the kind under edit and its initial bounds around today's start (app time
    // zone); the committed values stay.
    void updateSelection(DateSelectionType choice, const platform::Timestamp& now);
    // Commits the values under edit.
    void onSaveFilter();
    bool isTempSelectionValid() const;
    // The label of the committed filter.
    QString stringValueNew() const;
    // An independent store with the same six values.
    std::unique_ptr<CustomDateRange> copyWith() const;

    QString toString() const;

Q_SIGNALS:
    void selectionTypeChanged();
    void startDateChanged();
    void endDateChanged();
    void tempSelectionTypeChanged();
    void tempStartDateChanged();
    void tempEndDateChanged();

private:
    enum Field : unsigned { kSelection = 1, kStart = 2, kEnd = 4, kTempSelection = 8, kTempStart = 16, kTempEnd = 32 };
    template <typename T>
    void write(T& field, const T& value, Field which);
    void beginAction() { ++actionDepth_; }
    void endAction();
    void notify(unsigned fields);

    DateSelectionType selectionType_ = DateSelectionType::any_time;
    std::optional<platform::Timestamp> startDate_;
    std::optional<platform::Timestamp> endDate_;
    DateSelectionType tempSelectionType_ = DateSelectionType::any_time;
    std::optional<platform::Timestamp> tempStartDate_;
    std::optional<platform::Timestamp> tempEndDate_;
    int actionDepth_ = 0;
    unsigned pending_ = 0;
};
