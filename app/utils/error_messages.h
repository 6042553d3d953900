/*
 * Declares the validation texts as static functions, so they are used without an object and give
 * each caller its own QString. A text kept by a caller stays in the language it was read in; to
 * follow a language change, call the function again when the message is shown.
 */
#pragma once

#include "app/utils/loc_key.h"

#include <QString>

// Validation error messages.
// Each is looked up at every read, so it follows the selected language at once.
class ErrorMessages {
public:
    // A new message needs a declaration here and a definition in the source file that names its
    // key; a key alone is not reachable through this class.
    static QString REQUIRED();
    static QString NAME();
    static QString SURNAME();
    static QString NICK_NAME();
    static QString NICKNAME_MIN();
    static QString MAX_LENGTH();
    static QString EMAIL();
    static QString EMAIL_EMPTY();
    static QString EMAIL_ALREADY_USE();
    static QString PASSWORD();
    static QString MIN_PASSWORD_LENGTH();
    static QString PASSWORD_SMALL_AZ();
    static QString PASSWORD_BIG_AZ();
    static QString PASSWORD_09();
    static QString PASSWORDS_DOES_NOT_MATCH();
    static QString PIN();
    static QString ADD_REWARD();
    static QString SELECT_REWARD();
    static QString NAME_FOR_REWARD();
    static QString TOKENS_INTO_ONE_GEM();
    static QString MIN_TOKENS_INTO_ONE_GEM();
    static QString MAX_TOKENS_INTO_ONE_GEM();
    static QString GEMS_INTO_ONE_MONEY();
    static QString MIN_GEMS_INTO_ONE_MONEY();
    static QString MAX_GEMS_INTO_ONE_MONEY();
    static QString FAMILY_STEPS_PER_TOKEN();
    static QString MIN_FAMILY_STEPS_PER_TOKEN();
    static QString MAX_FAMILY_STEPS_PER_TOKEN();
    static QString AVATAR_CONFIG();
    static QString AVATAR_CONFIG_DEBT();
    static QString TRUST_LEVEL();
    static QString COMPARE_TIME();
    static QString INTEGER();
    static QString INTEGER_ZERO_OR_GREATER();
    static QString INVALID_VERSION_NUMBER();
    static QString INVALID_URL();
    static QString INVALID_KEYS();
    static QString NO_VERSIONS();
};
