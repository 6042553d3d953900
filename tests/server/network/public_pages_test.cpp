// The pages a mail links to, served over the server's certificate where the family's
// computers reach it, handed to the pages host on loopback as they came.

#include "server/network/public_pages_server.h"
#include "platform/auth/auth_store.h"
#include "tests/server/network/shared_backend_fixture.h"
#include "tests/support/http_fetch.h"
#include "tests/support/test_support.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslConfiguration>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;
using testing_support::run;

namespace {

struct PublicPageAnswer {
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray& name) const {
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
        return {};
    }
};

class PublicPagesTest : public testing_support::SharedBackendTest {
protected:
    void SetUp() override {
        SharedBackendTest::SetUp();
        if (HasFatalFailure()) return;
        pages = std::make_unique<server::PublicPagesServer>(backend->httpHost().baseUrl(), network->forwardingKey(),
                                                            limitsForPages);
        auto port = pages->listen(QHostAddress::LocalHost, 0, *certificate);
        ASSERT_TRUE(port) << port.error().message.toStdString();
        origin = QUrl(u"https://127.0.0.1:%1"_s.arg(*port));
        pages->setPublicOrigin(origin);
    }
    void TearDown() override {
        pages.reset();
        SharedBackendTest::TearDown();
    }

    // One request over TLS, trusting the server's own certificate only.
    PublicPageAnswer fetch(const QByteArray& method, const QString& target, const QByteArray& body = {},
                           const QList<QPair<QByteArray, QByteArray>>& headers = {}) {
        QNetworkAccessManager manager;
        manager.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest request(QUrl(origin.toString() + target));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates({certificate->certificate});
        request.setSslConfiguration(tls);
        for (const auto& [name, value] : headers) request.setRawHeader(name, value);
        std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, method, body));
        testing_support::waitUntil([&] { return reply->isFinished(); });
        PublicPageAnswer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.headers = reply->rawHeaderPairs();
        return answer;
    }

    server::PublicPagesServer::Limits limitsForPages;
    std::unique_ptr<server::PublicPagesServer> pages;
    QUrl origin;
};

// The pages and their steps are there, with the pages host's own headers; nothing else
// of the loopback host is (its functions, its downloads), whatever the path tries.
TEST_F(PublicPagesTest, ServesThePagesAndNothingElse) {
    struct Case {
        const char* name;
        QByteArray method;
        QString target;
        int status;
    };
    for (const Case& c : {Case{"the action page", "GET", u"/__/auth/action?mode=resetPassword&oobCode=x"_s, 200},
                          Case{"the shell", "GET", u"/"_s, 200},
                          Case{"a script", "GET", u"/__/pages/pages.js"_s, 200},
                          Case{"a function", "POST", u"/functions/getAppTime"_s, 404},
                          Case{"a download", "GET", u"/v0/b/bucket/o/x?alt=media"_s, 404},
                          Case{"a way out of the pages", "GET", u"/__/pages/..%2F..%2Ffunctions%2FgetAppTime"_s, 404},
                          Case{"another method", "DELETE", u"/__/pages/pages.js"_s, 404}}) {
        SCOPED_TRACE(c.name);
        const auto answer = fetch(c.method, c.target);
        EXPECT_EQ(answer.status, c.status) << answer.body.toStdString();
        if (c.status == 200) {
            EXPECT_TRUE(answer.header("Content-Security-Policy").contains("default-src 'none'"));
            EXPECT_FALSE(answer.body.isEmpty());
        }
    }
}

// A step the pages' own script posts from the public origin reaches the pages; the same
// post from another site is refused by the pages host, as on loopback.
TEST_F(PublicPagesTest, StepsFromThePagesOwnOriginPassAndOthersDoNot) {
    const QByteArray body = R"({"code": "not-a-code"})";
    const auto post = [&](const QByteArray& from) {
        return fetch("POST", u"/__/pages/api/action_check"_s, body,
                     {{"Content-Type", "application/json"}, {"Origin", from}});
    };
    const auto own = post(origin.toString().toLatin1());
    EXPECT_NE(own.status, 403) << own.body.toStdString();
    EXPECT_NE(own.status, 404) << own.body.toStdString();
    EXPECT_EQ(post("https://elsewhere.example").status, 403);
    EXPECT_EQ(post("https://127.0.0.1:1").status, 403);
}

class PublicPagesLimitTest : public PublicPagesTest {
protected:
    PublicPagesLimitTest() { limitsForPages.maxBodyBytes = 100; }
};

TEST_F(PublicPagesLimitTest, LargeBodiesAreRefusedUnread) {
    EXPECT_EQ(fetch("POST", u"/__/pages/api/action_check"_s, QByteArray(101, 'x'),
                    {{"Content-Type", "application/json"}, {"Origin", origin.toString().toLatin1()}})
                  .status,
              413);
    EXPECT_EQ(fetch("GET", u"/"_s).status, 200);  // the server goes on serving
}

// The sign-in link a computer asks the server to mail may lead to the public pages; the
// pages' own address on loopback is still the server's, any other site is not.
TEST_F(PublicPagesTest, ASignInLinkMayLeadToThePublicPages) {
    network->setPublicPages(origin);
    std::vector<MailMessage> mails;
    backend->authStore().setMailer([&mails](const MailMessage& mail) {
        mails.push_back(mail);
        return Expected<void>();
    });
    ASSERT_TRUE(run(backend->authStore().createUser(u"ann@family.test"_s, u"Anns-pass-1"_s)));
    auto client = computer();
    ASSERT_TRUE(run(client->auth.sendSignInLinkToEmail(u"ann@family.test"_s, origin.toString() + u"/"_s)));
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(run(client->auth.sendSignInLinkToEmail(u"ann@family.test"_s, u"https://elsewhere.example/"_s)).error().code,
              u"unauthorized-continue-uri"_s);
    EXPECT_EQ(mails.size(), 1u);
}

}  // namespace
