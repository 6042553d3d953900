// The family's server against the store inside the program, in the same run: a query of
// one day's sessions (100 of them, by start time) and a document write, with a family's
// history of 1k, 10k, 100k and 1M session documents; one change heard by 1, 10 and 100
// listening computers; and the server's memory for each connected computer. Everything
// runs on loopback in this process, so the server's figures hold the round trip and the
// TLS and framing work of both ends.
//
//   kestrova_bench --benchmark_filter=SharedBackend
//
// Times are wall-clock (the store works on its own thread).
//
// First figures (Debug build, a shared 8-core machine at a load of about 20; the 1M
// history not run yet):
//   day's 100 sessions, ms: embedded / server   1k 1.80 / 4.72   10k 1.70 / 3.49   100k 1.65 / 4.69
//   one write, ms: embedded / server            1k 23.6 / 4.79   10k 4.17 / 4.13   100k 3.85 / 4.04
//     (the write waits for the disk either way; the 1k embedded figure is its first file's warm-up)
//   one change heard by 1 / 10 / 100 computers, ms   6.2 / 8.4 / 25.1
//   memory per connected, listening computer (both ends, run alone)   190 KiB
// Shipped build (RelWithDebInfo, -j2 build, tests off; the same machine at a load of 16-18;
// 1M not run):
//   day's 100 sessions, ms: embedded / server   1k 0.207 / 1.06   10k 0.219 / 1.36   100k 0.559 / 1.30
//   one write, ms: embedded / server            1k 3.29 / 4.24    10k 4.18 / 5.47    100k 2.81 / 4.21
//   one change heard by 1 / 10 / 100 computers, ms   7.6 / 6.4 / 16.1
//   memory per connected, listening computer (run with the others)   5.9 KiB

#include "bench/bench_support.h"
#include "host/process_memory.h"
#include "platform/auth/auth_store.h"
#include "platform/backend/document_indexes.h"
#include "platform/backend/embedded_backend.h"
#include "platform/firestore/firestore.h"
#include "platform/remote/remote_auth.h"
#include "platform/remote/remote_connection.h"
#include "platform/remote/remote_documents.h"
#include "server/network/document_socket_server.h"
#include "server/network/server_certificate.h"
#include "server/rules/access_rules.h"
#include "server/server.h"

#include <QDir>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using namespace platform;

namespace {

constexpr int kSharedDevices = 10;
constexpr qint64 kSharedStart = 1'767'225'600;  // 2026-01-01T00:00:00Z
const QString kSharedSessions = u"accounts/a1/sessions"_s;

// A data folder holding `count` sessions (one a minute from each of ten devices), made
// once for each count and kept until the program ends.
QString sharedHistoryFolder(qint64 count) {
    static std::map<qint64, std::unique_ptr<bench::TemporaryFolder>> folders;
    auto& folder = folders[count];
    if (folder) return folder->path();
    folder = std::make_unique<bench::TemporaryFolder>();
    bench::application();
    auto indexes = documentIndexes();
    if (!indexes) std::abort();
    bench::seedDocuments(QDir(folder->path()).filePath(QString::fromUtf16(EmbeddedBackend::kDocumentStoreFile)),
                         std::move(*indexes), count, [](qint64 i) {
                             const qint64 start = kSharedStart + (i / kSharedDevices) * 60;
                             return bench::SeedDocument{
                                 kSharedSessions + u"/s%1"_s.arg(i),
                                 ValueMap{{u"deviceId"_s, u"d%1"_s.arg(i % kSharedDevices)},
                                          {u"accountId"_s, u"a1"_s},
                                          {u"createdAt"_s, Timestamp{start, 0}},
                                          {u"minutes"_s, 1}}};
                         });
    return folder->path();
}

// The back end with its server side and the network server, and one family member.
struct SharedServer {
    explicit SharedServer(const QString& data) : backend(data) {
        // A member of its own for each run over the same folder (a custom token signs in once).
        static int runs = 0;
        member = u"member%1"_s.arg(++runs);
        if (!backend.open()) std::abort();
        serverSide = std::make_unique<server::Server>(backend);
        auto made = server::ServerCertificate::loadOrCreate(QDir(certificates.path()).filePath(u"c"_s), {u"127.0.0.1"_s});
        if (!made) std::abort();
        // Every computer of the run comes from this one address.
        server::NetworkLimits limits;
        limits.maxConnectionsPerPeer = limits.maxConnections = 1000;
        limits.signInsPerMinutePerPeer = 100'000;
        network = std::make_unique<server::DocumentSocketServer>(
            server::DocumentSocketServer::Services{backend.authStore(), backend.firestore()->core(), backend.clock(),
                                                   backend.httpHost().baseUrl()},
            limits);
        if (!network->listen(QHostAddress::LocalHost, 0, *made)) std::abort();
        if (!bench::settled(backend.serverFirestore()->doc(u"accounts/a1"_s).set({{u"accountManagers"_s, ValueList{member}}})))
            std::abort();
        // The program's own path: the store judged by the same rules, as the member.
        embedded = backend.firestore()->clientWith(std::make_shared<server::AccessRules>(
            [uid = member] { return std::optional(server::Caller::fromClaims(uid, {{u"account_id"_s, u"a1"_s}})); }));
    }
    ~SharedServer() {
        network.reset();
        serverSide.reset();
    }

    remote::ServerAddress address() const { return {network->url(), network->fingerprint()}; }

