#pragma once

#include "app/widget/live_source.h"

#include <QString>

#include <functional>

// The three facts about the signed-in person that screens branch on, as the selection
// holder publishes them, plus where a screen reports a start that failed. The route
// fills them from the service container.
struct AccountFacts {
    LiveSource<bool> isSuperAdmin;                         // a staff member of the service; no value until known
    LiveSource<bool> isManager;                            // manages the current family account
    LiveSource<QString> accountId;                         // the current family account; none when not chosen
    std::function<void(const QString& message)> logError;  // the application's log
};
