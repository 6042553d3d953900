#include "platform/backend/embedded_backend.h"
#include "platform/storage/storage.h"
#include "platform/storage/storage_client.h"
#include "platform/value/value_json.h"
#include "tests/support/http_fetch.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;
using testing_support::fetch;
using testing_support::run;

namespace {

const QString kBucket = u"kestrova-logs"_s;

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(backend.open()); }

    Storage& storage() { return backend.storage(); }

    void put(const QString& path, const QByteArray& data = "x") {
        auto stored = run(storage().put(kBucket, path, data));
        ASSERT_TRUE(stored) << stored.error().message.toStdString();
    }

    QTemporaryDir dir;
    EmbeddedBackend backend{dir.path()};
};

TEST_F(StorageTest, PutGetMetadataAndDeleteAnObject) {
    std::vector<std::pair<qint64, qint64>> progress;
    const QByteArray data(600 * 1024, 'a');
    auto stored = run(storage().put(kBucket, u"logs/A1/D7/01-05-2024_09-15-02.txt"_s, data,
                                    UploadMetadata{u"text/plain"_s, {{u"uploadedAt"_s, u"2024-05-01"_s}}},
                                    [&](qint64 sent, qint64 total) { progress.emplace_back(sent, total); }));
    ASSERT_TRUE(stored);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(qint64(data.size()), qint64(data.size())));

    auto metadata = run(storage().metadata(kBucket, u"logs/A1/D7/01-05-2024_09-15-02.txt"_s));
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->name, u"01-05-2024_09-15-02.txt"_s);
    EXPECT_EQ(metadata->size, data.size());
    EXPECT_EQ(metadata->contentType, u"text/plain"_s);
    EXPECT_EQ(metadata->customMetadata.value(u"uploadedAt"_s), u"2024-05-01"_s);
    EXPECT_EQ(run(storage().get(kBucket, u"logs/A1/D7/01-05-2024_09-15-02.txt"_s))->size(), data.size());
    EXPECT_EQ(run(storage().get(kBucket, u"logs/A1/D7/01-05-2024_09-15-02.txt"_s, 10)).error().code,
              u"size-exceeded"_s);

    ASSERT_TRUE(run(storage().remove(kBucket, u"logs/A1/D7/01-05-2024_09-15-02.txt"_s)));
    EXPECT_EQ(run(storage().get(kBucket, u"logs/A1/D7/01-05-2024_09-15-02.txt"_s)).error().code,
              u"object-not-found"_s);
    EXPECT_EQ(run(storage().remove(kBucket, u"logs/A1/D7/01-05-2024_09-15-02.txt"_s)).error().code,
              u"object-not-found"_s);
}

TEST_F(StorageTest, ContentTypeFollowsTheExtensionWhenNoneIsGiven) {
    put(u"avatar/u1.png"_s);
    put(u"blob.unknownext"_s);
    EXPECT_EQ(run(storage().metadata(kBucket, u"avatar/u1.png"_s))->contentType, u"image/png"_s);
    EXPECT_FALSE(run(storage().metadata(kBucket, u"blob.unknownext"_s))->contentType.has_value());
}

