#pragma once

#include "app/utils/loc_key.h"

#include <QString>

// Labels of form fields.
// Each is looked up at every read, so it follows the selected language at once.
class FieldPlaceholder {
public:
    static QString NAME();
    static QString SURNAME();
    static QString TITLE_OPTIONAL();
    static QString RECURRENCE();
    static QString MONTH();
    static QString WARNING();
    static QString MULTIPLIER();
    static QString UN_ALLOWED_MULTIPLIER();
    static QString ALLOW_CONCURRENCY();
    static QString MAX_ALLOWED_TIME();
    static QString USER_BASE_TIME();
    static QString VALIDATION();
    static QString VERSION();
    static QString BUILD_NUMBER();
    static QString BUILD_URL();
    static QString RELEASE_NOTE_PREAMBLE();
    static QString RELEASE_NOTE_ITEMS();
    static QString RELEASE_NOTE_POSTSCRIPT();
};
