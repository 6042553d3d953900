#pragma once

#include <QString>

// Where the calendar readers report a stored map they could not read.
namespace CalendarLog {
void parseFailure(const QString& className, const QString& failure);
}
