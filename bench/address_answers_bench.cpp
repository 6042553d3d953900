#include "bench/bench_support.h"
#include "platform/auth/auth_store.h"
#include "platform/backend/embedded_backend.h"
#include "platform/core/clock.h"
#include "platform/value/value_json.h"
#include "server/server.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The computer's clock, moved on by hand so the functions' hourly limits never stop a
// run of the benchmark.
class AddressAnswersClock : public platform::Clock {
public:
    qint64 nowMicros() const override { return platform::Clock::system().nowMicros() + offset_.load(); }
    void skipHours(int hours) { offset_ += qint64(hours) * 3600 * 1000 * 1000; }

private:
    std::atomic<qint64> offset_{0};
};

// The least SMTP relay that takes every mail, so the mails leave the outbox as they do
// with a real one.
class AddressAnswersRelay {
public:
    AddressAnswersRelay() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                auto inData = std::make_shared<bool>(false);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, inData] {
                    while (socket->canReadLine()) {
                        const QByteArray line = socket->readLine().trimmed();
                        if (*inData) {
                            if (line == ".") {
                                *inData = false;
                                socket->write("250 ok\r\n");
                            }
                        } else if (line.toUpper().startsWith("DATA")) {
                            *inData = true;
                            socket->write("354 go on\r\n");
                        } else if (line.toUpper().startsWith("QUIT")) {
                            socket->write("221 bye\r\n");
                            socket->disconnectFromHost();
                        } else {
                            socket->write("250 ok\r\n");
                        }
                    }
                });
                socket->write("220 bench relay\r\n");
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }

private:
    QTcpServer server_;
};

// A back end with the server's functions, a mail relay and one family whose parent has
// a login.
struct AddressAnswersWorld {
    // The application first: the relay and the back end need it.
    struct Application {
        Application() { bench::application(); }
    } application;
    AddressAnswersRelay relay;
    bench::TemporaryFolder folder;
    AddressAnswersClock clock;
    platform::EmbeddedBackend backend{folder.path(), clock};
    std::unique_ptr<server::Server> server;
    QNetworkAccessManager network;
    QString parentUid;

    AddressAnswersWorld() {
        backend.setMailRelay(platform::MailRelay{u"127.0.0.1"_s, relay.port(), platform::MailRelay::Security::None, QString(),
                                                 QString(), u"kestrova@family.test"_s});
        if (!backend.open()) std::abort();
        server = std::make_unique<server::Server>(backend);
        auto parent = bench::settled(backend.authStore().createUser(u"parent@family.test"_s, u"secret-pass-1"_s));
        auto other = bench::settled(backend.authStore().createUser(u"known@elsewhere.test"_s, u"secret-pass-2"_s));
        if (!parent || !other) std::abort();
        parentUid = parent->uid;
        if (!backend.authStore().setCustomClaims(parentUid, {{u"account_id"_s, u"A1"_s}})) std::abort();
        if (!backend.authStore().setCustomClaims(other->uid, {{u"account_id"_s, u"B2"_s}})) std::abort();
    }

    int call(const QString& name, const platform::ValueMap& body, const QString& token = {}) {
        QNetworkRequest request(QUrl(server->functions().endpoint().toString() + u'/' + name));
        request.setRawHeader("Content-Type", "application/json; charset=UTF-8");
        if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        std::unique_ptr<QNetworkReply> reply(network.post(request, platform::toJson(platform::Value(body))));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished()) loop.exec();
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
};

// One password-reset request for an address with an account (1) or without (0): the
// two should take the same time, as the answer must not tell them apart. The time
// includes the work left from the request before, which this thread does first.
void BM_ResetAnswerByAddress(benchmark::State& state) {
    AddressAnswersWorld world;
    const QString email = state.range(0) ? u"known@elsewhere.test"_s : u"nobody@elsewhere.test"_s;
    for (auto _ : state) {
        state.PauseTiming();
        world.clock.skipHours(2);
        state.ResumeTiming();
        if (world.call(u"sendResetPassword"_s, {{u"email"_s, email}}) != 200) state.SkipWithError("refused");
    }
    state.SetLabel(state.range(0) ? "with an account" : "without one");
}
BENCHMARK(BM_ResetAnswerByAddress)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(50);

// One address check by a parent for another family's address (1) or an unknown one (0).
void BM_AddressCheckByAddress(benchmark::State& state) {
    AddressAnswersWorld world;
    const QString email = state.range(0) ? u"known@elsewhere.test"_s : u"nobody@elsewhere.test"_s;
    for (auto _ : state) {
        state.PauseTiming();
        world.clock.skipHours(2);
        const auto token = world.backend.authStore().mintIdToken(world.parentUid, u"password"_s);
        if (!token) std::abort();
        state.ResumeTiming();
        const platform::ValueMap body{{u"data"_s, platform::ValueMap{{u"email"_s, email}}}};
        if (world.call(u"isEmailAlreadyUsed"_s, body, token->token) != 200) state.SkipWithError("refused");
    }
    state.SetLabel(state.range(0) ? "another family's" : "unknown");
}
BENCHMARK(BM_AddressCheckByAddress)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
