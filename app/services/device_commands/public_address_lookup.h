#pragma once

#include "platform/core/expected.h"

#include <QString>

#include <qcoro/qcorotask.h>

// This computer's address as the back end sees it: the time correction and the
// heartbeat send it. Tests put their own answer in.
class PublicAddressLookup {
public:
    virtual ~PublicAddressLookup() = default;
    virtual QCoro::Task<platform::Expected<QString>> publicAddress() = 0;
};

// The first IPv4 address of an interface that is up and not the loopback one; the
// loopback address when the computer has no other (the embedded back end runs on it).
class NetworkInterfaceAddressLookup final : public PublicAddressLookup {
public:
    QCoro::Task<platform::Expected<QString>> publicAddress() override;
};
