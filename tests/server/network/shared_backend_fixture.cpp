/*
 * Builds a complete server inside the test process and takes it down again. SetUp goes from the
 * inside out: the backend over a temporary folder, the server side, the certificate, the network
 * listener, and then the two accounts that the rules look up. The network object works on the
 * backend's parts, so it is made after the backend and destroyed before it, in TearDown and in
 * restartNetwork alike. Users are made directly in the backend's auth store, then given a minted
 * token or signed in through a client.
 */
#include "tests/server/network/shared_backend_fixture.h"

#include "platform/auth/auth_store.h"
#include "tests/support/test_support.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace testing_support {

void SharedBackendTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    backend = std::make_unique<platform::EmbeddedBackend>(QDir(dir.path()).filePath(u"data"_s), clock);
    ASSERT_TRUE(backend->open());
    serverSide = std::make_unique<server::Server>(*backend);
    // Kept in the fixture because restartNetwork must present the same certificate, or clients
    // that pinned the fingerprint would refuse the server.
    auto made = server::ServerCertificate::loadOrCreate(QDir(dir.path()).filePath(u"certificate"_s), {u"127.0.0.1"_s});
    ASSERT_TRUE(made) << made.error().message.toStdString();
    certificate = *made;
    network = std::make_unique<server::DocumentSocketServer>(
        server::DocumentSocketServer::Services{backend->authStore(), backend->firestore()->core(), backend->clock(),
                                              backend->httpHost().baseUrl(), &backend->storage()},
        limits);
    // Port 0 picks a free port; address() reads the chosen one back from the network object.
    auto port = network->listen(QHostAddress::LocalHost, 0, *certificate);
    ASSERT_TRUE(port) << port.error().message.toStdString();
    // The key belongs to this network object, so it is handed over again whenever a new one is
    // made.
    backend->httpHost().trustForwardedAddresses(network->forwardingKey());
    // Two families, each with its managers; other members are children.
    for (const auto& [account, managers] : {std::pair{u"A1"_s, QStringList{u"parent"_s, u"parent2"_s, u"member"_s}},
                                            std::pair{u"A2"_s, QStringList{u"stranger"_s}}}) {
        platform::ValueList list;
        for (const QString& uid : managers) list.push_back(uid);
        ASSERT_TRUE(run(backend->serverFirestore()->doc(u"accounts/"_s + account).set({{u"accountManagers"_s, list}})));
    }
}

void SharedBackendTest::restartNetwork(const std::function<void()>& whileDown) {
    // Read before the reset, since the port is known only through the object about to be
    // destroyed. Clients keep the old address and reconnect to it.
    const quint16 port = quint16(network->url().port());
    network.reset();
    if (whileDown) whileDown();
    network = std::make_unique<server::DocumentSocketServer>(
        server::DocumentSocketServer::Services{backend->authStore(), backend->firestore()->core(), backend->clock(),
                                              backend->httpHost().baseUrl(), &backend->storage()},
        limits);
    auto listening = network->listen(QHostAddress::LocalHost, port, *certificate);
    ASSERT_TRUE(listening) << listening.error().message.toStdString();
    backend->httpHost().trustForwardedAddresses(network->forwardingKey());
}

void SharedBackendTest::TearDown() {
    // Events still queued by the network are handled while the backend exists; only then is the
    // rest destroyed.
    network.reset();
    drainEvents();
    serverSide.reset();
    backend.reset();
}

std::unique_ptr<RemoteComputer> SharedBackendTest::computer(std::optional<QString> fingerprint) {
    auto server = address();
    if (fingerprint) server.fingerprint = *fingerprint;
    return std::make_unique<RemoteComputer>(server, clock);
}

// Mints the token in the store, with no client or sign-in request involved. It uses EXPECT because
// ASSERT cannot be used in a function that returns a value, and gives an empty string on failure.
QString SharedBackendTest::tokenFor(const QString& uid, const QString& account) {
    auto& auth = backend->authStore();
    EXPECT_TRUE(auth.ensureUser(uid));
    EXPECT_TRUE(auth.setCustomClaims(uid, account.isEmpty() ? platform::ValueMap{} : platform::ValueMap{{u"account_id"_s, account}}));
    auto token = auth.mintIdToken(uid, u"custom"_s);
    EXPECT_TRUE(token);
    return token ? token->token : QString();
}

void SharedBackendTest::signIn(RemoteComputer& computer, const QString& uid, const QString& account) {
    auto& auth = backend->authStore();
    ASSERT_TRUE(auth.ensureUser(uid));
    // Set before the sign-in, so that the first identity token already carries the family.
    ASSERT_TRUE(auth.setCustomClaims(uid, account.isEmpty() ? platform::ValueMap{} : platform::ValueMap{{u"account_id"_s, account}}));
    auto custom = auth.createCustomToken(uid);
    ASSERT_TRUE(custom);
    auto user = run(computer.auth.signInWithCustomToken(*custom));
    ASSERT_TRUE(user) << user.error().message.toStdString();
    ASSERT_EQ(user->uid, uid);
}

}  // namespace testing_support
