#pragma once

#include <QUrl>

namespace platform {

namespace firestore {
class Firestore;
}

class AnalyticsSink;
class AuthClient;
class Clock;
class CrashReporter;
class DevicePreferences;
class PushMessages;
class Storage;

// What the App may use of the back end: the client side of each service. The
// server's powers (custom claims, disabling accounts) and the raw files stay with
// whoever holds the back end itself, so a networked back end can take its place.
// Every pointer is set, and lives as long as the back end, once it opened.
struct BackendClients {
    firestore::Firestore* documents = nullptr;
    AuthClient* auth = nullptr;
    Storage* storage = nullptr;
    DevicePreferences* preferences = nullptr;
    AnalyticsSink* analytics = nullptr;
    CrashReporter* crashReporter = nullptr;
    PushMessages* pushMessages = nullptr;
    // The back end's HTTP address ("http://127.0.0.1:PORT"); the service's functions
    // answer under "/functions/".
    QUrl functionsAddress;
    // The clock the back end stamps with; the App's "now" reads the same one.
    const Clock* clock = nullptr;
};

}  // namespace platform
