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
    EXPECT_TRUE(thrown.body.contains("boom"));

    host.setDeadline(std::chrono::milliseconds(0));  // the deadline fires on the next turn of the loop
    auto slow = fetch("GET", url(u"/never"_s));
    EXPECT_EQ(slow.status, 500);
    EXPECT_TRUE(slow.body.contains("deadline-exceeded"));
}

}  // namespace
