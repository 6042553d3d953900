/*
 * Publishes English texts into a storage kept in a temporary directory and reads back what was
 * written: the export, the manifest that points to it and, when a store is passed, the documents
 * of the English collection. The tests publish several times in a row, because the answer depends
 * on what the manifest already holds: true for a publish, false when nothing changed, an error for
 * malformed texts. The last tests cover the translate endpoint, alone and as part of a started
 * server, where it answers 503.
 */
#include "platform/firestore/firestore.h"
#include "platform/http/http_host.h"
#include "platform/storage/storage.h"
#include "platform/value/value_json.h"
#include "server/seed/english_seed.h"
#include "server/translate_endpoint.h"
#include "tests/support/http_fetch.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// Whether it published; a failure counts as neither.
std::optional<bool> published(const platform::Expected<bool>& outcome) {
    // Keeps three outcomes apart: true, false and nullopt. An error therefore fails a comparison
    // with false as well as one with true.
    return outcome ? std::optional(*outcome) : std::nullopt;
}

// Each test gets its own directory, so nothing published by one is seen by another. dir_ is
// declared before storage_ because storage_ is built from its path and must be destroyed first.
class EnglishSeedTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(storage_.open());
        // Download addresses start with this host, which lets the tests check the url written to
        // the manifest.
        storage_.setDownloadHost(QUrl(u"http://127.0.0.1:1111"_s));
    }
    ValueMap stored(const QString& path) {
        const auto bytes = storage_.getNow(bucket(), path, 1 << 20);
        // A missing object reads as an empty map.
        if (!bytes) return {};
        return *platform::parseJson(QByteArrayView(*bytes))->asMap();
    }
    static QString bucket() { return QString::fromUtf16(server::kShareDriveBucket); }

    QTemporaryDir dir_;
    platform::Storage storage_{dir_.path(), u"kestrova-app"_s};
};

TEST_F(EnglishSeedTest, PublishesTheExportAndManifestTheAppReads) {
    const QByteArray texts = R"({"global::status": "Status", "page_goal::add_goal": "Add goal"})";
    ASSERT_EQ(published(server::publishEnglishTexts(storage_, texts)), true);
    const ValueMap exported = stored(QString::fromUtf16(server::kEnglishExportPath));
    // Each key is split at "::" and becomes a list of three: "page_goal::add_goal" with "Add goal"
    // gives page_goal, add_goal, Add goal.
    EXPECT_EQ(exported.value(u"items"), Value(ValueList{ValueList{u"global", u"status", u"Status"},
                                                        ValueList{u"page_goal", u"add_goal", u"Add goal"}}));
    const ValueMap manifest = stored(QString::fromUtf16(server::kManifestPath));
    const ValueMap* en = manifest.value(u"locales").asMap()->value(u"en").asMap();
    ASSERT_NE(en, nullptr);
    EXPECT_TRUE(en->value(u"hash").isText());
    EXPECT_TRUE(en->value(u"url").asText()->startsWith(u"http://127.0.0.1:1111/v0/b/kestrova-share-drive/o/"));
}

TEST_F(EnglishSeedTest, RepublishesOnlyWhenTheTextsOrTheAddressChangeAndKeepsOtherLanguages) {
    const QByteArray v1 = R"({"global::status": "Status"})";
    ASSERT_EQ(published(server::publishEnglishTexts(storage_, v1)), true);
    // A French entry is added to the manifest by hand, to show that later English publishes carry
    // it along.
    ValueMap manifest = stored(QString::fromUtf16(server::kManifestPath));
    ValueMap locales = *manifest.value(u"locales").asMap();
    locales.insert(u"fr"_s, ValueMap{{u"hash"_s, u"f1"}, {u"url"_s, u"http://x/fr"}});
    manifest.insert(u"locales"_s, locales);
    ASSERT_TRUE(storage_.putNow(bucket(), QString::fromUtf16(server::kManifestPath), platform::toJson(manifest), std::nullopt, {}));

    // Same texts and same host as the first publish, so nothing is written, although the manifest
    // was edited in between.
    EXPECT_EQ(published(server::publishEnglishTexts(storage_, v1)), false);
    EXPECT_EQ(published(server::publishEnglishTexts(storage_, R"({"global::status": "State"})")), true);
    // The texts stay at "State" and only the host changes. That must still publish, or the
    // manifest would keep an address on port 1111.
    storage_.setDownloadHost(QUrl(u"http://127.0.0.1:2222"_s));
    EXPECT_EQ(published(server::publishEnglishTexts(storage_, R"({"global::status": "State"})")), true);
    const ValueMap after = *stored(QString::fromUtf16(server::kManifestPath)).value(u"locales").asMap();
    EXPECT_EQ(after.value(u"fr").asMap()->value(u"hash"), Value(u"f1"));
    EXPECT_TRUE(after.value(u"en").asMap()->value(u"url").asText()->startsWith(u"http://127.0.0.1:2222/"));
}