// A content-type change keeps the bytes, the address and the custom metadata, is
// served with the download, and is a write a checked client must be allowed.
TEST_F(StorageTest, UpdatingTheContentTypeChangesNothingElse) {
    auto stored = run(storage().put(kBucket, u"notes/a.bin"_s, "abc", UploadMetadata{{}, {{u"k"_s, u"v"_s}}}));
    ASSERT_TRUE(stored);
    auto address = run(storage().downloadUrl(kBucket, u"notes/a.bin"_s));
    auto changed = run(storage().updateMetadata(kBucket, u"notes/a.bin"_s, MetadataUpdate{u"text/plain"_s}));
    ASSERT_TRUE(changed) << changed.error().message.toStdString();
    auto metadata = run(storage().metadata(kBucket, u"notes/a.bin"_s));
    EXPECT_EQ(metadata->contentType, u"text/plain"_s);
    EXPECT_EQ(metadata->customMetadata.value(u"k"_s), u"v"_s);
    EXPECT_EQ(metadata->md5Hash, stored->md5Hash);
    EXPECT_EQ(run(storage().downloadUrl(kBucket, u"notes/a.bin"_s)).value(), address.value());
    EXPECT_EQ(fetch("GET", QUrl(*address)).body, "abc");
    EXPECT_EQ(run(storage().updateMetadata(kBucket, u"notes/none.bin"_s, {})).error().code, u"object-not-found"_s);

    struct ReadOnly : StorageAccessPolicy {
        bool allows(const StorageRequest& request) const override {
            return request.operation != StorageRequest::Operation::Write;
        }
    };
    storage().setAccessPolicy(std::make_shared<ReadOnly>());
    auto checked = storage().checkedClient([] { return std::optional<StorageCaller>(); });
    EXPECT_EQ(run(checked->updateMetadata(kBucket, u"notes/a.bin"_s, MetadataUpdate{u"text/html"_s})).error().code,
              u"unauthorized"_s);
    EXPECT_EQ(run(storage().metadata(kBucket, u"notes/a.bin"_s))->contentType, u"text/plain"_s);
}

// The App's handle over a client: every task operation reaches the objects through it,
// the client's checks and errors included, and a listing of every page pages through
// the client (more than one page's worth of objects).
TEST_F(StorageTest, AHandleOverAClientDoesEveryOperationThroughIt) {
    struct NoDeletes final : StorageAccessPolicy {
        bool allows(const StorageRequest& request) const override {
            return request.operation != StorageRequest::Operation::Delete;
        }
    };
    storage().setAccessPolicy(std::make_shared<NoDeletes>());
    auto checked = storage().checkedClient([] { return std::optional<StorageCaller>(StorageCaller{u"u1"_s, {}}); });
    auto handle = Storage::overClient(std::make_shared<LocalStorageClient>(*checked), kBucket);
    ASSERT_TRUE(handle->open());
    EXPECT_EQ(handle->defaultBucket(), kBucket);

    QTemporaryDir files;
    QFile source(files.filePath(u"note.txt"_s));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("from a file");
    source.close();
    auto stored = run(handle->putFile(kBucket, u"notes/note.txt"_s, source.fileName()));
    ASSERT_TRUE(stored) << stored.error().message.toStdString();
    EXPECT_EQ(stored->owner, u"u1"_s);
    EXPECT_EQ(run(storage().get(kBucket, u"notes/note.txt"_s)).value(), "from a file");
    EXPECT_EQ(run(handle->get(kBucket, u"notes/note.txt"_s)).value(), "from a file");
    auto changed = run(handle->updateMetadata(kBucket, u"notes/note.txt"_s, MetadataUpdate{u"text/markdown"_s}));
    ASSERT_TRUE(changed);
    EXPECT_EQ(run(handle->metadata(kBucket, u"notes/note.txt"_s))->contentType, u"text/markdown"_s);
    EXPECT_TRUE(run(handle->downloadUrl(kBucket, u"notes/note.txt"_s)).value().contains(stored->downloadToken));
    EXPECT_EQ(run(handle->remove(kBucket, u"notes/note.txt"_s)).error().code, u"unauthorized"_s);

    for (int i = 0; i < 1001; ++i) put(u"many/%1"_s.arg(i, 4, 10, QChar(u'0')));
    auto all = run(handle->listAll(kBucket, u"many"_s));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->items.size(), 1001);
    // It holds no files of its own: the operations without a task have nothing to work on.
    EXPECT_EQ(handle->getNow(kBucket, u"notes/note.txt"_s, 100).error().code, u"unavailable"_s);
}

