#include "platform/remote/remote_storage.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/remote/remote_backend.h"
#include "platform/storage/storage.h"
#include "tests/server/network/shared_backend_fixture.h"
#include "tests/support/test_support.h"

#include <QCborArray>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;
using testing_support::run;

namespace {

class RemoteStorageTest : public testing_support::SharedBackendTest {
protected:
    QString bucket() const { return backend->storage().defaultBucket(); }
};

// A file one computer of the family uploads is what another one reads back: its bytes,
// its metadata and its place in the folder's listing; the server records whose it is.
TEST_F(RemoteStorageTest, AnUploadIsReadBackByAnotherComputer) {
    auto parent = computer();
    auto child = computer();
    signIn(*parent, u"parent"_s, u"A1"_s);
    signIn(*child, u"child"_s, u"A1"_s);

    QTemporaryDir files;
    const QString local = files.filePath(u"day.txt"_s);
    {
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\x00\x01log line\n\xff", 13));
    }
    std::vector<std::pair<qint64, qint64>> progress;
    auto stored = run(parent->storage->putFile(bucket(), u"kestrova_logs/A1/D7/day.txt"_s, local,
                                               UploadMetadata{u"text/plain"_s, {{u"device"_s, u"D7"_s}}},
                                               [&](qint64 sent, qint64 total) { progress.emplace_back(sent, total); }));
    ASSERT_TRUE(stored) << stored.error().message.toStdString();
    EXPECT_EQ(stored->size, 13);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(qint64(13), qint64(13)));
    EXPECT_EQ(run(backend->storage().metadata(bucket(), u"kestrova_logs/A1/D7/day.txt"_s))->owner,
              u"account:A1"_s);  // the writer's family, as the rules record it

    auto read = run(child->storage->get(bucket(), u"kestrova_logs/A1/D7/day.txt"_s));
    ASSERT_TRUE(read) << read.error().message.toStdString();
    EXPECT_EQ(*read, QByteArray("\x00\x01log line\n\xff", 13));
    EXPECT_EQ(run(child->storage->get(bucket(), u"kestrova_logs/A1/D7/day.txt"_s, 5)).error().code, u"size-exceeded"_s);
    auto metadata = run(child->storage->metadata(bucket(), u"kestrova_logs/A1/D7/day.txt"_s));
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->name, u"day.txt"_s);
    EXPECT_EQ(metadata->contentType, u"text/plain"_s);
    EXPECT_EQ(metadata->customMetadata.value(u"device"_s), u"D7"_s);
    EXPECT_EQ(metadata->md5Hash, stored->md5Hash);
    EXPECT_EQ(metadata->timeCreated, Timestamp::fromMicrosecondsSinceEpoch(clock.micros()));
    EXPECT_TRUE(metadata->owner.isEmpty());  // never sent

    ASSERT_TRUE(run(parent->storage->put(bucket(), u"kestrova_logs/A1/D8/other.txt"_s, "x")));
    auto all = run(child->storage->listAll(bucket(), u"kestrova_logs/A1/"_s));
    ASSERT_TRUE(all) << all.error().message.toStdString();
    EXPECT_EQ(all->prefixes, (QStringList{u"kestrova_logs/A1/D7/"_s, u"kestrova_logs/A1/D8/"_s}));
    auto page = run(child->storage->list(bucket(), u"kestrova_logs/A1/"_s, 1));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->prefixes, QStringList{u"kestrova_logs/A1/D7/"_s});
    ASSERT_TRUE(page->nextPageToken);
    auto next = run(child->storage->list(bucket(), u"kestrova_logs/A1/"_s, 1, page->nextPageToken));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->prefixes, QStringList{u"kestrova_logs/A1/D8/"_s});
    EXPECT_FALSE(next->nextPageToken);

    ASSERT_TRUE(run(child->storage->remove(bucket(), u"kestrova_logs/A1/D8/other.txt"_s)));
    EXPECT_EQ(run(parent->storage->get(bucket(), u"kestrova_logs/A1/D8/other.txt"_s)).error().code,
              u"object-not-found"_s);
}

