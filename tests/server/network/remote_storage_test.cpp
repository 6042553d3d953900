/*
 * Runs file storage against a live server as separate computers of a family use it, and checks
 * each result both through the clients and in the server's own storage. The fixture's computers
 * each have a connection, a sign-in and a storage client, while ProgramBehindServer adds a local
 * host that passes download addresses on. Most tests sign in first, since the account_id claim
 * decides which folders a user may touch, then act through one client and look through another or
 * through the backend. Uploads in parts are also driven by raw calls, to reach orders the client
 * would not send. The last test needs no server and feeds malformed values straight to the
 * decoders.
 */
#include "platform/remote/remote_storage.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/remote/remote_backend.h"
#include "platform/storage/storage.h"
#include "tests/server/network/shared_backend_fixture.h"
#include "platform/http/http_host.h"
#include "tests/support/http_fetch.h"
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
    // Signs `auth` in as `uid` of family `account`.
    void signInAs(AuthClient& auth, const QString& uid, const QString& account) {
        // The user must exist before claims can be put on it, and the claims are set before the
        // token is made, so the sign-in starts with the right account. A failed ASSERT here leaves
        // this helper but not the calling test.
        auto& store = backend->authStore();
        ASSERT_TRUE(store.ensureUser(uid));
        ASSERT_TRUE(store.setCustomClaims(uid, ValueMap{{u"account_id"_s, account}}));
        auto custom = store.createCustomToken(uid);
        ASSERT_TRUE(custom);
        ASSERT_TRUE(run(auth.signInWithCustomToken(*custom)));
    }
};

// A program started with --server: its own loopback host (which forwards download
// addresses to the server) and the clients it hands the App, signed in as `uid`.
struct ProgramBehindServer {
    // The order matters: the host is started before its base URL is read, because port 0 leaves
    // the choice of port to the system. The local clients are then handed to the remote back end,
    // which returns the set the program uses. The checks are EXPECT because GoogleTest's ASSERT
    // cannot be used in a constructor.
    ProgramBehindServer(const platform::remote::ServerAddress& server, const platform::Clock& clock,
                        const QString& folder)
        : remote(server, clock, QDir(folder).filePath(u"session.json"_s)),
          files(QDir(folder).filePath(u"files"_s), QString::fromUtf16(EmbeddedBackend::kDefaultBucket), clock) {
        EXPECT_TRUE(host.start(0));
        EXPECT_TRUE(files.open());
        files.setDownloadHost(host.baseUrl());
        BackendClients local;
        local.storage = &files;
        clients = remote.clients(local);
        remote.forwardDownloads(host);
    }

