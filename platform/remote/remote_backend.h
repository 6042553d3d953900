#pragma once

#include "platform/core/expected.h"
#include "platform/embedding/backend_clients.h"
#include "platform/remote/remote_connection.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace platform::firestore {
class Firestore;
}

namespace platform {
class Clock;
class HttpHost;
class Storage;
}

namespace platform::remote {

class PendingWrites;
class RemoteAuth;
class ServerClock;

// The family's server in place of the back end in this program: the documents, the
// stored files and the sign-in the App uses go to it over one connection; the rest of the clients stay the
// program's own (preferences, sinks).
class RemoteBackend {
public:
    // `sessionFile`: where the sign-in is kept between runs (owner-only).
    // `pendingWritesFile`: where the writes made while the server is away wait for it
    // (owner-only; kept in memory only when empty). `clock`: this computer's own, which
    // the server's time is carried forward on.
    RemoteBackend(ServerAddress server, const Clock& clock, const QString& sessionFile,
                  const QString& pendingWritesFile = {});
    ~RemoteBackend();

    // Signs in the user of the last run again, when one was kept.
    Expected<void> restore();
    // `local` with the documents, the storage (in `local`'s default bucket), the sign-in
    // and the clock of the server.
    BackendClients clients(BackendClients local) const;

    RemoteConnection& connection() { return *connection_; }
    ServerClock& clock() { return *clock_; }
    PendingWrites& pendingWrites() { return *pending_; }

    // Serves the service's functions on `host` (the program's loopback host, where the App
    // calls them) by handing each call to the server over the connection, as it came.
    void forwardFunctions(HttpHost& host);
    // Serves the server's download addresses ("/v0/b/…") on `host` the same way: the App
    // shows pictures by address, and the server judges each as it judges its own.
    void forwardDownloads(HttpHost& host);

private:
    std::unique_ptr<RemoteConnection> connection_;
    std::unique_ptr<ServerClock> clock_;
    std::unique_ptr<RemoteAuth> auth_;
    std::unique_ptr<PendingWrites> pending_;
    std::unique_ptr<firestore::Firestore> documents_;
    mutable std::unique_ptr<Storage> storage_;  // made with the first clients()
};

// The setting "serverUrl" in the first "environment.json" of `settingsFolders` that
// exists ("wss://HOST:PORT#sha256=FINGERPRINT"); absent when not set. A value of
// another form is an error that names the file.
Expected<std::optional<ServerAddress>> serverUrlSetting(const QStringList& settingsFolders);

}  // namespace platform::remote
