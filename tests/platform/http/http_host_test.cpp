#include "platform/http/http_host.h"
#include "tests/support/http_fetch.h"
#include "tests/support/test_support.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include <stdexcept>

using namespace platform;
using namespace Qt::StringLiterals;
using testing_support::fetch;
using testing_support::RawHttpClient;
using testing_support::waitUntil;

namespace {

class HttpHostTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.start()); }
    QUrl url(const QString& path) const { return QUrl(host.baseUrl().toString() + path); }

    HttpHost host;
};

TEST_F(HttpHostTest, ListensOnLoopbackAndRoutesByTheLongestPrefix) {
    EXPECT_EQ(host.baseUrl().host(), u"127.0.0.1"_s);
    host.addHandler(u"/a/"_s, [](HttpRequest) -> QCoro::Task<HttpResponse> { co_return HttpResponse{200, "short"}; });
    host.addHandler(u"/a/b/"_s, [](HttpRequest r) -> QCoro::Task<HttpResponse> {
        co_return HttpResponse{201, r.method + ' ' + r.path.toUtf8() + ' ' + r.body + ' ' + r.header("x-test")};
    });
    EXPECT_EQ(fetch("GET", url(u"/a/x"_s)).body, "short");
    auto routed = fetch("POST", url(u"/a/b/c%2Fd"_s), "payload", {{"X-Test", "yes"}});
    EXPECT_EQ(routed.status, 201);
    EXPECT_EQ(routed.body, "POST /a/b/c%2Fd payload yes");
    EXPECT_EQ(fetch("GET", url(u"/elsewhere"_s)).status, 404);
}

TEST_F(HttpHostTest, AThrowingOrSlowHandlerStillAnswers) {
    host.addHandler(u"/throw"_s, [](HttpRequest) -> QCoro::Task<HttpResponse> {
        throw std::runtime_error("boom");
        co_return HttpResponse{};
    });
    host.addHandler(u"/never"_s, [](HttpRequest) -> QCoro::Task<HttpResponse> {
        QTimer timer;
        timer.start(std::chrono::hours(1));
        co_await timer;
        co_return HttpResponse{};
    });
    auto thrown = fetch("GET", url(u"/throw"_s));
    EXPECT_EQ(thrown.status, 500);
    EXPECT_TRUE(thrown.body.contains("internal"));
    EXPECT_FALSE(thrown.body.contains("boom"));  // a library's words may repeat the request

    host.setDeadline(std::chrono::milliseconds(0));  // the deadline fires on the next turn of the loop
    auto slow = fetch("GET", url(u"/never"_s));
    EXPECT_EQ(slow.status, 500);
    EXPECT_TRUE(slow.body.contains("deadline-exceeded"));
}

// A host with one route that counts its calls, reached over raw connections.
class HttpHostLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {}
    void start(HttpLimits limits = {}) {
        host.setLimits(limits);
        ASSERT_TRUE(host.start());
        host.addHandler(u"/echo"_s, [this](HttpRequest r) -> QCoro::Task<HttpResponse> {
            ++calls;
            co_return HttpResponse{200, r.body};
        });
    }
    QByteArray hostHeader() const { return "Host: 127.0.0.1:" + QByteArray::number(host.port()) + "\r\n"; }
    RawHttpClient::Answer exchange(const QByteArray& bytes) {
        RawHttpClient client(host.port());
        client.send(bytes);
        return client.receive();
    }
    // A route whose callers are counted in `held` and then kept waiting: each holds its connection.
    void addHold() {
        host.addHandler(u"/hold"_s, [this](HttpRequest) -> QCoro::Task<HttpResponse> {
            ++held;
            QTimer timer;
            timer.start(std::chrono::hours(1));
            co_await timer;
            co_return HttpResponse{};
        });
    }

    // `count` callers of the hold route (added here), each waiting with its connection.
    std::vector<std::unique_ptr<RawHttpClient>> holdConnections(int count) {
        addHold();
        std::vector<std::unique_ptr<RawHttpClient>> holding;
        for (int i = 0; i < count; ++i) {
            holding.push_back(std::make_unique<RawHttpClient>(host.port()));
            holding.back()->send("GET /hold HTTP/1.1\r\n" + hostHeader() + "\r\n");
            if (!waitUntil([&] { return held == i + 1; })) return {};  // the caller's count tells
        }
        return holding;
    }

    HttpHost host;
    int calls = 0;
    int held = 0;
};

