/*
 * Sorts the states of a user card into those that count as errors and those that don't, for
 * callers that need only this yes or no.
 */
#include "app/enum/user_card_header_type.h"

bool UserCardHeaderTypeExt::isError(UserCardHeaderType type) {
    // Each state is listed without a default, so a compiler can warn when a new one hasn't been
    // sorted.
    switch (type) {
    case UserCardHeaderType::ALL_GOOD:
    case UserCardHeaderType::PENDING:
    case UserCardHeaderType::UNTRACKED:
    case UserCardHeaderType::USER_TEMPORARY_ACCESS_PASS:
    case UserCardHeaderType::USER_TEMPORARY_ACCESS_PASS_ENDS_SOON_WARNING:
    case UserCardHeaderType::MODE_TIME_ENDS_SOON_WARNING:
    case UserCardHeaderType::MODE_TIME_SLOT_ENDS_SOON_WARNING:
    case UserCardHeaderType::TODAY_TIME_ENDS_SOON_WARNING: return false;
    case UserCardHeaderType::USER_TEMPORARILY_BLOCKED:
    case UserCardHeaderType::MODE_TEMPORARILY_BLOCKED:
    case UserCardHeaderType::MODE_DISABLED:
    case UserCardHeaderType::MODE_NOT_ALLOWED:
    case UserCardHeaderType::MODE_TIME_EXCEEDED:
    case UserCardHeaderType::NO_PREVIOUS_USAGE:
    case UserCardHeaderType::NO_ACTIVE_SESSION:
    case UserCardHeaderType::NO_TIME_SLOTS_FOR_TODAY:
    case UserCardHeaderType::NEXT_TIME_SLOT_FOR_TODAY:
    case UserCardHeaderType::NOT_ENOUGH_TOKENS:
    case UserCardHeaderType::TODAY_TIME_EXCEEDED: return true;
    }
    // A value outside the list counts as an error, so an unknown state isn't shown as good.
    return true;
}
