#include "app/model/calendar/calendar_log.h"

#include <QDebug>

namespace CalendarLog {

void parseFailure(const QString& className, const QString& failure) {
    qWarning().noquote() << className << u"fromDocumentSnapshot:" << failure;
}

}  // namespace CalendarLog
