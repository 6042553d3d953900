/*
 * Gives table code a named function for each column heading, which keeps keys and pages out of the
 * callers. The functions are static and return the text by value, so no object is needed and a
 * heading already handed to a table stays as it was until the table asks again.
 */
#pragma once

#include "app/utils/loc_key.h"

#include <QString>

// Column labels of the data tables.
// Each is looked up at every read, so it follows the selected language at once.
class TableLabel {
public:
    // Renaming a function here does not touch the texts, since the keys are written out in the
    // definitions.
    static QString STATUS();
    static QString USER();
    static QString TYPE();
    static QString DEVICE();
    static QString ACTION();
    static QString MODE();
    static QString CREATED();
    static QString TIME_USED();
    static QString COUNT_OF_SESSIONS();
    static QString DATE();
    static QString SPENT();
    static QString EARNED();
    static QString START();
    static QString DESCRIPTION();
    static QString POCKET_MONEY();
    static QString GEMS();
    static QString TOKENS();
    static QString WHEN();
    static QString END_DATE();
    static QString START_DATE();
    static QString RESULT();
    static QString MULTIPLIERS();
    static QString DISCOUNT();
    static QString TOKEN_USED();
    static QString TOKEN_TIME();
    static QString COUNTED();
    static QString DURATION();
    static QString END();
    // Not a short form of FREE_TIME; the two read different keys.
    static QString FREE();
    static QString NAME();
    static QString ENABLE();
    static QString SCHEDULES();
    static QString AVATARS();
    static QString NOTE();
    static QString ACCOUNTS();
    static QString PIN_DEFINED();
    static QString EMAIL_VERIFIED();
    static QString DEVICES();
    static QString MODES();
    static QString FREE_TIME();
    static QString EMAIL();
    static QString RELEASE_GROUPS();
    // The headings from here on describe releases, and their texts sit with the application's
    // constants rather than with the shared words.
    static QString FORCE_UPDATE();
    static QString VERSION_AND_BUILD();
    static QString PLATFORM_NAME();
    static QString PREAMBLE();
};