TEST_F(EnglishSeedTest, RefusesMalformedTextsAndShipsTheRepositoryTable) {
    // The three refusals are a list instead of a map, a key without "::", and a value that is not
    // text. EXPECT_FALSE tests for an error here, not for a published value of false.
    EXPECT_FALSE(server::publishEnglishTexts(storage_, "[1]"));
    EXPECT_FALSE(server::publishEnglishTexts(storage_, R"({"no_separator": "x"})"));
    EXPECT_FALSE(server::publishEnglishTexts(storage_, R"({"a::b": 3})"));
    const QByteArray shipped = server::shippedEnglishTexts();
    ASSERT_FALSE(shipped.isEmpty());
    EXPECT_EQ(published(server::publishEnglishTexts(storage_, shipped)), true);
}

TEST_F(EnglishSeedTest, FillsTheEnglishCollectionWhenTheTextsChange) {
    auto store = platform::firestore::Firestore::open(dir_.filePath(u"documents.sqlite"_s));
    ASSERT_TRUE(store);
    const QByteArray texts = R"({"Page Goal::Add Goal": "Add goal"})";
    // With a store given, the document id is the key in lower case with underscores, so "Page
    // Goal::Add Goal" becomes page_goal_add_goal, while pageKey keeps "Page Goal" as written.
    ASSERT_EQ(published(server::publishEnglishTexts(storage_, texts, bucket(), store->get())), true);
    // The store answers on the event loop.
    auto doc = std::optional(testing_support::run((*store)->doc(u"localisations_en/page_goal_add_goal"_s).get()));
    ASSERT_TRUE(doc && *doc && (*doc)->exists());
    EXPECT_EQ((*doc)->data().value(u"value"), Value(u"Add goal"));
    EXPECT_EQ((*doc)->data().value(u"pageKey"), Value(u"Page Goal"));
}

TEST(TranslateEndpoint, AnswersUnavailable) {
    platform::HttpHost host;
    ASSERT_TRUE(host.start());
    server::registerTranslateEndpoint(host);
    const auto answer = testing_support::fetch("POST", QUrl(host.baseUrl().toString() + u"/translate"), R"({"q":"Hallo"})",
                                               {{"Content-Type", "application/json; charset=UTF-8"}});
    EXPECT_EQ(answer.status, 503);
}

}  // namespace

#include "platform/backend/embedded_backend.h"
#include "server/server.h"

namespace {

TEST(ServerStart, PublishesTheShippedTextsAndServesTranslate) {
    QTemporaryDir data;
    platform::EmbeddedBackend backend(data.path());
    ASSERT_TRUE(backend.open());
    // The constructor alone must publish: the manifest is looked up right after it, with no event
    // loop run in between.
    server::Server started(backend);
    EXPECT_TRUE(backend.storage().metadataNow(QString::fromUtf16(server::kShareDriveBucket), QString::fromUtf16(server::kManifestPath)));
    const auto answer = testing_support::fetch("POST", QUrl(backend.httpHost().baseUrl().toString() + u"/translate"), "{}");
    EXPECT_EQ(answer.status, 503);
}

}  // namespace