    QString member;
    bench::TemporaryFolder certificates;
    EmbeddedBackend backend;
    std::unique_ptr<server::Server> serverSide;
    std::unique_ptr<server::DocumentSocketServer> network;
    std::unique_ptr<firestore::Firestore> embedded;
};

// One computer of the family, signed in as the member.
struct SharedClient {
    // Each computer its own member (a custom token signs in once).
    SharedClient(SharedServer& server, const QString& uid)
        : connection(server.address()), auth(connection, Clock::system()), documents(remote::RemoteDocuments::open(connection)) {
        auto& accounts = server.backend.authStore();
        if (!accounts.ensureUser(uid) || !accounts.setCustomClaims(uid, {{u"account_id"_s, u"a1"_s}})) std::abort();
        auto token = accounts.createCustomToken(uid);
        if (!token) std::abort();
        auto signedIn = bench::settled(auth.signInWithCustomToken(*token));
        if (!signedIn) {
            std::fprintf(stderr, "Sign-in through the server failed: %s\n", qPrintable(signedIn.error().message));
            std::abort();
        }
    }
    remote::RemoteConnection connection;
    remote::RemoteAuth auth;
    std::unique_ptr<firestore::Firestore> documents;
};

firestore::Query daySessions(firestore::Firestore& store) {
    // 100 sessions of the first day, from its noon on (the declared index on createdAt).
    return store.collection(kSharedSessions)
        .orderBy(u"createdAt"_s)
        .startAt({Value(Timestamp{kSharedStart + 12 * 3600 / kSharedDevices, 0})})
        .limit(100);
}

void BM_SharedBackendDayQuery(benchmark::State& state) {
    const bool throughServer = state.range(1) != 0;
    SharedServer server(sharedHistoryFolder(state.range(0)));
    std::unique_ptr<SharedClient> client = throughServer ? std::make_unique<SharedClient>(server, server.member) : nullptr;
    firestore::Firestore& store = throughServer ? *client->documents : *server.embedded;
    if (auto first = bench::settled(daySessions(store).get()); !first) {  // connected, index warm
        std::fprintf(stderr, "The query failed: %s\n", qPrintable(first.error().message));
        std::abort();
    }
    for (auto _ : state) {
        auto result = bench::settled(daySessions(store).get());
        if (!result || result->size() == 0) std::abort();
    }
    state.SetLabel(throughServer ? "server" : "embedded");
}
BENCHMARK(BM_SharedBackendDayQuery)
    ->ArgsProduct({{1'000, 10'000, 100'000, 1'000'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SharedBackendWrite(benchmark::State& state) {
    const bool throughServer = state.range(1) != 0;
    SharedServer server(sharedHistoryFolder(state.range(0)));
    std::unique_ptr<SharedClient> client = throughServer ? std::make_unique<SharedClient>(server, server.member) : nullptr;
    firestore::Firestore& store = throughServer ? *client->documents : *server.embedded;
    const auto document = store.doc(kSharedSessions + u"/written"_s);
    qint64 i = 0;
    for (auto _ : state) {
        if (!bench::settled(document.set({{u"accountId"_s, u"a1"_s}, {u"minutes"_s, ++i}, {u"createdAt"_s, Value::serverTimestamp()}})))
            std::abort();
    }
    state.SetLabel(throughServer ? "server" : "embedded");
}
BENCHMARK(BM_SharedBackendWrite)
    ->ArgsProduct({{1'000, 10'000, 100'000, 1'000'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// From a write on one computer to its change heard by every listening computer.
void BM_SharedBackendFanOut(benchmark::State& state) {
    SharedServer server(sharedHistoryFolder(1'000));
    SharedClient writer(server, server.member);
    std::vector<std::unique_ptr<SharedClient>> listeners;
    std::vector<Subscription> subscriptions;
    qint64 heard = 0;
    for (int i = 0; i < state.range(0); ++i) {
        listeners.push_back(std::make_unique<SharedClient>(server, server.member + u"-listener%1"_s.arg(i)));
        subscriptions.push_back(listeners.back()->documents->doc(u"accounts/a1/modes/m"_s).snapshots(
            [&heard](const Expected<firestore::DocumentSnapshot>& snapshot) {
                if (!snapshot) std::abort();
                ++heard;
            }));
    }
    auto waitFor = [&heard](qint64 count) {
        while (heard < count) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    };
    waitFor(state.range(0));  // the first snapshots
    qint64 expected = state.range(0);
    qint64 rank = 0;
    for (auto _ : state) {
        // Never the content an earlier run left, which would change nothing to hear.
        if (!bench::settled(writer.documents->doc(u"accounts/a1/modes/m"_s).set({{u"rank"_s, ++rank}, {u"by"_s, server.member}})))
            std::abort();
        expected += state.range(0);
        waitFor(expected);
    }
}
BENCHMARK(BM_SharedBackendFanOut)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The resident memory each connected, listening computer adds (clients and server share
// this process, so it holds both ends: an upper bound of the server's share).
void BM_SharedBackendMemoryPerClient(benchmark::State& state) {
    SharedServer server(sharedHistoryFolder(1'000));
    for (auto _ : state) {
        const qint64 before = residentMemoryKib().value_or(0);
        std::vector<std::unique_ptr<SharedClient>> clients;
        std::vector<Subscription> subscriptions;
        qint64 heard = 0;
        for (int i = 0; i < state.range(0); ++i) {
            clients.push_back(std::make_unique<SharedClient>(server, server.member + u"-computer%1"_s.arg(i)));
            subscriptions.push_back(clients.back()->documents->doc(u"accounts/a1/modes/m"_s).snapshots(
                [&heard](const Expected<firestore::DocumentSnapshot>&) { ++heard; }));
        }
        while (heard < state.range(0)) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const qint64 after = residentMemoryKib().value_or(0);
        state.counters["KiB_per_client"] = double(after - before) / double(state.range(0));
    }
}
BENCHMARK(BM_SharedBackendMemoryPerClient)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
