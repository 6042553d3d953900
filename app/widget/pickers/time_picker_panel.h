#pragma once

#include "app/extensions/time_of_day.h"

#include <QLocale>
#include <QWidget>

class QComboBox;
class QLabel;
class QSpinBox;

// The hour and minute picker: two labelled spin boxes (and AM/PM where the locale writes
// 12-hour times) with Cancel and OK. It finishes the popup layer that holds it with the
// chosen time of day (as the minutes since midnight), or none. As a duration picker it
// asks for hours and minutes of a length, always in 24 hours.
class TimePickerPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr char16_t kHourId[] = u"tid_time_picker_hour";
    static constexpr char16_t kMinuteId[] = u"tid_time_picker_minute";
    static constexpr char16_t kPeriodId[] = u"tid_time_picker_period";
    static constexpr char16_t kOkId[] = u"tid_time_picker_ok";
    static constexpr char16_t kCancelId[] = u"tid_time_picker_cancel";
    static constexpr char16_t kTitleId[] = u"tid_time_picker_title";
    static constexpr char16_t kHourLabelId[] = u"tid_time_picker_hour_label";
    static constexpr char16_t kMinuteLabelId[] = u"tid_time_picker_minute_label";

    TimePickerPanel(TimeOfDay initial, QLocale locale, QWidget* parent = nullptr);

    // Whether the locale writes times with AM/PM.
    static bool localeUses12Hours(const QLocale& locale);

    void setUse24HourFormat(bool use24Hours);
    bool uses24HourFormat() const { return use24Hours_; }
    // Picks a length rather than a time of day: 24 hours, and the title and labels say so.
    void showAsDuration();

    TimeOfDay time() const;
    void setTime(TimeOfDay time);

    // Closes the layer with the shown time / with none.
    void accept();
    void reject();

private:
    void applyFormat();
    void nameFields(const QString& hours, const QString& minutes);

    QLocale locale_;
    bool use24Hours_;
    QLabel* title_ = nullptr;
    QLabel* hourLabel_ = nullptr;
    QLabel* minuteLabel_ = nullptr;
    QLabel* colon_ = nullptr;
    QSpinBox* hour_ = nullptr;
    QSpinBox* minute_ = nullptr;
    QComboBox* period_ = nullptr;
};
