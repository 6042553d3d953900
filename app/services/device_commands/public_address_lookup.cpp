/*
 * Picks this computer's address from its own network interfaces, without sending a request.
 */
#include "app/services/device_commands/public_address_lookup.h"

#include <QHostAddress>
#include <QNetworkInterface>

using namespace Qt::StringLiterals;

QCoro::Task<platform::Expected<QString>> NetworkInterfaceAddressLookup::publicAddress() {
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack)) continue;
        // An interface with only IPv6 entries is passed over; with several candidates, the order
        // Qt lists them in decides.
        for (const QNetworkAddressEntry& entry : interface.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) co_return entry.ip().toString();
    }
    co_return QHostAddress(QHostAddress::LocalHost).toString();
}
