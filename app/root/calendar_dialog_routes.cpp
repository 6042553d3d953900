/*
 * Gives the calendar and balance-schedule dialogs their time and ids, and fills the slot through
 * which other code opens the calendar dialog. The time is read from the corrected clock at each
 * call, so a correction made while a dialog is open still counts.
 */
#include "app/root/calendar_dialog_routes.h"

#include "app/main/globals_provider.h"
#include "app/routing/openers.h"
#include "app/services/time_service.h"
#include "app/services/uuid_service.h"

CalendarDialog::Dependencies CalendarDialogRoutes::calendarDialog(GlobalsProvider& container) {
    const CorrectedClock& clock = container.timeService().clock();
    return {.now = [&clock] { return clock.dateTimeNow(); },
            .newUuid = [&container] { return container.uuidService().generateUUID(); }};
}

ManageTransactionScheduleDialog::Dependencies CalendarDialogRoutes::transactionSchedule(GlobalsProvider& container) {
    const CorrectedClock& clock = container.timeService().clock();
    return {.now = [&clock] { return clock.dateTimeNow(); }};
}

void CalendarDialogRoutes::fillOpeners(Openers& openers, GlobalsProvider& container) {
    // The slot keeps a reference to the container, which therefore has to outlive it.
    openers.calendarDialog = [&container](QWidget* from, const Calendar& calendar) {
        return CalendarDialog::open(from, calendar, calendarDialog(container));
    };
}
