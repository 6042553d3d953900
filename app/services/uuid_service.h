#pragma once

#include "platform/core/expected.h"

#include <QString>

// Random identifiers and generated passwords. One instance for the process; the
// service container hands out the same object.
class UUIDService {
public:
    static UUIDService& instance();

    // A new random (version 4) UUID, "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
    QString generateUUID() const;

    // A password for an account nobody types into: kPasswordLength characters drawn
    // uniformly from kPasswordAlphabet with the cryptographic random source; an error
    // when that source cannot start.
    platform::Expected<QString> generatePassword() const;

    static constexpr char16_t kPasswordAlphabet[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static constexpr int kPasswordLength = 16;

private:
    UUIDService() = default;
};
