#pragma once

#include "app/utils/loc_key.h"

#include <QString>

// Tooltips shared by several screens.
// Each is looked up at every read, so it follows the selected language at once.
class Tooltips {
public:
    static QString AVATAR_NAME();
    static QString USER_TYPE();
    static QString TRUST_LEVEL();
    static QString MINUTES_PER_TOKEN();
    static QString MAXIMUM_TOKEN_DEBT_ALLOWED();
    static QString MAXIMUM_MONEY_DEBT_ALLOWED();
};
