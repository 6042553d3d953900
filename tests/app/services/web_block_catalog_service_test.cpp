/*
 * Checks how the web block catalogue falls back between a manifest fetched over HTTP and the copy
 * kept in the preferences. The fixture points the configured address at a local fake server, and
 * the tests choose its answer and fill the cache before they load. A good answer is returned and
 * then stored; a missing, damaged, oversized or unreachable one yields the cached categories and
 * leaves the stored text alone.
 */
#include "app/services/web_block_catalog_service.h"
#include "app/constants/generated_environment.h"
#include "app/utils/http_client.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/app_test.h"

#include <QTcpServer>

using namespace Qt::StringLiterals;
using testing_support::run;

namespace {

const QString kCatalogPath =
    u"/v0/b/catalogue/o/webblock%2Fmanifest.json?alt=media&token=0f6a3a36-5a2f-4a57-9b1e-7d2f0c7e9a11"_s;
const QByteArray kCatalogManifest =
    R"({"categories":[{"id":"games","version":3,"ruleCount":120},{"id":"social","ruleCount":7}]})";
// The manifest gives "social" no version, which is read as 0.
const std::vector<WebBlockCategory> kCatalogCategories{{u"games"_s, 3, 120}, {u"social"_s, 0, 7}};
const QByteArray kCachedManifest = R"({"categories":[{"id":"news","version":1,"ruleCount":2}]})";
const std::vector<WebBlockCategory> kCachedCategories{{u"news"_s, 1, 2}};

class WebBlockCatalogServiceTest : public testing_support::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        useAddress(server.base() + kCatalogPath);
    }
    static void useAddress(const QString& address) {
        GeneratedEnvironment::set(platform::ValueMap{{u"webBlockManifestUrl"_s, address}});
    }
    static void cache(const QByteArray& manifest) {
        ASSERT_TRUE(run(preferences().setWebBlockManifest(QString::fromUtf8(manifest))));
    }
    static std::optional<QString> cached() { return *run(preferences().getWebBlockManifest()); }

    FakeHttpServer server;
    HttpClient http;
    WebBlockCatalogService catalog{http};
};

TEST_F(WebBlockCatalogServiceTest, AFreshCatalogueReplacesTheCachedOne) {
    cache(kCachedManifest);
    EXPECT_EQ(run(catalog.loadCached()), kCachedCategories);
    server.answer(kCatalogPath, {200, kCatalogManifest});
    EXPECT_EQ(run(catalog.load()), kCatalogCategories);
    // The loaded categories can arrive before the new manifest is stored, so the preferences are
    // polled until it shows up.
    ASSERT_TRUE(testing_support::processEventsUntil([] { return cached() == QString::fromUtf8(kCatalogManifest); }));
    EXPECT_EQ(run(catalog.loadCached()), kCatalogCategories);
}

TEST_F(WebBlockCatalogServiceTest, WithoutAFreshCatalogueTheCachedOneShows) {
    server.answer(kCatalogPath, {404, "missing"});
    EXPECT_TRUE(run(catalog.load()).empty());  // nothing cached yet
    cache(kCachedManifest);
    EXPECT_EQ(run(catalog.load()), kCachedCategories);
    // Both loads reached the server: having a cached copy does not spare the request.
    EXPECT_EQ(server.hits(kCatalogPath), 2);
    EXPECT_EQ(cached(), QString::fromUtf8(kCachedManifest));
}

// A damaged answer must not wipe the last good copy.
TEST_F(WebBlockCatalogServiceTest, AnAnswerThatIsNoCatalogueKeepsTheCachedOne) {
    cache(kCachedManifest);
    for (const QByteArray& body :
         {QByteArray("<html>oops</html>"), QByteArray(R"({"categories":{}})"), QByteArray("[]")}) {
        server.answer(kCatalogPath, {200, body});
        EXPECT_EQ(run(catalog.load()), kCachedCategories) << body.toStdString();
        // Gives a wrongly started write to the cache the time to land before the stored text is
        // compared.
        testing_support::drainEvents();
        EXPECT_EQ(cached(), QString::fromUtf8(kCachedManifest));
    }
}

TEST_F(WebBlockCatalogServiceTest, OfflineOrUnconfiguredTheCachedOneShows) {
    // Listening and closing again yields a port number on which nothing answers, so the request
    // fails to connect.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    useAddress(u"http://127.0.0.1:%1"_s.arg(port) + kCatalogPath);
    EXPECT_TRUE(run(catalog.load()).empty());
    cache(kCachedManifest);
    EXPECT_EQ(run(catalog.load()), kCachedCategories);
    useAddress(u""_s);
    EXPECT_EQ(run(catalog.load()), kCachedCategories);
}

TEST_F(WebBlockCatalogServiceTest, AnOversizedAnswerIsNotTaken) {
    cache(kCachedManifest);
    // The padding is blank space inside the list, so the body stays valid JSON and is only too
    // long: the brackets and the key put it 17 bytes over the limit.
    QByteArray huge = R"({"categories":[)" + QByteArray(WebBlockCatalogService::kMaxManifestBytes, ' ') + "]}";
    server.answer(kCatalogPath, {200, huge});
    EXPECT_EQ(run(catalog.load()), kCachedCategories);
}

}  // namespace
