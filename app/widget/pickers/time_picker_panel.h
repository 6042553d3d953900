#pragma once

#include "app/extensions/time_of_day.h"

#include <QLocale>
#include <QWidget>

class QComboBox;
class QSpinBox;

// The hour and minute picker: two spin boxes (and AM/PM where the locale writes 12-hour
// times) with Cancel and OK. It finishes the popup layer that holds it with the chosen
// time of day (as the minutes since midnight), or none.
class TimePickerPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr char16_t kHourId[] = u"tid_time_picker_hour";
    static constexpr char16_t kMinuteId[] = u"tid_time_picker_minute";
    static constexpr char16_t kPeriodId[] = u"tid_time_picker_period";
    static constexpr char16_t kOkId[] = u"tid_time_picker_ok";
    static constexpr char16_t kCancelId[] = u"tid_time_picker_cancel";

    TimePickerPanel(TimeOfDay initial, QLocale locale, QWidget* parent = nullptr);

    // Whether the locale writes times with AM/PM.
    static bool localeUses12Hours(const QLocale& locale);

    void setUse24HourFormat(bool use24Hours);
    bool uses24HourFormat() const { return use24Hours_; }

    TimeOfDay time() const;
    void setTime(TimeOfDay time);

    // Closes the layer with the shown time / with none.
    void accept();
    void reject();

private:
    void applyFormat();

    QLocale locale_;
    bool use24Hours_;
    QSpinBox* hour_ = nullptr;
    QSpinBox* minute_ = nullptr;
    QComboBox* period_ = nullptr;
};