struct HostCase {
    const char* host;  // "%1" stands for the port; null sends no Host header
    int status;
};

class HttpHostNameTest : public HttpHostLimitsTest, public ::testing::WithParamInterface<HostCase> {};

TEST_P(HttpHostNameTest, AnswersOnlyRequestsAddressedToTheLoopbackHostAndPort) {
    start();
    QByteArray request = "GET /echo HTTP/1.1\r\n";
    if (GetParam().host) request += "Host: " + QByteArray(GetParam().host).replace("%1", QByteArray::number(host.port())) + "\r\n";
    auto answer = exchange(request + "\r\n");
    EXPECT_EQ(answer.status, GetParam().status) << answer.head.toStdString();
    EXPECT_EQ(calls, GetParam().status == 200 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpHostNameTest,
                         ::testing::Values(HostCase{"127.0.0.1:%1", 200}, HostCase{"localhost:%1", 200},
                                           HostCase{"LocalHost:%1", 200}, HostCase{"[::1]:%1", 200},
                                           HostCase{"rebound.example:%1", 403}, HostCase{"127.0.0.1", 403},
                                           HostCase{"127.0.0.1:1", 403}, HostCase{"127.0.0.1:%1.evil", 403},
                                           HostCase{nullptr, 400}));

struct OriginCase {
    const char* method;
    const char* header;  // "%1" stands for the port
    int status;
};

class HttpHostOriginTest : public HttpHostLimitsTest, public ::testing::WithParamInterface<OriginCase> {};

// A web page's form can POST text/plain across sites without asking first; the host
// refuses what a page of another origin sends to change state.
TEST_P(HttpHostOriginTest, RefusesStateChangesFromOtherSites) {
    start();
    const auto& c = GetParam();
    QByteArray request = QByteArray(c.method) + " /echo HTTP/1.1\r\n" + hostHeader() +
                         "Content-Type: text/plain\r\nContent-Length: 2\r\n";
    if (c.header) request += QByteArray(c.header).replace("%1", QByteArray::number(host.port())) + "\r\n";
    auto answer = exchange(request + "\r\nhi");
    EXPECT_EQ(answer.status, c.status) << answer.head.toStdString();
    EXPECT_EQ(calls, c.status == 200 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpHostOriginTest,
                         ::testing::Values(OriginCase{"POST", nullptr, 200},
                                           OriginCase{"POST", "Origin: http://127.0.0.1:%1", 200},
                                           OriginCase{"POST", "Origin: http://evil.example", 403},
                                           OriginCase{"POST", "Origin: null", 403},
                                           OriginCase{"POST", "Origin: http://127.0.0.1:1", 403},
                                           OriginCase{"PUT", "Origin: http://evil.example", 403},
                                           OriginCase{"DELETE", "Sec-Fetch-Site: cross-site", 403},
                                           OriginCase{"POST", "Sec-Fetch-Site: same-site", 403},
                                           OriginCase{"POST", "Sec-Fetch-Site: same-origin", 200},
                                           OriginCase{"GET", "Origin: http://evil.example", 200}));

struct OversizeCase {
    const char* name;
    QByteArray request;  // "HOST" stands for the Host header line
    int status;
};

void PrintTo(const OversizeCase& c, std::ostream* os) { *os << c.name; }

class HttpHostOversizeTest : public HttpHostLimitsTest, public ::testing::WithParamInterface<OversizeCase> {};

// Refused as soon as the limit is passed, with an answer of the host's own words: what
// was sent is not read further, nor repeated.
TEST_P(HttpHostOversizeTest, IsRefusedEarlyWithoutEchoingTheRequest) {
    start();
    RawHttpClient client(host.port());
    client.send(QByteArray(GetParam().request).replace("HOST", hostHeader()));
    auto answer = client.receive();
    EXPECT_EQ(answer.status, GetParam().status) << answer.head.toStdString();
    EXPECT_LT(answer.body.size(), 512);
    EXPECT_FALSE(answer.body.contains("xxxxxxxx"));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(client.waitClosed());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpHostOversizeTest,
    ::testing::Values(OversizeCase{"long path", "GET /echo/" + QByteArray(10 * 1024 * 1024, 'x') + " HTTP/1.1\r\nHOST\r\n", 414},
                      OversizeCase{"unended request line", "GET /echo/" + QByteArray(64 * 1024, 'x'), 414},
                      OversizeCase{"large header", "GET /echo HTTP/1.1\r\nHOSTX-Big: " + QByteArray(64 * 1024, 'x') + "\r\n\r\n", 431},
                      OversizeCase{"many headers", "GET /echo HTTP/1.1\r\nHOST" + QByteArray("X-A: b\r\n").repeated(200) + "\r\n", 431},
                      // Only the head is sent: the refusal comes before any of the body.
                      OversizeCase{"large body", "POST /echo HTTP/1.1\r\nHOSTContent-Length: 104857600\r\n\r\n", 413},
                      OversizeCase{"chunked body", "POST /echo HTTP/1.1\r\nHOSTTransfer-Encoding: chunked\r\n\r\n", 501},
                      OversizeCase{"two lengths", "POST /echo HTTP/1.1\r\nHOSTContent-Length: 1\r\nContent-Length: 2\r\n\r\nxx", 400},
                      OversizeCase{"folded header", "GET /echo HTTP/1.1\r\nHOSTX-A: b\r\n c\r\n\r\n", 400}));

TEST_F(HttpHostLimitsTest, ARouteMayTakeALargerBodyThanTheDefault) {
    HttpLimits limits;
    limits.maxBodyBytes = 16;
    start(limits);
    host.addHandler(u"/upload"_s, [](HttpRequest r) -> QCoro::Task<HttpResponse> {
        co_return HttpResponse{200, QByteArray::number(r.body.size())};
    }, 1024);
    const QByteArray body(100, 'b');
    EXPECT_EQ(exchange("POST /echo HTTP/1.1\r\n" + hostHeader() + "Content-Length: 100\r\n\r\n" + body).status, 413);
    auto answer = exchange("POST /upload HTTP/1.1\r\n" + hostHeader() + "Content-Length: 100\r\n\r\n" + body);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "100");
}

TEST_F(HttpHostLimitsTest, UnknownPathsAnswer404WithoutTheirPath) {
    start();
    auto answer = exchange("GET /nothing-here-at-all HTTP/1.1\r\n" + hostHeader() + "\r\n");
    EXPECT_EQ(answer.status, 404);
    EXPECT_FALSE(answer.body.contains("nothing-here"));
}

TEST_F(HttpHostLimitsTest, KeepsAConnectionForTheNextRequest) {
    start();
    RawHttpClient client(host.port());
    client.send("POST /echo HTTP/1.1\r\n" + hostHeader() + "Content-Length: 3\r\n\r\none" +  //
                "POST /echo HTTP/1.1\r\n" + hostHeader() + "Content-Length: 3\r\n\r\ntwo");
    EXPECT_EQ(client.receive().body, "one");
    EXPECT_EQ(client.receive().body, "two");
    EXPECT_TRUE(client.connected());
}

struct SlowCase {
    const char* name;
    QByteArray sent;  // "HOST" stands for the Host header line
    int status;       // 0: closed without an answer
};

void PrintTo(const SlowCase& c, std::ostream* os) { *os << c.name; }

class HttpHostTimeoutTest : public HttpHostLimitsTest, public ::testing::WithParamInterface<SlowCase> {};

TEST_P(HttpHostTimeoutTest, ASlowOrSilentCallerIsCutOff) {
    HttpLimits limits;
    limits.headerTimeout = std::chrono::milliseconds(200);
    limits.bodyTimeout = std::chrono::milliseconds(200);
    limits.idleTimeout = std::chrono::milliseconds(200);
    start(limits);
    RawHttpClient client(host.port());
    client.send(QByteArray(GetParam().sent).replace("HOST", hostHeader()));
    auto answer = client.receive();
    EXPECT_EQ(answer.status, GetParam().status);
    EXPECT_TRUE(client.waitClosed());
    EXPECT_EQ(calls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpHostTimeoutTest,
    ::testing::Values(SlowCase{"idle", "", 0}, SlowCase{"half a head", "GET /echo HTTP/1.1\r\nHOST", 408},
                      SlowCase{"half a body", "POST /echo HTTP/1.1\r\nHOSTContent-Length: 10\r\n\r\nhalf", 408}));

// Connections beyond the cap cannot use up the program's file descriptors: one that
// only waits gives way to a new caller, and when all are busy the new one is turned
// away at once.
TEST_F(HttpHostLimitsTest, ConnectionsBeyondTheCapGiveWayOrAreTurnedAway) {
    HttpLimits limits;
    limits.maxConnections = 3;
    start(limits);
    std::vector<std::unique_ptr<RawHttpClient>> callers;
    for (int i = 0; i < 3; ++i) callers.push_back(std::make_unique<RawHttpClient>(host.port()));
    EXPECT_EQ(exchange("GET /echo HTTP/1.1\r\n" + hostHeader() + "\r\n").status, 200);
    EXPECT_TRUE(callers.front()->waitClosed());  // the one that waited longest

    // Busy: each waits for its answer.
    addHold();
    callers.clear();
    for (int i = 0; i < 3; ++i) {
        callers.push_back(std::make_unique<RawHttpClient>(host.port()));
        callers.back()->send("GET /hold HTTP/1.1\r\n" + hostHeader() + "\r\n");
        ASSERT_TRUE(waitUntil([&] { return held == i + 1; }));
    }
    EXPECT_EQ(exchange("GET /echo HTTP/1.1\r\n" + hostHeader() + "\r\n").status, 503);
    callers.pop_back();
    EXPECT_TRUE(waitUntil([&] { return exchange("GET /echo HTTP/1.1\r\n" + hostHeader() + "\r\n").status == 200; }));
}

// One local program cannot hold every connection with requests it never finishes: when
// none is left, the one whose head has been arriving too long gives way.
TEST_F(HttpHostLimitsTest, HalfSentRequestsGiveWayWhenConnectionsRunOut) {
    HttpLimits limits;
    limits.maxConnections = 3;
    limits.slowHeadGrace = std::chrono::milliseconds(0);  // "too long" at once, so no test waits
    start(limits);
    std::vector<std::unique_ptr<RawHttpClient>> stalling;
    for (int i = 0; i < 3; ++i) {
        // The first request's answer shows that the host has read the half of the next.
        stalling.push_back(std::make_unique<RawHttpClient>(host.port()));
        stalling.back()->send("GET /echo HTTP/1.1\r\n" + hostHeader() + "\r\nGET /echo HTTP/1.1\r\nHo");
        ASSERT_EQ(stalling.back()->receive().status, 200);
    }
    EXPECT_EQ(exchange("GET /echo HTTP/1.1\r\n" + hostHeader() + "\r\n").status, 200);
    EXPECT_TRUE(stalling.front()->waitClosed());
}

// With the host's own bounds, one caller holding 70 half-sent requests cannot keep a
// real call out: the oldest half-sent head gives way at once.
TEST_F(HttpHostLimitsTest, SeventySlowHeadsFromOnePeerLeaveARealCallServed) {
    start();
    std::vector<std::unique_ptr<RawHttpClient>> stalling;
    for (int i = 0; i < 70; ++i) {
        // The first request's answer shows that the host has read the half of the next.
        stalling.push_back(std::make_unique<RawHttpClient>(host.port()));
        stalling.back()->send("GET /echo HTTP/1.1\r\n" + hostHeader() + "\r\nGET /echo HTTP/1.1\r\nHo");
        stalling.back()->receive();
    }
    const int before = calls;
    for (int call = 0; call < 3; ++call) EXPECT_EQ(exchange("GET /echo HTTP/1.1\r\n" + hostHeader() + "\r\n").status, 200);
    EXPECT_TRUE(stalling.front()->waitClosed());
    EXPECT_EQ(calls, before + 3);
}

// One peer holds at most its share of the connections, however many are free.
TEST_F(HttpHostLimitsTest, OnePeerHoldsAtMostItsShare) {
    HttpLimits limits;
    limits.maxConnections = 8;
    limits.maxConnectionsPerPeer = 2;
    limits.reservedForSignedIn = 0;
    start(limits);
    auto holding = holdConnections(2);
    ASSERT_EQ(holding.size(), 2u);
    EXPECT_EQ(exchange("GET /echo HTTP/1.1\r\n" + hostHeader() + "\r\n").status, 503);
    holding.pop_back();
    EXPECT_TRUE(waitUntil([&] { return exchange("GET /echo HTTP/1.1\r\n" + hostHeader() + "\r\n").status == 200; }));
}

// A new connection owes its head within the head's time, however long an idle one may
// wait for its next request: sending nothing holds no connection.
TEST_F(HttpHostLimitsTest, ASilentNewConnectionIsCutAtTheHeadTimeout) {
    HttpLimits limits;
    limits.headerTimeout = std::chrono::milliseconds(200);
    limits.idleTimeout = std::chrono::minutes(10);
    start(limits);
    RawHttpClient silent(host.port());
    EXPECT_TRUE(silent.waitClosed(10000));
}

// Requests without an identity token cannot take the connections kept for those with one.
TEST_F(HttpHostLimitsTest, ConnectionsAreKeptForSignedInCallers) {
    HttpLimits limits;
    limits.maxConnections = 8;
    limits.reservedForSignedIn = 2;
    start(limits);
    auto holding = holdConnections(6);
    ASSERT_EQ(holding.size(), 6u);
    EXPECT_EQ(exchange("GET /echo HTTP/1.1\r\n" + hostHeader() + "\r\n").status, 503);
    EXPECT_EQ(exchange("GET /echo HTTP/1.1\r\n" + hostHeader() + "Authorization: Bearer t\r\n\r\n").status, 200);
}

// Within one peer's share too: a peer whose unsigned requests hold all but the kept
// connections still gets its signed-in calls through.
TEST_F(HttpHostLimitsTest, ConnectionsAreKeptForSignedInCallersWithinAPeersShare) {
    HttpLimits limits;
    limits.maxConnections = 16;
    limits.maxConnectionsPerPeer = 8;
    limits.reservedForSignedIn = 2;
    start(limits);
    auto holding = holdConnections(6);
    ASSERT_EQ(holding.size(), 6u);
    EXPECT_EQ(exchange("GET /echo HTTP/1.1\r\n" + hostHeader() + "\r\n").status, 503);
    EXPECT_EQ(exchange("GET /echo HTTP/1.1\r\n" + hostHeader() + "Authorization: Bearer t\r\n\r\n").status, 200);
}

// The connections are read on the host's own thread: while the handlers' thread is
// busy, what the host refuses itself is still answered.
TEST_F(HttpHostLimitsTest, RefusesWhileTheHandlersThreadIsBusy) {
    start();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, host.port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("POST /echo HTTP/1.1\r\n" + hostHeader() + "Content-Length: 104857600\r\n\r\n");
    socket.flush();
    // Blocking waits: this thread turns no event loop meanwhile.
    QByteArray answer;
    while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(10000)) answer += socket.readAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 413")) << answer.toStdString();
}

}  // namespace