// Staff may upload any type: a page stored in the bucket is served sandboxed, so it
// runs no script in the back end's origin.
TEST_F(StorageTest, AStoredPageIsServedSandboxed) {
    auto stored = run(storage().put(kBucket, u"notes/page.html"_s, "<script>alert(1)</script>"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->contentType, u"text/html"_s);
    const auto served = fetch("GET", QUrl(run(storage().downloadUrl(kBucket, u"notes/page.html"_s)).value()));
    EXPECT_EQ(served.status, 200);
    EXPECT_TRUE(served.contentSecurityPolicy.startsWith("sandbox")) << served.contentSecurityPolicy.toStdString();
}

TEST_F(StorageTest, ListsOneLevelInPagesWithFoldersCountedOnce) {
    for (const auto& path : {u"day/a.gz"_s, u"day/b.gz"_s, u"day/sub1/x"_s, u"day/sub1/y"_s, u"day/sub2/z"_s,
                             u"day/c.gz"_s, u"day.txt"_s, u"other/d"_s})
        put(path);
    QStringList prefixes, items;
    std::optional<QString> token;
    int pages = 0;
    do {
        auto page = run(storage().list(kBucket, u"day"_s, 2, token));
        ASSERT_TRUE(page) << page.error().message.toStdString();
        EXPECT_LE(page->prefixes.size() + page->items.size(), 2);
        prefixes += page->prefixes;
        items += page->items;
        token = page->nextPageToken;
        ++pages;
    } while (token && pages < 10);
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(prefixes, (QStringList{u"day/sub1/"_s, u"day/sub2/"_s}));
    EXPECT_EQ(items, (QStringList{u"day/a.gz"_s, u"day/b.gz"_s, u"day/c.gz"_s}));

    auto root = run(storage().listAll(kBucket, QString()));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->prefixes, (QStringList{u"day/"_s, u"other/"_s}));
    EXPECT_EQ(root->items, QStringList{u"day.txt"_s});
    EXPECT_TRUE(run(storage().listAll(u"empty-bucket"_s, u"nothing"_s))->items.isEmpty());
    EXPECT_EQ(run(storage().list(kBucket, u"day"_s, 2, u"%%%"_s)).error().code, u"invalid-argument"_s);
    EXPECT_EQ(run(storage().list(kBucket, u"day"_s, 0)).error().code, u"invalid-argument"_s);
}

class StoragePathTest : public StorageTest, public ::testing::WithParamInterface<QString> {};

TEST_P(StoragePathTest, PathsThatLeaveTheBucketAreRefused) {
    const QString path = GetParam();
    EXPECT_EQ(run(storage().put(kBucket, path, "x")).error().code, u"invalid-argument"_s);
    EXPECT_EQ(run(storage().get(kBucket, path)).error().code, u"invalid-argument"_s);
    EXPECT_EQ(run(storage().remove(kBucket, path)).error().code, u"invalid-argument"_s);
    EXPECT_EQ(run(storage().put(path, u"ok.txt"_s, "x")).error().code, u"invalid-argument"_s);  // as a bucket
}

INSTANTIATE_TEST_SUITE_P(Paths, StoragePathTest,
                         ::testing::Values(u"../escape"_s, u"a/../../b"_s, u"/etc/passwd"_s, u"a//b"_s, u"./a"_s,
                                           u"a\\..\\b"_s, QString(u"a\0b"_s), u""_s));

