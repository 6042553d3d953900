#pragma once

#include <QString>

// Where the UI-test harness writes: console lines go to standard output (a
// continuous-integration driver reads them there, not in the App's log); severe lines
// name their logger and go through the App's message handler as errors.
namespace AutomationConsole {

void print(const QString& line);
void severe(const QString& logger, const QString& message);

}  // namespace AutomationConsole
