#include "app/services/uuid_service.h"

#include "platform/core/error_codes.h"

#include <QUuid>

#include <sodium.h>

using namespace Qt::StringLiterals;

UUIDService& UUIDService::instance() {
    static UUIDService service;
    return service;
}

QString UUIDService::generateUUID() const { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

platform::Expected<QString> UUIDService::generatePassword() const {
    // Without a working random source no password may be made at all.
    if (sodium_init() < 0)
        return platform::Error{platform::errc::kUnavailable, u"The cryptographic random source cannot start"_s};
    constexpr auto alphabetSize = std::size(kPasswordAlphabet) - 1;
    QString password;
    password.reserve(kPasswordLength);
    // randombytes_uniform draws without the bias of a remainder.
    for (int i = 0; i < kPasswordLength; ++i) password.append(QChar(kPasswordAlphabet[randombytes_uniform(alphabetSize)]));
    return password;
}
