#pragma once

#include "platform/backend/embedded_backend.h"
#include "platform/firestore/firestore.h"
#include "platform/remote/remote_auth.h"
#include "platform/remote/remote_connection.h"
#include "platform/remote/remote_documents.h"
#include "platform/remote/remote_storage.h"
#include "platform/storage/storage.h"
#include "server/network/document_socket_server.h"
#include "server/network/server_certificate.h"
#include "server/server.h"
#include "tests/support/manual_clock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace testing_support {

// One computer of the family as a client of the server: its connection, sign-in and
// document store.
struct RemoteComputer {
    explicit RemoteComputer(platform::remote::ServerAddress server, const platform::Clock& clock)
        : connection(std::move(server)),
          auth(connection, clock),
          documents(platform::remote::RemoteDocuments::open(connection)),
          storage(platform::remote::RemoteStorage::open(
              connection, QString::fromUtf16(platform::EmbeddedBackend::kDefaultBucket))) {}

    platform::remote::RemoteConnection connection;
    platform::remote::RemoteAuth auth;
    std::unique_ptr<platform::firestore::Firestore> documents;
    std::unique_ptr<platform::Storage> storage;
};

// A back-end server on the loopback interface over its own data folder, with the
// server side (functions, reactions, rules) running, started and stopped by the test.
class SharedBackendTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The server's limits for this test (set before SetUp runs).
    server::NetworkLimits limits;

    // A computer that reaches the server, pinning its certificate unless told another.
    std::unique_ptr<RemoteComputer> computer(std::optional<QString> fingerprint = std::nullopt);
    // A user of family `account` (no family when empty), signed in on `computer`.
    void signIn(RemoteComputer& computer, const QString& uid, const QString& account);
    // An identity token of that user, made by the server.
    QString tokenFor(const QString& uid, const QString& account);

    // Stops the network server and starts it again on the same port and certificate (the
    // store and sign-in stay); `whileDown` runs in between.
    void restartNetwork(const std::function<void()>& whileDown = {});

    platform::remote::ServerAddress address() const { return {network->url(), network->fingerprint()}; }

    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2026, 12, 17), QTime(9, 0), QTimeZone::utc())};
    std::unique_ptr<platform::EmbeddedBackend> backend;
    std::unique_ptr<server::Server> serverSide;
    std::unique_ptr<server::DocumentSocketServer> network;
    std::optional<server::ServerCertificate> certificate;
};

}  // namespace testing_support
