#pragma once

#include "platform/auth/auth_store.h"

#include <sodium.h>

namespace testing_support {

// Password hashing at libsodium's least cost: tests sign in often and need no real work
// factor.
inline platform::AuthOptions cheapAuthOptions() {
    platform::AuthOptions options;
    options.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
    options.memLimit = crypto_pwhash_MEMLIMIT_MIN;
    return options;
}

}  // namespace testing_support