    // Declared first and therefore destroyed last, so the host, which was given this object's
    // download forwarding, is gone before it.
    platform::remote::RemoteBackend remote;
    HttpHost host;
    Storage files;  // the program's own, idle behind the server
    BackendClients clients;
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
        // The block closes the file, so buffered bytes are on disk before putFile reads it.
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The length is given because the data starts with a zero byte, at which a plain C string
        // would end. The 13 bytes are the 12 written characters plus the literal's closing zero.
        file.write(QByteArray("\x00\x01log line\n\xff", 13));
    }
    std::vector<std::pair<qint64, qint64>> progress;
    auto stored = run(parent->storage->putFile(bucket(), u"kestrova_logs/A1/D7/day.txt"_s, local,
                                               UploadMetadata{u"text/plain"_s, {{u"device"_s, u"D7"_s}}},
                                               [&](qint64 sent, qint64 total) { progress.emplace_back(sent, total); }));
    ASSERT_TRUE(stored) << stored.error().message.toStdString();
    EXPECT_EQ(stored->size, 13);
    ASSERT_FALSE(progress.empty());
    // The number of reports is left open here; what counts is that the last one says 13 of 13.
    EXPECT_EQ(progress.back(), std::make_pair(qint64(13), qint64(13)));
    // Read from the server's own storage, because the owner is not part of what a client receives.
    EXPECT_EQ(run(backend->storage().metadata(bucket(), u"kestrova_logs/A1/D7/day.txt"_s))->owner,
              u"account:A1"_s);  // the writer's family, as the rules record it

    auto read = run(child->storage->get(bucket(), u"kestrova_logs/A1/D7/day.txt"_s));
    ASSERT_TRUE(read) << read.error().message.toStdString();
    EXPECT_EQ(*read, QByteArray("\x00\x01log line\n\xff", 13));
    // The last argument caps the size the reader accepts: 13 bytes against a cap of 5 is an error,
    // not a shortened file.
    EXPECT_EQ(run(child->storage->get(bucket(), u"kestrova_logs/A1/D7/day.txt"_s, 5)).error().code, u"size-exceeded"_s);
    auto metadata = run(child->storage->metadata(bucket(), u"kestrova_logs/A1/D7/day.txt"_s));
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->name, u"day.txt"_s);
    EXPECT_EQ(metadata->contentType, u"text/plain"_s);
    EXPECT_EQ(metadata->customMetadata.value(u"device"_s), u"D7"_s);
    EXPECT_EQ(metadata->md5Hash, stored->md5Hash);
    // The test's clock has not been moved since the upload, so the creation time can be compared
    // exactly, down to the microsecond.
    EXPECT_EQ(metadata->timeCreated, Timestamp::fromMicrosecondsSinceEpoch(clock.micros()));
    EXPECT_TRUE(metadata->owner.isEmpty());  // never sent

    // A second device folder gives the listing two prefixes, which the paging below needs.
    ASSERT_TRUE(run(parent->storage->put(bucket(), u"kestrova_logs/A1/D8/other.txt"_s, "x")));
    auto all = run(child->storage->listAll(bucket(), u"kestrova_logs/A1/"_s));
    ASSERT_TRUE(all) << all.error().message.toStdString();
    EXPECT_EQ(all->prefixes, (QStringList{u"kestrova_logs/A1/D7/"_s, u"kestrova_logs/A1/D8/"_s}));
    // With a page size of 1 the first page holds D7 and a token, and the token leads to D8. The
    // second page carries no token, which is how a caller knows to stop.
    auto page = run(child->storage->list(bucket(), u"kestrova_logs/A1/"_s, 1));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->prefixes, QStringList{u"kestrova_logs/A1/D7/"_s});
    ASSERT_TRUE(page->nextPageToken);
    auto next = run(child->storage->list(bucket(), u"kestrova_logs/A1/"_s, 1, page->nextPageToken));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->prefixes, QStringList{u"kestrova_logs/A1/D8/"_s});
    EXPECT_FALSE(next->nextPageToken);

    // The child removes what the parent uploaded: the right comes from the shared account, not
    // from having written the file.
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
    // Put in place through the server's own storage, so the object exists whatever the rules say
    // about the clients tried below.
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
        // The two refusals differ: without a sign-in the code asks for one, while a signed-in user
        // of another family is told the path is not theirs.
        const QString expected = c.who == nobody.get() ? u"unauthenticated"_s : u"unauthorized"_s;
        EXPECT_EQ(run(c.who->storage->put(bucket(), c.path, "overwritten")).error().code, expected);
        EXPECT_EQ(run(c.who->storage->updateMetadata(bucket(), c.path, MetadataUpdate{u"text/html"_s})).error().code,
                  expected);
        EXPECT_EQ(run(c.who->storage->remove(bucket(), c.path)).error().code, expected);
    }
    EXPECT_EQ(run(stranger->storage->get(bucket(), u"kestrova_logs/A1/D7/day.txt"_s)).error().code, u"unauthorized"_s);
    EXPECT_EQ(run(stranger->storage->list(bucket(), u"kestrova_logs/A1/"_s)).error().code, u"unauthorized"_s);
    // The refused calls tried to overwrite, retype and delete, so the bytes, the type and the
    // object's existence are all checked on the server's side.
    EXPECT_EQ(run(backend->storage().get(bucket(), u"kestrova_logs/A1/D7/day.txt"_s)).value(), "family's");
    EXPECT_EQ(run(backend->storage().metadata(bucket(), u"kestrova_logs/A1/D7/day.txt"_s))->contentType,
              u"text/plain"_s);
    // Nothing was stored at this path beforehand, so an object found here could have come only
    // from the refused put.
    EXPECT_EQ(run(backend->storage().metadata(bucket(), u"distribution/demo/x.png"_s)).error().code,
              u"object-not-found"_s);
}

