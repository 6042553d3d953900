#pragma once

#include <QString>

// Titles of delete confirmations: "delete_confirmation_title" with a name in its
// "{}" (the name keeps its capital).
class ConfirmationTitle {
public:
    static QString item(const QString& name);

    static QString ACTIVITY();
    static QString ACTIVITY_TEMPLATE();
    static QString ACTIVITY_TEMPLATE_MULTI();
    static QString BONUS();
    static QString REWARD();
    static QString TIME_SLOT();
    static QString CALENDAR();
    static QString GOAL();
    static QString MODE_RULE();
    static QString SURVEY();
    static QString IMAGE();
    static QString RELEASE_NOTE();
    static QString RELEASE_NOTIFICATION();
};

// Messages of delete confirmations: "delete_confirmation_msg" with the name, in
// lower case, in its "{}".
class ConfirmationMessage {
public:
    static QString item(const QString& name);

    static QString ACTIVITY();
    static QString ACTIVITY_TEMPLATE();
    static QString ACTIVITY_TEMPLATE_MULTI();
    static QString REWARD();
    static QString TIME_SLOT();
    static QString CALENDAR();
    static QString GOAL();
    static QString MODE_RULE();
    static QString SURVEY();
    static QString IMAGE();
    static QString RELEASE_NOTE();
    static QString RELEASE_NOTIFICATION();
};
