#pragma once

#include "app/utils/loc_key.h"

#include <QString>

// Titles of the add and edit dialogs.
// Each is looked up at every read, so it follows the selected language at once.
class DialogTitle {
public:
    static QString ACTIVITY_ADD();
    static QString ACTIVITY_EDIT();
    static QString ACTIVITY_ADD_TEMPLATE();
    static QString ACTIVITY_EDIT_TEMPLATE();
    static QString CALENDAR_ADD();
    static QString CALENDAR_EDIT();
    static QString GOAL_ADD();
    static QString GOAL_EDIT();
    static QString MODE_RULE_ADD();
    static QString MODE_RULE_EDIT();
    static QString ACCOUNT_EDIT();
    static QString RELEASE_NOTES_ADD();
    static QString RELEASE_NOTES_EDIT();
    static QString RELEASE_NOTIFICATION_ADD();
    static QString RELEASE_NOTIFICATION_EDIT();
};
