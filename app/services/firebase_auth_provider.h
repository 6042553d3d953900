#pragma once

namespace platform {
class AuthClient;
}

// The handle on the sign-in client that services are given.
class FirebaseAuthProvider {
public:
    explicit FirebaseAuthProvider(platform::AuthClient& auth) : auth_(auth) {}

    platform::AuthClient& instance() const { return auth_; }

private:
    platform::AuthClient& auth_;
};
