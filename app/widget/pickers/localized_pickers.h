#pragma once

#include "app/extensions/time_of_day.h"
#include "app/utils/lang_enum.h"

#include <QDate>
#include <QLocale>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;
class TimePickerPanel;

// The date and time pickers in the App's language rather than the system's, opened as
// layers of the popup stack over the window of `context`. Each gives none when dismissed
// (Esc, Cancel, or `context` destroyed first).
namespace LocalizedPickers {

// The locale whose language code is the language's.
QLocale localeFor(LangEnum language);

// Object names of the pickers' parts, for tests and the UI-test harness.
inline constexpr char16_t kDateCalendarId[] = u"tid_date_picker_calendar";
inline constexpr char16_t kDateOkId[] = u"tid_date_picker_ok";
inline constexpr char16_t kDateCancelId[] = u"tid_date_picker_cancel";

// The date picker's content: the calendar with Cancel and OK, which finish the popup
// layer holding it with the chosen QDate (Enter or a double click on a day too).
QWidget* datePickerPanel(QDate firstDate, QDate initialDate, const QLocale& locale, QDate lastDate);

}  // namespace LocalizedPickers

// A day between `firstDate` and `lastDate`, starting on `initialDate`.
QCoro::Task<std::optional<QDate>> showLocalizedDatePicker(QWidget* context, QDate firstDate, QDate initialDate,
                                                          LangEnum language, QDate lastDate);

// A time of day starting at `initialTime`. `builder`, when given, gets the localised
// picker and returns what to show instead (for example the picker forced to 24 hours).
using TimePickerBuilder = std::function<QWidget*(QWidget* context, TimePickerPanel* picker)>;
QCoro::Task<std::optional<TimeOfDay>> showLocalizedTimePicker(QWidget* context, TimeOfDay initialTime,
                                                              LangEnum language, TimePickerBuilder builder = {});