// The server's upload limit holds whatever the client sends; an upload larger than a
// request is refused before it is sent. The connection goes on serving either way.
class RemoteStorageLimitTest : public RemoteStorageTest {
protected:
    // GoogleTest constructs the fixture before it calls SetUp, so the limits are in place before
    // any set-up step or test body runs. Both are a round 1000, so that 1000 and 1001 bytes test
    // the two sides of the edge.
    RemoteStorageLimitTest() {
        limits.maxUploadBytes = 1000;
        limits.maxDownloadBytes = 1000;
    }
};

// An object larger than the server sends in one answer is refused whole ("too large"),
// never cut short; one that fits comes whole.
TEST_F(RemoteStorageLimitTest, DownloadsLargerThanTheServerSendsAreRefused) {
    QTemporaryDir folder;
    ProgramBehindServer program(address(), clock, folder.path());
    // Stored through the backend directly, which takes 1001 bytes although a client's upload would
    // stop at 1000. Otherwise there would be no object too large to download.
    ASSERT_TRUE(run(backend->storage().put(bucket(), u"kestrova_logs/A1/big"_s, QByteArray(1001, 'x'))));
    ASSERT_TRUE(run(backend->storage().put(bucket(), u"kestrova_logs/A1/fits"_s, QByteArray(1000, 'y'))));
    // Takes the server's own download address, with the object's token in it, and changes nothing
    // but the port, so the request reaches the program's host and is forwarded from there. If no
    // address was made, the result is an empty URL and the test is already marked as failed.
    const auto urlOf = [&](const QString& path) {
        auto served = backend->storage().downloadUrlNow(bucket(), path);
        EXPECT_TRUE(served);
        QUrl url(served ? *served : QString());
        url.setPort(program.host.baseUrl().port());  // the same address on the program's host
        return url;
    };
    auto big = testing_support::fetch("GET", urlOf(u"kestrova_logs/A1/big"_s));
    EXPECT_EQ(big.status, 413);
    // The status alone would not show whether the start of the object was sent along, so the body
    // is searched for its bytes.
    EXPECT_FALSE(big.body.contains("xxxx"));
    auto fits = testing_support::fetch("GET", urlOf(u"kestrova_logs/A1/fits"_s));
    EXPECT_EQ(fits.status, 200);
    EXPECT_EQ(fits.body, QByteArray(1000, 'y'));
}

TEST_F(RemoteStorageLimitTest, OversizedUploadsAreRefusedAndNothingIsStored) {
    auto parent = computer();
    signIn(*parent, u"parent"_s, u"A1"_s);

    // One byte over the limit, then 9 MiB: the caller sees the same code for both, wherever the
    // refusal is made.
    EXPECT_EQ(run(parent->storage->put(bucket(), u"kestrova_logs/A1/D7/big"_s, QByteArray(1001, 'x'))).error().code,
              u"size-exceeded"_s);
    EXPECT_EQ(run(parent->storage->put(bucket(), u"kestrova_logs/A1/D7/huge"_s, QByteArray(9 * 1024 * 1024, 'x')))
                  .error()
                  .code,
              u"size-exceeded"_s);
    EXPECT_EQ(run(backend->storage().listAll(bucket(), u"kestrova_logs/A1/D7/"_s))->items, QStringList());
    // Exactly 1000 bytes pass, so the limit is inclusive. Coming after two refusals, this also
    // shows that the same connection still works.
    ASSERT_TRUE(run(parent->storage->put(bucket(), u"kestrova_logs/A1/D7/fits"_s, QByteArray(1000, 'x'))));
    EXPECT_EQ(run(backend->storage().get(bucket(), u"kestrova_logs/A1/D7/fits"_s))->size(), 1000);
}