// The storage rules judge each request as the token's user, with the claims the server
// holds: another family, a signed-out computer and a refused path get nothing, and
// nothing is written.
TEST_F(RemoteStorageTest, RequestsTheRulesRefuseChangeNothing) {
    auto stranger = computer();
    auto nobody = computer();
    signIn(*stranger, u"stranger"_s, u"A2"_s);
    ASSERT_TRUE(run(backend->storage().put(bucket(), u"kestrova_logs/A1/D7/day.txt"_s, "family's")));

    struct Case {
        const char* name;
        RemoteComputer* who;
        QString path;
    };
    for (const Case& c : {Case{"another family's folder", stranger.get(), u"kestrova_logs/A1/D7/day.txt"_s},
                          Case{"back end's own files", stranger.get(), u"distribution/demo/x.png"_s},
                          Case{"signed out", nobody.get(), u"kestrova_logs/A1/D7/day.txt"_s}}) {
        SCOPED_TRACE(c.name);
        const QString expected = c.who == nobody.get() ? u"unauthenticated"_s : u"unauthorized"_s;
        EXPECT_EQ(run(c.who->storage->put(bucket(), c.path, "overwritten")).error().code, expected);
        EXPECT_EQ(run(c.who->storage->updateMetadata(bucket(), c.path, MetadataUpdate{u"text/html"_s})).error().code,
                  expected);
        EXPECT_EQ(run(c.who->storage->remove(bucket(), c.path)).error().code, expected);
    }
    EXPECT_EQ(run(stranger->storage->get(bucket(), u"kestrova_logs/A1/D7/day.txt"_s)).error().code, u"unauthorized"_s);
    EXPECT_EQ(run(stranger->storage->list(bucket(), u"kestrova_logs/A1/"_s)).error().code, u"unauthorized"_s);
    EXPECT_EQ(run(backend->storage().get(bucket(), u"kestrova_logs/A1/D7/day.txt"_s)).value(), "family's");
    EXPECT_EQ(run(backend->storage().metadata(bucket(), u"kestrova_logs/A1/D7/day.txt"_s))->contentType,
              u"text/plain"_s);
    EXPECT_EQ(run(backend->storage().metadata(bucket(), u"distribution/demo/x.png"_s)).error().code,
              u"object-not-found"_s);
}

// The server's upload limit holds whatever the client sends; an upload larger than a
// request is refused before it is sent. The connection goes on serving either way.
class RemoteStorageLimitTest : public RemoteStorageTest {
protected:
    RemoteStorageLimitTest() { limits.maxUploadBytes = 1000; }
};

TEST_F(RemoteStorageLimitTest, OversizedUploadsAreRefusedAndNothingIsStored) {
    auto parent = computer();
    signIn(*parent, u"parent"_s, u"A1"_s);

    EXPECT_EQ(run(parent->storage->put(bucket(), u"kestrova_logs/A1/D7/big"_s, QByteArray(1001, 'x'))).error().code,
              u"size-exceeded"_s);
    EXPECT_EQ(run(parent->storage->put(bucket(), u"kestrova_logs/A1/D7/huge"_s, QByteArray(9 * 1024 * 1024, 'x')))
                  .error()
                  .code,
              u"size-exceeded"_s);
    EXPECT_EQ(run(backend->storage().listAll(bucket(), u"kestrova_logs/A1/D7/"_s))->items, QStringList());
    ASSERT_TRUE(run(parent->storage->put(bucket(), u"kestrova_logs/A1/D7/fits"_s, QByteArray(1000, 'x'))));
    EXPECT_EQ(run(backend->storage().get(bucket(), u"kestrova_logs/A1/D7/fits"_s))->size(), 1000);
}

// A content-type change made on one computer is what the other reads; the bytes and the
// custom metadata stay.
TEST_F(RemoteStorageTest, AMetadataUpdateIsSeenByTheOtherComputer) {
    auto parent = computer();
    auto child = computer();
    signIn(*parent, u"parent"_s, u"A1"_s);
    signIn(*child, u"child"_s, u"A1"_s);
    ASSERT_TRUE(run(parent->storage->put(bucket(), u"web_history/v1/A1/d.json"_s, "{}",
                                         UploadMetadata{u"text/plain"_s, {{u"day"_s, u"7"_s}}})));
    clock.advance(std::chrono::seconds(5));
    auto changed = run(
        child->storage->updateMetadata(bucket(), u"web_history/v1/A1/d.json"_s, MetadataUpdate{u"application/json"_s}));
    ASSERT_TRUE(changed) << changed.error().message.toStdString();
    auto seen = run(parent->storage->metadata(bucket(), u"web_history/v1/A1/d.json"_s));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->contentType, u"application/json"_s);
    EXPECT_EQ(seen->customMetadata.value(u"day"_s), u"7"_s);
    EXPECT_EQ(seen->updated.seconds - seen->timeCreated.seconds, 5);
    EXPECT_EQ(run(parent->storage->get(bucket(), u"web_history/v1/A1/d.json"_s)).value(), "{}");
    EXPECT_EQ(
        run(child->storage->updateMetadata(bucket(), u"web_history/v1/A1/none.json"_s, MetadataUpdate{})).error().code,
        u"object-not-found"_s);
}

