// Functions called through the family's server reach its HTTP host over loopback; the
// host must still tell the family's computers apart by their own addresses (its limits
// per address), and believe an address named in a request only from the server itself.

#include "platform/http/http_host.h"
#include "tests/server/network/shared_backend_fixture.h"
#include "tests/support/http_fetch.h"
#include "tests/support/test_support.h"

#include <QCborMap>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::run;

namespace {

// A function that answers with the address it was called from, and whether a forwarding
// header was left for it to see.
void addWhoCalls(platform::HttpHost& host) {
    host.addHandler(u"/functions/whoCalls"_s, [](platform::HttpRequest request) -> QCoro::Task<platform::HttpResponse> {
        const bool seesForwarding = !request.header(platform::HttpHost::kForwardedForHeader).isEmpty() ||
                                    !request.header(platform::HttpHost::kForwardingKeyHeader).isEmpty();
        co_return platform::HttpResponse{200, request.peerAddress.toLatin1() + (seesForwarding ? " +headers" : ""),
                                         "text/plain"};
    });
    host.addHandler(u"/functions/whatType"_s, [](platform::HttpRequest request) -> QCoro::Task<platform::HttpResponse> {
        co_return platform::HttpResponse{200, request.header("Content-Type"), "text/plain"};
    });
}

enum class ForwardingKey { None, Wrong, Right };

struct ForwardedCallerCase {
    const char* name;
    QByteArray forwardedFor;  // empty: no header
    ForwardingKey key;
    QByteArray believed;
};

std::ostream& operator<<(std::ostream& out, const ForwardedCallerCase& c) { return out << c.name; }

class ForwardedCallerTest : public testing_support::SharedBackendTest,
                            public ::testing::WithParamInterface<ForwardedCallerCase> {};

// Called straight on the host (as any program of the server's computer can): the named
// address counts only with the server's secret, and the handler never sees the headers.
TEST_P(ForwardedCallerTest, HostBelievesANamedAddressOnlyWithTheServersKey) {
    const ForwardedCallerCase& c = GetParam();
    addWhoCalls(backend->httpHost());
    QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json"}};
    if (!c.forwardedFor.isEmpty())
        headers.append({platform::HttpHost::kForwardedForHeader.toByteArray(), c.forwardedFor});
    if (c.key == ForwardingKey::Right)
        headers.append({platform::HttpHost::kForwardingKeyHeader.toByteArray(), network->forwardingKey()});
    if (c.key == ForwardingKey::Wrong) {
        QByteArray guess = network->forwardingKey();
        guess[0] = guess[0] == 'a' ? 'b' : 'a';
        headers.append({platform::HttpHost::kForwardingKeyHeader.toByteArray(), guess});
    }
    auto answer = testing_support::fetch(
        "POST", QUrl(backend->httpHost().baseUrl().toString() + u"/functions/whoCalls"_s), "{}", headers);
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    EXPECT_EQ(answer.body, c.believed);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ForwardedCallerTest,
    ::testing::Values(
        ForwardedCallerCase{"NothingNamed", {}, ForwardingKey::None, "127.0.0.1"},
        ForwardedCallerCase{"NamedWithoutKey", "10.0.0.9", ForwardingKey::None, "127.0.0.1"},
        ForwardedCallerCase{"NamedWithAWrongKey", "10.0.0.9", ForwardingKey::Wrong, "127.0.0.1"},
        ForwardedCallerCase{"KeyWithoutAName", {}, ForwardingKey::Right, "127.0.0.1"},
        ForwardedCallerCase{"NamedWithTheKey", "10.0.0.9", ForwardingKey::Right, "10.0.0.9"},
        ForwardedCallerCase{"MappedAddressWithTheKey", "::ffff:10.0.0.9", ForwardingKey::Right, "10.0.0.9"},
        ForwardedCallerCase{"NotAnAddressWithTheKey", "10.0.0.9, 1.2.3.4", ForwardingKey::Right, "127.0.0.1"}),
    [](const auto& info) { return std::string(info.param.name); });

class ForwardedThroughTheServerTest : public testing_support::SharedBackendTest {};

// A computer's call through its connection reaches the host as that computer's address
// (here the IPv6 loopback, where the server listens), not as the server's own 127.0.0.1;
// and a computer cannot name another address itself.
TEST_F(ForwardedThroughTheServerTest, TheHostSeesTheComputersAddress) {
    network.reset();
    network = std::make_unique<server::DocumentSocketServer>(
        server::DocumentSocketServer::Services{backend->authStore(), backend->firestore()->core(), backend->clock(),
                                               backend->httpHost().baseUrl()},
        limits);
    if (!network->listen(QHostAddress::LocalHostIPv6, 0, *certificate)) GTEST_SKIP() << "no IPv6 loopback here";
    backend->httpHost().trustForwardedAddresses(network->forwardingKey());
    addWhoCalls(backend->httpHost());
    auto computer = this->computer();
    auto answer = run(
        computer->connection.call(u"function"_s,
                                  QCborMap{{u"path"_s, u"/functions/whoCalls"_s},
                                           {u"body"_s, QByteArray("{}")},
                                           {u"type"_s, u"application/json"_s},
                                           // What a computer might add to pose as another: not taken.
                                           {u"X-Kestrova-Forwarded-For"_s, u"10.0.0.9"_s},
                                           {u"headers"_s, QCborMap{{u"X-Kestrova-Forwarded-For"_s, u"10.0.0.9"_s}}}},
                                  false));
    ASSERT_TRUE(answer) << answer.error().message.toStdString();
    EXPECT_EQ(answer->toMap().value(u"body"_s).toByteArray(), "::1");
    // Its body's type as the computer named it, as bytes (as the program forwards it) or text.
    for (const QCborValue& type : {QCborValue(QByteArray("application/json")), QCborValue(u"application/json"_s)}) {
        auto typed = run(computer->connection.call(
            u"function"_s,
            QCborMap{{u"path"_s, u"/functions/whatType"_s}, {u"body"_s, QByteArray("{}")}, {u"type"_s, type}}, false));
        ASSERT_TRUE(typed);
        EXPECT_EQ(typed->toMap().value(u"body"_s).toByteArray(), "application/json");
    }

    // A server of another process (or an older key) is not believed.
    backend->httpHost().trustForwardedAddresses("another-key");
    auto untrusted = run(computer->connection.call(
        u"function"_s,
        QCborMap{
            {u"path"_s, u"/functions/whoCalls"_s}, {u"body"_s, QByteArray("{}")}, {u"type"_s, u"application/json"_s}},
        false));
    ASSERT_TRUE(untrusted);
    EXPECT_EQ(untrusted->toMap().value(u"body"_s).toByteArray(), "127.0.0.1");
}

}  // namespace