// A file larger than one request goes in parts, each one's arrival reported; what lands
// is the whole file, stored once, whatever its size up to the server's limit.
TEST_F(RemoteStorageTest, ALargeUploadGoesInPartsAndLandsWhole) {
    auto parent = computer();
    auto child = computer();
    signIn(*parent, u"parent"_s, u"A1"_s);
    signIn(*child, u"child"_s, u"A1"_s);
    constexpr qint64 part = platform::remote::RemoteStorage::kPartBytes;
    // Two full parts and a rest of 3 bytes, so the last part is a short one.
    QByteArray video(2 * part + 3, Qt::Uninitialized);
    // The term i * 7 repeats every 256 bytes, and i / 4096 shifts the pattern by one from block to
    // block: byte 0 is 0, byte 4096 is 28673 & 0xff = 1. Neighbouring blocks that were swapped or
    // doubled would therefore show.
    for (qsizetype i = 0; i < video.size(); ++i) video[i] = char((i * 7 + i / 4096) & 0xff);
    std::vector<std::pair<qint64, qint64>> progress;
    auto stored = run(parent->storage->put(bucket(), u"kestrova_logs/A1/D7/screen.webm"_s, video,
                                           UploadMetadata{u"video/webm"_s, {{u"device"_s, u"D7"_s}}},
                                           [&](qint64 sent, qint64 total) { progress.emplace_back(sent, total); }));
    ASSERT_TRUE(stored) << stored.error().message.toStdString();
    EXPECT_EQ(stored->size, video.size());
    // Four reports for three parts: one at 0 before anything has arrived, then one after each
    // part, the last with the full size.
    EXPECT_EQ(progress, (std::vector<std::pair<qint64, qint64>>{
                            {0, video.size()}, {part, video.size()}, {2 * part, video.size()}, {video.size(), video.size()}}));
    // The cap equals the object's size, which is still accepted.
    auto read = run(child->storage->get(bucket(), u"kestrova_logs/A1/D7/screen.webm"_s, video.size()));
    ASSERT_TRUE(read) << read.error().message.toStdString();
    // Compared inside EXPECT_TRUE so that a mismatch does not print the whole file.
    EXPECT_TRUE(*read == video);
    auto metadata = run(backend->storage().metadata(bucket(), u"kestrova_logs/A1/D7/screen.webm"_s));
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->contentType, u"video/webm"_s);
    EXPECT_EQ(metadata->customMetadata.value(u"device"_s), u"D7"_s);
    EXPECT_EQ(metadata->owner, u"account:A1"_s);

    // Refused by the rules before any part is sent; nothing stored.
    auto stranger = computer();
    signIn(*stranger, u"stranger"_s, u"A2"_s);
    // The first upload's four reports would otherwise still be in the list compared below.
    progress.clear();
    EXPECT_EQ(run(stranger->storage->put(bucket(), u"kestrova_logs/A1/D7/screen.webm"_s, QByteArray(part + 1, 'x'), {},
                                         [&](qint64 sent, qint64 total) { progress.emplace_back(sent, total); }))
                  .error()
                  .code,
              u"unauthorized"_s);
    // The size of part + 1 would need two parts, yet the opening report at 0 is the only one.
    EXPECT_EQ(progress, (std::vector<std::pair<qint64, qint64>>{{0, part + 1}}));
    EXPECT_TRUE(*run(backend->storage().get(bucket(), u"kestrova_logs/A1/D7/screen.webm"_s, video.size())) == video);
}