// What the program started with --server hands the App: a storage in the program's own
// default bucket whose uploads land on the server, under the server's sign-in.
TEST_F(RemoteStorageTest, TheProgramBehindAServerStoresOnIt) {
    platform::remote::RemoteBackend remote(address(), clock, QDir(dir.path()).filePath(u"session.json"_s));
    const BackendClients clients = remote.clients(backend->clients());
    ASSERT_NE(clients.storage, nullptr);
    ASSERT_NE(clients.storage, backend->clients().storage);
    EXPECT_EQ(clients.storage->defaultBucket(), bucket());
    EXPECT_EQ(run(clients.storage->put(bucket(), u"kestrova_logs/A1/D7/x"_s, "x")).error().code, u"unauthenticated"_s);

    auto& auth = backend->authStore();
    ASSERT_TRUE(auth.ensureUser(u"member"_s));
    ASSERT_TRUE(auth.setCustomClaims(u"member"_s, ValueMap{{u"account_id"_s, u"A1"_s}}));
    auto custom = auth.createCustomToken(u"member"_s);
    ASSERT_TRUE(custom);
    ASSERT_TRUE(run(clients.auth->signInWithCustomToken(*custom)));
    ASSERT_TRUE(run(clients.storage->put(bucket(), u"kestrova_logs/A1/D7/x"_s, "from the program")));
    EXPECT_EQ(run(backend->storage().get(bucket(), u"kestrova_logs/A1/D7/x"_s)).value(), "from the program");
}

// What comes off the connection is checked before it is believed: a malformed answer or
// upload description is an error, never a half-read object.
TEST(RemoteStorageWireTest, MalformedFormsAreRefused) {
    StorageMetadata m;
    m.bucket = u"b"_s;
    m.fullPath = u"a/b.txt"_s;
    m.size = 3;
    m.contentType = u"text/plain"_s;
    m.customMetadata = {{u"k"_s, u"v"_s}};
    m.timeCreated = Timestamp::fromMicrosecondsSinceEpoch(1'700'000'000'000'000);
    m.md5Hash = u"hash"_s;
    m.downloadToken = u"token"_s;
    m.owner = u"account:A1"_s;
    const QCborMap good = platform::remote::encodeStorageMetadata(m).toMap();
    auto back = platform::remote::decodeStorageMetadata(good);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, u"b.txt"_s);
    EXPECT_EQ(back->customMetadata, m.customMetadata);
    EXPECT_EQ(back->timeCreated, m.timeCreated);
    EXPECT_TRUE(back->owner.isEmpty());
    EXPECT_FALSE(good.contains(u"owner"_s));

    const auto with = [&](const QString& key, const QCborValue& value) {
        QCborMap map = good;
        if (value.isUndefined())
            map.remove(key);
        else
            map.insert(key, value);
        return QCborValue(map);
    };
    for (const QCborValue& bad :
         {QCborValue(42), with(u"size"_s, u"3"_s), with(u"bucket"_s, QCborValue()), with(u"fullPath"_s, 7),
          with(u"fullPath"_s, QString(5000, u'a')), with(u"contentType"_s, 1), with(u"customMetadata"_s, QCborArray{1}),
          with(u"customMetadata"_s, QCborMap{{u"k"_s, 1}}), with(u"timeCreated"_s, 1.5)})
        EXPECT_EQ(platform::remote::decodeStorageMetadata(bad).error().code, u"unavailable"_s)
            << bad.toDiagnosticNotation().toStdString();

    for (const QCborValue& bad : {QCborValue(u"text"_s), QCborValue(QCborMap{{u"contentType"_s, 3}}),
                                  QCborValue(QCborMap{{u"contentType"_s, QString(300, u'a')}}),
                                  QCborValue(QCborMap{{u"customMetadata"_s, u"x"_s}})})
        EXPECT_EQ(platform::remote::decodeUploadMetadata(bad).error().code, u"invalid-argument"_s)
            << bad.toDiagnosticNotation().toStdString();
    EXPECT_FALSE(platform::remote::decodeUploadMetadata(QCborValue()).value().has_value());
    for (const QCborValue& bad :
         {QCborValue(QCborMap{{u"prefixes"_s, QCborArray{}}}),
          QCborValue(QCborMap{{u"prefixes"_s, QCborArray{}}, {u"items"_s, QCborArray{1}}}),
          QCborValue(QCborMap{{u"prefixes"_s, QCborArray{}}, {u"items"_s, QCborArray{}}, {u"next"_s, 1}})})
        EXPECT_FALSE(platform::remote::decodeStorageList(bad)) << bad.toDiagnosticNotation().toStdString();
}

}  // namespace
