/*
 * Reports a failed document read through error, adding reader and class names.
 */
#include "app/model/record_log.h"

using namespace Qt::StringLiterals;

void RecordLog::readFailure(const QString& className, const QString& failure) {
    error(failure, platform::ValueMap{{u"methodName"_s, u"fromDocumentSnapshot"_s}, {u"className"_s, className}});
}
