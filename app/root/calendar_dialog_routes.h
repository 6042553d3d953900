#pragma once

#include "app/dialogs/calendar/calendar_dialog.h"
#include "app/dialogs/transaction/manage_transaction_schedule_dialog.h"

class GlobalsProvider;
struct Openers;

// The calendar and balance-schedule dialogs, given what they use from the service
// container.
namespace CalendarDialogRoutes {

CalendarDialog::Dependencies calendarDialog(GlobalsProvider& container);
ManageTransactionScheduleDialog::Dependencies transactionSchedule(GlobalsProvider& container);
// Fills the calendar dialog's opener slot.
void fillOpeners(Openers& openers, GlobalsProvider& container);

}  // namespace CalendarDialogRoutes