// The server keeps to its own account of an upload in parts, whatever a client sends.
TEST_F(RemoteStorageTest, PartsOutOfTurnAreRefused) {
    auto parent = computer();
    auto other = computer();
    signIn(*parent, u"parent"_s, u"A1"_s);
    signIn(*other, u"parent2"_s, u"A1"_s);
    // Calls the server's method directly, past the client that would keep the order, and announces
    // the bucket, the path and the total size. It returns the server's number for the upload, or
    // -1 after marking the test as failed.
    const auto startUpload = [&](RemoteComputer& who, qint64 size) {
        auto started = run(who.connection.call(
            u"storageUploadStart"_s, QCborMap{{u"b"_s, bucket()}, {u"p"_s, u"kestrova_logs/A1/D7/f"_s}, {u"n"_s, size}}));
        EXPECT_TRUE(started) << started.error().message.toStdString();
        return started ? started->toInteger() : -1;
    };
    // Sends one piece at a stated offset. The answer is the count of bytes the server holds so
    // far, which is also the next offset it accepts.
    const auto part = [&](RemoteComputer& who, qint64 upload, qint64 offset, const QByteArray& bytes) {
        return run(who.connection.call(u"storageUploadPart"_s, QCborMap{{u"u"_s, upload}, {u"o"_s, offset}, {u"d"_s, bytes}}));
    };
    const auto finish = [&](RemoteComputer& who, qint64 upload) {
        return run(who.connection.call(u"storageUploadFinish"_s, QCborMap{{u"u"_s, upload}}));
    };

    const qint64 upload = startUpload(*parent, 6);
    ASSERT_EQ(part(*parent, upload, 0, "abc").value().toInteger(), 3);
    EXPECT_EQ(part(*parent, upload, 0, "abc").error().code, u"failed-precondition"_s);  // sent again: already here
    // The other computer belongs to the same family, so the rules would let it write here; the
    // upload still belongs to the one who started it.
    EXPECT_EQ(part(*other, upload, 3, "def").error().code, u"not-found"_s);             // someone else's upload
    EXPECT_EQ(finish(*parent, startUpload(*parent, 6)).error().code, u"failed-precondition"_s);  // nothing sent yet
    // Neither refusal above moved or ended the upload: it still stands at 3 bytes, so offset 3 is
    // accepted and the count reaches 6.
    ASSERT_EQ(part(*parent, upload, 3, "def").value().toInteger(), 6);
    auto done = finish(*parent, upload);
    ASSERT_TRUE(done) << done.error().message.toStdString();
    EXPECT_EQ(run(backend->storage().get(bucket(), u"kestrova_logs/A1/D7/f"_s)).value(), "abcdef");
    EXPECT_EQ(finish(*parent, upload).error().code, u"not-found"_s);  // finished once

    // Announced as 2 bytes but sent 3. The server holds the client to its announced size, and a
    // second try with a fitting "ab" finds the upload gone.
    const qint64 overflowing = startUpload(*parent, 2);
    EXPECT_EQ(part(*parent, overflowing, 0, "abc").error().code, u"size-exceeded"_s);
    EXPECT_EQ(part(*parent, overflowing, 0, "ab").error().code, u"not-found"_s);  // dropped with its refusal

    // Two at once on one connection.
    startUpload(*parent, 1);
    startUpload(*parent, 1);
    EXPECT_EQ(run(parent->connection.call(u"storageUploadStart"_s,
                                          QCborMap{{u"b"_s, bucket()}, {u"p"_s, u"kestrova_logs/A1/D7/g"_s}, {u"n"_s, 1}}))
                  .error()
                  .code,
              u"resource-exhausted"_s);
    // Other uploads to this path were started and never finished; the stored file is unchanged,
    // since an upload replaces nothing before its finish.
    EXPECT_EQ(run(backend->storage().get(bucket(), u"kestrova_logs/A1/D7/f"_s)).value(), "abcdef");
}

