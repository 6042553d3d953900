#pragma once

#include <QByteArray>
#include <QString>

namespace platform {
class AuthStore;
class Clock;
namespace firestore {
class Firestore;
}
}  // namespace platform

namespace server {

class FunctionRegistry;
class Outbox;

// What the service's functions work with. The documents are reached with the server's
// powers: what a function writes is decided by its own checks, not by the rules the
// App's clients are held to.
struct FunctionContext {
    FunctionRegistry& registry;
    platform::AuthStore& auth;
    platform::firestore::Firestore& documents;
    Outbox& outbox;
    const platform::Clock& clock;
    // Where the web edition is served; sign-in links and pairing addresses lead there.
    QString webBaseUrl;
    // The installation's key for the links of one-off e-mail actions; empty when it
    // could not be read, which leaves that function out.
    QByteArray emailActionKey;
    // Whether a mail relay carries the outbox's mails off this computer.
    bool mailRelay = false;
    // The installation's key for the digests of the computers' quit PINs; empty when it
    // could not be read, which makes those functions answer "unavailable".
    QByteArray unlockPinKey;
    // When the back end serves the family's computers over the network: its address with
    // its certificate's fingerprint ("wss://HOST:PORT#sha256=HEX"), which a pairing
    // carries so that the computer joining pins it. Empty inside one program.
    QString networkAddress;
};

}  // namespace server