TEST_F(StorageTest, DownloadAddressIsServedByTheHttpHost) {
    put(u"activity/x y.jpg"_s, "jpeg bytes");
    auto url = run(storage().downloadUrl(kBucket, u"activity/x y.jpg"_s));
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->contains(u"/v0/b/kestrova-logs/o/activity%2Fx%20y.jpg?alt=media&token="_s)) << url->toStdString();

    auto served = fetch("GET", QUrl(*url));
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, "jpeg bytes");
    EXPECT_EQ(served.contentType, "image/jpeg");

    // Without an access policy, only the token opens an object.
    const QString base = backend.storage().downloadHost().toString();
    EXPECT_EQ(fetch("GET", QUrl(base + u"/v0/b/kestrova-logs/o/activity%2Fx%20y.jpg?alt=media"_s)).status, 403);
    EXPECT_EQ(fetch("GET", QUrl(base + u"/v0/b/kestrova-logs/o/activity%2Fx%20y.jpg"_s)).status, 403);
    EXPECT_EQ(fetch("GET", QUrl(base + u"/v0/b/kestrova-logs/o/activity%2Fx%20y.jpg?alt=media&token=wrong"_s)).status,
              403);
    // Whether an object exists is not told to whom may not read it.
    EXPECT_EQ(fetch("GET", QUrl(base + u"/v0/b/kestrova-logs/o/missing?alt=media"_s)).status, 403);
    EXPECT_EQ(fetch("GET", QUrl(base + u"/v0/b/kestrova-logs/o/missing?alt=media&token=guess"_s)).status, 403);
    EXPECT_EQ(fetch("GET", QUrl(base + u"/v0/b/kestrova-logs/o/..%2F..%2Findex.sqlite?alt=media"_s)).status, 400);

    // The metadata: the address without "alt=media", still with its token.
    auto metadata = fetch("GET", QUrl(QString(url->section(u'?', 0, 0) + u"?token="_s +
                                              QUrlQuery(QUrl(*url)).queryItemValue(u"token"_s))));
    ASSERT_EQ(metadata.status, 200);
    auto json = parseJson(QByteArrayView(metadata.body));
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)[u"name"], Value(u"activity/x y.jpg"_s));
    EXPECT_EQ((*json)[u"size"], Value(u"10"_s));
}

TEST_F(StorageTest, OverwritingKeepsTheDownloadAddressAndSurvivesReopening) {
    put(u"avatar/u1.png"_s, "one");
    auto first = run(storage().downloadUrl(kBucket, u"avatar/u1.png"_s));
    put(u"avatar/u1.png"_s, "two");
    EXPECT_EQ(run(storage().downloadUrl(kBucket, u"avatar/u1.png"_s)).value(), first.value());

    Storage reopened(dir.filePath(u"storage"_s), u"kestrova-app"_s);
    ASSERT_TRUE(reopened.open());
    EXPECT_EQ(run(reopened.get(kBucket, u"avatar/u1.png"_s)).value(), "two");
}

// A policy decides reads without the token; it sees the caller only when their
// bearer token verifies, and a wrong token is refused before it is asked.
TEST_F(StorageTest, AccessPolicyDecidesReadsWithoutTheToken) {
    struct SeenCallers : StorageAccessPolicy {
        bool allows(const StorageRequest& request) const override {
            seen.append(request.caller ? request.caller->uid : u"nobody"_s);
            return request.caller && request.path == u"open/a.txt";
        }
        mutable QStringList seen;
    };
    auto policy = std::make_shared<SeenCallers>();
    storage().setAccessPolicy(policy);
    put(u"open/a.txt"_s, "a");
    put(u"closed/b.txt"_s, "b");
    ASSERT_TRUE(backend.authStore().ensureUser(u"u1"_s));
    const QByteArray bearer = "Bearer " + backend.authStore().mintIdToken(u"u1"_s, u"custom"_s)->token.toLatin1();

    const QString base = storage().downloadHost().toString() + u"/v0/b/kestrova-logs/o/"_s;
    auto get = [&](const QString& object, const QByteArray& authorization, const QString& query = u"?alt=media"_s) {
        return fetch("GET", QUrl(base + object + query), {}, {{QByteArray("Authorization"), authorization}}).status;
    };
    EXPECT_EQ(get(u"open%2Fa.txt"_s, bearer), 200);
    EXPECT_EQ(get(u"closed%2Fb.txt"_s, bearer), 403);
    EXPECT_EQ(get(u"open%2Fa.txt"_s, "Bearer forged.token.here"), 403);
    EXPECT_EQ(get(u"open%2Fa.txt"_s, bearer, u"?alt=media&token=wrong"_s), 403);
    EXPECT_EQ(policy->seen, QStringList({u"u1"_s, u"u1"_s, u"nobody"_s}));
}

}  // namespace
