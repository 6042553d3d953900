/*
 * Sends a read failure to the shared LogService as an error, tagged with the class name and the
 * fixed method name "fromDocumentSnapshot".
 */
#include "app/model/calendar/calendar_log.h"

#include "app/services/log_service.h"

using namespace Qt::StringLiterals;

namespace CalendarLog {

void parseFailure(const QString& className, const QString& failure) {
    LogService::instance().error(failure, platform::ValueMap{{u"methodName"_s, u"fromDocumentSnapshot"_s}, {u"className"_s, className}});
}

}  // namespace CalendarLog