// An upload made while the server is away is not kept for later: it fails at once, in
// words the App shows, and nothing lands when the server comes back; tried again then,
// it lands.
TEST_F(RemoteStorageTest, AnUploadWhileTheServerIsAwayFailsClearly) {
    auto parent = computer();
    signIn(*parent, u"parent"_s, u"A1"_s);
    // One size fits a single request and the other needs parts, so both ways of uploading are
    // tried without the server.
    for (const qint64 size : {qint64(10), platform::remote::RemoteStorage::kPartBytes + 1}) {
        SCOPED_TRACE(size);
        // The function runs while the network is down, and the checks after it run once the server
        // is back. A failed ASSERT inside leaves the function, not the test.
        restartNetwork([&] {
            auto refused = run(parent->storage->put(bucket(), u"kestrova_logs/A1/D7/away"_s, QByteArray(size, 'a')));
            ASSERT_FALSE(refused);
            EXPECT_EQ(refused.error().code, u"unavailable"_s);
            EXPECT_TRUE(refused.error().message.contains(u"not uploaded"_s)) << refused.error().message.toStdString();
        });
        // Looked up after the restart, when an upload kept for later would have had its chance to
        // land.
        EXPECT_EQ(run(backend->storage().metadata(bucket(), u"kestrova_logs/A1/D7/away"_s)).error().code,
                  u"object-not-found"_s);
    }
    // The retry has the length of the first attempt but other bytes, so a late arrival of the 'a'
    // upload could not pass for it.
    auto again = run(parent->storage->put(bucket(), u"kestrova_logs/A1/D7/away"_s, QByteArray(10, 'b')));
    ASSERT_TRUE(again) << again.error().message.toStdString();
    EXPECT_EQ(run(backend->storage().get(bucket(), u"kestrova_logs/A1/D7/away"_s)).value(), QByteArray(10, 'b'));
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
    // Without this step both times would be equal, and the difference of 5 seconds checked below
    // could not show that the update moved one and left the other.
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
    // Even an update that changes nothing reports a missing object instead of succeeding quietly.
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
    // The backend's own clients are passed in as the local set; getting the same storage back
    // would mean that uploads stay on this computer.
    ASSERT_NE(clients.storage, backend->clients().storage);
    EXPECT_EQ(clients.storage->defaultBucket(), bucket());
    // Tried before the sign-in on purpose: being given the clients grants nothing, and the
    // identical path works below once clients.auth has signed in.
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

// The address of a stored picture names the program's own host, which hands it to the
// server: the object's token opens it; without the token the storage rules judge the
// identity token the request carries, as the server's own host does.
TEST_F(RemoteStorageTest, DownloadAddressesOpenThroughTheProgramsOwnHost) {
    QTemporaryDir folder;
    ProgramBehindServer program(address(), clock, folder.path());
    signInAs(*program.clients.auth, u"member"_s, u"A1"_s);
    // The space and the slashes make the path need percent-encoding in an address, so a mistake
    // there would show.
    const QString path = u"kestrova_logs/A1/D7/picture 1.png"_s;
    // The length of 16 keeps the zero byte in the middle, at which a plain C string would end
    // after 8 bytes.
    const QByteArray picture("\x89PNG\r\n\x1a\n\x00picture", 16);
    ASSERT_TRUE(run(program.clients.storage->put(bucket(), path, picture, UploadMetadata{u"image/png"_s, {}})));

    auto url = run(program.clients.storage->downloadUrl(bucket(), path));
    ASSERT_TRUE(url) << url.error().message.toStdString();
    // The trailing slash is stripped because the next piece begins with one. The result is the
    // prefix an address on the program's host must have, as opposed to one on the server's.
    const QString own = program.host.baseUrl().toString(QUrl::StripTrailingSlash) + u"/v0/b/"_s;
    ASSERT_TRUE(url->startsWith(own)) << url->toStdString();
    auto shown = testing_support::fetch("GET", QUrl(*url));
    ASSERT_EQ(shown.status, 200) << shown.body.toStdString();
    EXPECT_EQ(shown.body, picture);
    EXPECT_EQ(shown.contentType, "image/png");
    // An address the App makes itself names the same host.
    EXPECT_EQ(program.clients.storage->downloadHost(), program.host.baseUrl());

    // Encoding turns the slashes into %2F, so the whole object path stays a single piece of the
    // address. The object is the same as above, but here nothing except the request's headers can
    // open it.
    const QUrl withoutToken(own + bucket() + u"/o/"_s + QString::fromLatin1(QUrl::toPercentEncoding(path)) + u"?alt=media"_s);
    const auto bearer = [](const QString& token) {
        return QList<QPair<QByteArray, QByteArray>>{{"Authorization", "Bearer " + token.toLatin1()}};
    };
    struct Case {
        const char* name;
        QByteArray method;
        QUrl url;
        QList<QPair<QByteArray, QByteArray>> headers;
        int status;
    };
    // Four characters at the end are replaced, so host, bucket and path stay right and the token
    // alone decides the answer.
    const QString forged = url->left(url->size() - 4) + u"0000"_s;
    // The same tokenless address gives 200 or 403 depending on who asks. A missing object also
    // gives 403, so the answer does not tell an outsider whether it exists, and a POST gets 405
    // even with a valid object token.
    for (const Case& c : {Case{"a forged token", "GET", QUrl(forged), {}, 403},
                          Case{"no token, nobody", "GET", withoutToken, {}, 403},
                          Case{"no token, a member", "GET", withoutToken, bearer(tokenFor(u"member"_s, u"A1"_s)), 200},
                          Case{"no token, another family", "GET", withoutToken, bearer(tokenFor(u"stranger"_s, u"A2"_s)), 403},
                          Case{"no such object (said as for any refusal)", "GET", QUrl(own + bucket() + u"/o/kestrova_logs%2FA1%2Fnone?alt=media"_s), {}, 403},
                          Case{"leaving the storage", "GET", QUrl(own + u"..%2F..%2Ffunctions%2FgetAppTime/o/x"_s), {}, 403},
                          Case{"a write", "POST", QUrl(*url), {}, 405}}) {
        SCOPED_TRACE(c.name);
        auto answer = testing_support::fetch(c.method, c.url, {}, c.headers);
        EXPECT_EQ(answer.status, c.status) << answer.body.toStdString();
        // Ties the body to the status in both directions: the picture comes with a 200, and no
        // refusal may carry it.
        EXPECT_EQ(answer.body == picture, c.status == 200);
    }

    // Another family gets no token to make an address with.
    QTemporaryDir strangerFolder;
    // A folder of its own keeps this program's session file apart from the first one's, so the two
    // sign-ins do not mix.
    ProgramBehindServer stranger(address(), clock, strangerFolder.path());
    signInAs(*stranger.clients.auth, u"stranger"_s, u"A2"_s);
    EXPECT_EQ(run(stranger.clients.storage->downloadUrl(bucket(), path)).error().code, u"unauthorized"_s);
}

// What comes off the connection is checked before it is believed: a malformed answer or
// upload description is an error, never a half-read object.
TEST(RemoteStorageWireTest, MalformedFormsAreRefused) {
    // The name is left unset, because the decoder is expected to derive it from the full path:
    // "a/b.txt" gives "b.txt".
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
    // The encoder leaves the owner out, so a client cannot learn it even from the raw answer.
    EXPECT_FALSE(good.contains(u"owner"_s));

    // Copies the good map and changes one key, or removes it when given an undefined value. Each
    // bad form thus has a single fault, and a refusal can be put down to that key.
    const auto with = [&](const QString& key, const QCborValue& value) {
        QCborMap map = good;
        if (value.isUndefined())
            map.remove(key);
        else
            map.insert(key, value);
        return QCborValue(map);
    };
    // Covers a value that is no map, a missing bucket, wrong types (also one level down in the
    // custom metadata), a path of 5000 characters and a fractional time. The code is "unavailable"
    // because these stand for a server's answer.
    for (const QCborValue& bad :
         {QCborValue(42), with(u"size"_s, u"3"_s), with(u"bucket"_s, QCborValue()), with(u"fullPath"_s, 7),
          with(u"fullPath"_s, QString(5000, u'a')), with(u"contentType"_s, 1), with(u"customMetadata"_s, QCborArray{1}),
          with(u"customMetadata"_s, QCborMap{{u"k"_s, 1}}), with(u"timeCreated"_s, 1.5)})
        EXPECT_EQ(platform::remote::decodeStorageMetadata(bad).error().code, u"unavailable"_s)
            << bad.toDiagnosticNotation().toStdString();

    // These stand for what a client sends with an upload, so the fault is the caller's and the
    // code is "invalid-argument".
    for (const QCborValue& bad : {QCborValue(u"text"_s), QCborValue(QCborMap{{u"contentType"_s, 3}}),
                                  QCborValue(QCborMap{{u"contentType"_s, QString(300, u'a')}}),
                                  QCborValue(QCborMap{{u"customMetadata"_s, u"x"_s}})})
        EXPECT_EQ(platform::remote::decodeUploadMetadata(bad).error().code, u"invalid-argument"_s)
            << bad.toDiagnosticNotation().toStdString();
    // An undefined value means that no description was sent: decoding succeeds and yields an empty
    // optional, unlike the malformed ones above.
    EXPECT_FALSE(platform::remote::decodeUploadMetadata(QCborValue()).value().has_value());
    // In turn: no items at all, an item that is not text, and a page token that is a number.
    for (const QCborValue& bad :
         {QCborValue(QCborMap{{u"prefixes"_s, QCborArray{}}}),
          QCborValue(QCborMap{{u"prefixes"_s, QCborArray{}}, {u"items"_s, QCborArray{1}}}),
          QCborValue(QCborMap{{u"prefixes"_s, QCborArray{}}, {u"items"_s, QCborArray{}}, {u"next"_s, 1}})})
        EXPECT_FALSE(platform::remote::decodeStorageList(bad)) << bad.toDiagnosticNotation().toStdString();
}

}  // namespace
