// Writes made while the family's server is away: acknowledged on this computer, kept
// (also across a restart of the program), sent in the order they were made once it is
// back, a refused one dropped and reported without holding back the others.

#include "platform/remote/pending_writes.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/transaction.h"
#include "platform/remote/remote_documents.h"
#include "platform/remote/wire_codec.h"
#include "server/network/remembered_writes.h"
#include "tests/server/network/shared_backend_fixture.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;
using testing_support::processEventsUntil;
using testing_support::run;

namespace {

// One computer whose writes wait for the server in `file` while it is away.
struct KeepingComputer {
    KeepingComputer(platform::remote::ServerAddress server, const Clock& clock, const QString& file)
        : connection(std::move(server)),
          auth(connection, clock),
          pending(connection, file),
          documents(platform::remote::RemoteDocuments::open(connection, &pending)) {
        QObject::connect(&pending, &platform::remote::PendingWrites::refused, &pending,
                         [this](const Error& error) { refusals.push_back(error.code); });
    }
    platform::remote::RemoteConnection connection;
    platform::remote::RemoteAuth auth;
    platform::remote::PendingWrites pending;
    std::unique_ptr<firestore::Firestore> documents;
    std::vector<QString> refusals;
};

class PendingWritesTest : public testing_support::SharedBackendTest {
protected:
    QString keptFile() const { return QDir(dir.path()).filePath(u"kept/pending.cbor"_s); }
    std::unique_ptr<KeepingComputer> keepingComputer(const QString& uid) {
        auto made = std::make_unique<KeepingComputer>(address(), clock, keptFile());
        auto& auth = backend->authStore();
        EXPECT_TRUE(auth.ensureUser(uid));
        EXPECT_TRUE(auth.setCustomClaims(uid, ValueMap{{u"account_id"_s, u"A1"_s}}));
        auto custom = auth.createCustomToken(uid);
        EXPECT_TRUE(custom);
        if (custom) EXPECT_TRUE(run(made->auth.signInWithCustomToken(*custom)));
        return made;
    }
    std::optional<ValueMap> stored(const QString& path) {
        auto read = run(backend->serverFirestore()->doc(path).get());
        if (!read || !read->exists()) return std::nullopt;
        return read->data();
    }
    // The server goes away; the computer notices.
    void goAway(KeepingComputer& computer) {
        const quint16 port = quint16(network->url().port());
        network.reset();
        ASSERT_TRUE(processEventsUntil([&] { return !computer.connection.isConnected(); }));
        awayPort = port;
    }
    void comeBack() {
        network = std::make_unique<server::DocumentSocketServer>(
            server::DocumentSocketServer::Services{backend->authStore(), backend->firestore()->core(), backend->clock(),
                                                   backend->httpHost().baseUrl()},
            limits);
        ASSERT_TRUE(network->listen(QHostAddress::LocalHost, awayPort, *certificate));
    }
    quint16 awayPort = 0;
};

// A session written, charged twice and finished while the server is away: every write
// is acknowledged here, a read or a transaction says the server is away, and once it
// is back the writes land in their order (the last one wins: finished, 50 s).
TEST_F(PendingWritesTest, WritesMadeAwayLandInTheirOrder) {
    auto computer = keepingComputer(u"member"_s);
    auto& store = *computer->documents;
    ASSERT_TRUE(run(store.doc(u"accounts/A1/sessions/s1"_s).set({{u"secondsOnline"_s, 10}})));
    goAway(*computer);
    if (HasFatalFailure()) return;

    ASSERT_TRUE(run(store.doc(u"accounts/A1/sessions/s1"_s).set({{u"secondsOnline"_s, 30}})));
    ASSERT_TRUE(run(store.doc(u"accounts/A1/sessions/s1"_s).update({{u"secondsOnline"_s, 50}, {u"finished"_s, true}})));
    ASSERT_TRUE(run(store.doc(u"accounts/A1/sessions/s2"_s).set({{u"secondsOnline"_s, 1}})));
    EXPECT_EQ(computer->pending.size(), 3);
    // Read as written here; a transaction needs the server.
    auto read = run(store.doc(u"accounts/A1/sessions/s1"_s).get());
    ASSERT_TRUE(read) << read.error().message.toStdString();
    EXPECT_EQ(read->data().value(u"secondsOnline"_s), Value(50));
    EXPECT_TRUE(read->metadata().fromCache);
    EXPECT_TRUE(read->metadata().hasPendingWrites);
    const auto s1Reference = store.doc(u"accounts/A1/sessions/s1"_s);
    auto transaction = run(store.runTransaction<bool>([&](firestore::Transaction& t) -> QCoro::Task<Expected<bool>> {
        auto read = co_await t.get(s1Reference);
        if (!read) co_return read.error();
        co_return true;
    }));
    ASSERT_FALSE(transaction);
    EXPECT_EQ(transaction.error().code, u"unavailable");
    EXPECT_EQ(stored(u"accounts/A1/sessions/s1"_s)->value(u"secondsOnline"_s), Value(10));
    // Kept for the owner alone.
    EXPECT_EQ(QFileInfo(keptFile()).permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    comeBack();
    computer->pending.flush();  // the retry timer's work
    ASSERT_TRUE(processEventsUntil([&] { return computer->pending.isEmpty(); }));
    const auto s1 = stored(u"accounts/A1/sessions/s1"_s);
    ASSERT_TRUE(s1);
    EXPECT_TRUE(s1->value(u"secondsOnline"_s).identicalTo(Value(50)));
    EXPECT_EQ(s1->value(u"finished"_s), Value(true));
    EXPECT_TRUE(stored(u"accounts/A1/sessions/s2"_s));
    EXPECT_FALSE(stored(u"accounts/A1/sessions/s3"_s));
    EXPECT_TRUE(computer->refusals.empty());
    EXPECT_FALSE(QFileInfo::exists(keptFile()));

    // Back to normal: the next write goes straight to the server.
    ASSERT_TRUE(run(store.doc(u"accounts/A1/sessions/s2"_s).update({{u"secondsOnline"_s, 2}})));
    EXPECT_TRUE(computer->pending.isEmpty());
    EXPECT_EQ(stored(u"accounts/A1/sessions/s2"_s)->value(u"secondsOnline"_s), Value(2));
}

// A kept write the rules refuse (another family's document) is dropped and reported;
// the ones made after it still land.
TEST_F(PendingWritesTest, ARefusedKeptWriteIsReportedAndTheOthersLand) {
    auto computer = keepingComputer(u"member"_s);
    ASSERT_TRUE(run(computer->documents->doc(u"accounts/A1/sessions/s0"_s).set({{u"n"_s, 0}})));
    goAway(*computer);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(run(computer->documents->doc(u"accounts/A1/sessions/s1"_s).set({{u"n"_s, 1}})));
    ASSERT_TRUE(run(computer->documents->doc(u"accounts/A2/sessions/theirs"_s).set({{u"n"_s, 2}})));
    ASSERT_TRUE(run(computer->documents->doc(u"accounts/A1/sessions/s3"_s).set({{u"n"_s, 3}})));
    comeBack();
    computer->pending.flush();
    ASSERT_TRUE(processEventsUntil([&] { return computer->pending.isEmpty(); }));
    EXPECT_EQ(computer->refusals, std::vector<QString>{u"permission-denied"_s});
    EXPECT_TRUE(stored(u"accounts/A1/sessions/s1"_s));
    EXPECT_FALSE(stored(u"accounts/A2/sessions/theirs"_s));
    EXPECT_TRUE(stored(u"accounts/A1/sessions/s3"_s));
}

// The program ends while the server is away; the next run reads what was kept and
// sends it under the sign-in that made it, never under another (another's own writes go
// meanwhile, and the kept ones once their maker signs in again); a damaged file is set
// aside and the program goes on.
struct KeptAcrossRunsCase {
    const char* name;
    bool anotherSignsInFirst;  // a parent signs in on the computer before the child again
    bool damaged;              // the file was damaged in between
    bool lands;
};

std::ostream& operator<<(std::ostream& out, const KeptAcrossRunsCase& c) { return out << c.name; }

class PendingWritesAcrossRunsTest : public PendingWritesTest,
                                    public ::testing::WithParamInterface<KeptAcrossRunsCase> {};

TEST_P(PendingWritesAcrossRunsTest, KeptWritesOutliveTheProgram) {
    const KeptAcrossRunsCase& c = GetParam();
    {
        auto first = keepingComputer(u"member"_s);
        ASSERT_TRUE(run(first->documents->doc(u"accounts/A1/sessions/s0"_s).set({{u"n"_s, 0}})));
        goAway(*first);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(run(first->documents->doc(u"accounts/A1/sessions/s1"_s).set({{u"secondsOnline"_s, 600}})));
    }
    ASSERT_TRUE(QFileInfo::exists(keptFile()));
    if (c.damaged) {
        QFile file(keptFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("\xa2\x67version\x01\x66writes\x81\xa1", 20);
    }
    comeBack();
    auto next = keepingComputer(c.anotherSignsInFirst ? u"parent"_s : u"member"_s);
    next->pending.flush();
    if (c.anotherSignsInFirst) {
        ASSERT_TRUE(run(next->documents->doc(u"accounts/A1/sessions/p1"_s).set({{u"n"_s, 1}})));
        // Stored, and its answer back (the server may store it a moment before).
        ASSERT_TRUE(processEventsUntil(
            [&] { return stored(u"accounts/A1/sessions/p1"_s).has_value() && next->pending.size() <= 1; }));
        EXPECT_FALSE(stored(u"accounts/A1/sessions/s1"_s)) << "sent under another sign-in";
        EXPECT_EQ(next->pending.size(), 1);
        auto custom = backend->authStore().createCustomToken(u"member"_s);
        ASSERT_TRUE(custom);
        ASSERT_TRUE(run(next->auth.signInWithCustomToken(*custom)));
        next->pending.flush();
    }
    ASSERT_TRUE(processEventsUntil([&] { return next->pending.isEmpty(); }));
    EXPECT_EQ(stored(u"accounts/A1/sessions/s1"_s).has_value(), c.lands);
    EXPECT_EQ(QFileInfo::exists(keptFile() + u".broken"_s), c.damaged);
    EXPECT_FALSE(QFileInfo::exists(keptFile()));
    EXPECT_TRUE(next->refusals.empty());
}

INSTANTIATE_TEST_SUITE_P(Runs, PendingWritesAcrossRunsTest,
                         ::testing::Values(KeptAcrossRunsCase{"SameSignIn", false, false, true},
                                           KeptAcrossRunsCase{"AnotherSignsInFirst", true, false, true},
                                           KeptAcrossRunsCase{"DamagedFile", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The network disabled by the App: writes are kept and reads fail until it is enabled,
// when the kept writes go.
TEST_F(PendingWritesTest, DisabledNetworkKeepsWritesUntilEnabled) {
    auto computer = keepingComputer(u"member"_s);
    auto& store = *computer->documents;
    ASSERT_TRUE(run(store.disableNetwork()));
    ASSERT_TRUE(run(store.doc(u"accounts/A1/sessions/s1"_s).set({{u"n"_s, 1}})));
    // Read back as written here, said to come from this computer.
    auto kept = run(store.doc(u"accounts/A1/sessions/s1"_s).get());
    ASSERT_TRUE(kept) << kept.error().message.toStdString();
    EXPECT_EQ(kept->data().value(u"n"_s), Value(1));
    EXPECT_TRUE(kept->metadata().fromCache);
    EXPECT_TRUE(kept->metadata().hasPendingWrites);
    EXPECT_FALSE(run(store.doc(u"accounts/A1/sessions/never"_s).get()));
    testing_support::drainEvents();
    EXPECT_FALSE(stored(u"accounts/A1/sessions/s1"_s));
    ASSERT_TRUE(run(store.enableNetwork()));
    ASSERT_TRUE(processEventsUntil([&] { return computer->pending.isEmpty(); }));
    EXPECT_TRUE(stored(u"accounts/A1/sessions/s1"_s));
    EXPECT_TRUE(run(store.doc(u"accounts/A1/sessions/s1"_s).get()));
}

// A write whose answer was lost is sent again under the id it was first sent with, also
// from the file after a restart of the program: the server answers it as the first time
// and counts an increment once. Ids are each user's own; a refusal is remembered too.
TEST_F(PendingWritesTest, AWriteSentAgainAfterItsAnswerWasLostLandsOnce) {
    auto computer = keepingComputer(u"member"_s);
    ASSERT_TRUE(run(computer->documents->doc(u"accounts/A1/sessions/s1"_s).set({{u"secondsOnline"_s, 10}})));
    const auto incrementOf = [](const QString& path) {
        firestore::Mutation increment{firestore::Mutation::Kind::Update, path, {}, {}, {}};
        increment.updates =
            firestore::Mutation::parseUpdates({{u"secondsOnline"_s, Value::increment(Value(5))}}).value();
        return QCborArray{platform::remote::encodeMutation(increment)};
    };
    const QCborArray writes = incrementOf(u"accounts/A1/sessions/s1"_s);
    const auto send = [&](platform::remote::RemoteConnection& connection, const QCborArray& w, const QString& id) {
        return run(connection.call(u"commit"_s, QCborMap{{u"w"_s, w}, {u"v"_s, QCborMap()}, {u"wid"_s, id}}));
    };
    const auto seconds = [&] { return stored(u"accounts/A1/sessions/s1"_s)->value(u"secondsOnline"_s); };
    const QString id = platform::remote::PendingWrites::newWriteId();
    ASSERT_TRUE(send(computer->connection, writes, id));  // applied; its answer lost on the way
    EXPECT_EQ(seconds(), Value(15));

    // Its answer lost, the write stays kept (the server itself goes on running), also
    // when the program ends before it is sent again.
    computer->pending.setPaused(true);
    ASSERT_TRUE(computer->pending.add(writes, id));
    computer.reset();
    computer = keepingComputer(u"member"_s);
    computer->pending.flush();
    ASSERT_TRUE(processEventsUntil([&] { return computer->pending.isEmpty(); }));
    EXPECT_TRUE(computer->refusals.empty());
    EXPECT_EQ(seconds(), Value(15));
    ASSERT_TRUE(send(computer->connection, writes, id));
    EXPECT_EQ(seconds(), Value(15));

    // Another write id, or the same id of another user, is another write.
    ASSERT_TRUE(send(computer->connection, writes, platform::remote::PendingWrites::newWriteId()));
    EXPECT_EQ(seconds(), Value(20));
    auto other = keepingComputer(u"parent"_s);
    ASSERT_TRUE(send(other->connection, writes, id));
    EXPECT_EQ(seconds(), Value(25));

    // A refused write is answered the same when sent again; a malformed id is refused.
    const QString refusedId = platform::remote::PendingWrites::newWriteId();
    const QCborArray theirs = incrementOf(u"accounts/A2/sessions/s1"_s);
    EXPECT_EQ(send(computer->connection, theirs, refusedId).error().code, u"permission-denied"_s);
    EXPECT_EQ(send(computer->connection, theirs, refusedId).error().code, u"permission-denied"_s);
    for (const QString& bad : {u""_s, u"short"_s, QString(65, u'a'), u"with space id"_s, u"a/b/c/d/e/f"_s})
        EXPECT_EQ(send(computer->connection, writes, bad).error().code, u"invalid-argument"_s) << bad.toStdString();
    EXPECT_EQ(seconds(), Value(25));
}

// A server started anew has forgotten the writes it answered, but each applied write left
// its id's mark in the store in the same commit: sent again, it is answered as the first
// time. The marks expire after a day with the store's other expiring documents.
TEST_F(PendingWritesTest, AWriteIdOutlivesTheServersMemoryForADay) {
    auto computer = keepingComputer(u"member"_s);
    ASSERT_TRUE(run(computer->documents->doc(u"accounts/A1/sessions/s1"_s).set({{u"secondsOnline"_s, 10}})));
    firestore::Mutation increment{firestore::Mutation::Kind::Update, u"accounts/A1/sessions/s1"_s, {}, {}, {}};
    increment.updates = firestore::Mutation::parseUpdates({{u"secondsOnline"_s, Value::increment(Value(5))}}).value();
    const auto send = [&](const QString& id) {
        return run(computer->connection.call(
            u"commit"_s,
            QCborMap{{u"w"_s, QCborArray{platform::remote::encodeMutation(increment)}}, {u"v"_s, QCborMap()}, {u"wid"_s, id}}));
    };
    const auto seconds = [&] { return stored(u"accounts/A1/sessions/s1"_s)->value(u"secondsOnline"_s); };
    const auto restartServer = [&] {
        goAway(*computer);
        computer.reset();
        comeBack();
        computer = keepingComputer(u"member"_s);
    };
    const QString id = platform::remote::PendingWrites::newWriteId();
    ASSERT_TRUE(send(id));
    EXPECT_EQ(seconds(), Value(15));
    restartServer();
    if (HasFatalFailure()) return;
    auto again = send(id);
    ASSERT_TRUE(again) << again.error().message.toStdString();
    EXPECT_EQ(seconds(), Value(15));

    // A day on, the mark is swept away; only a server that still remembers the write
    // (or a computer that kept it a day) would have told it.
    clock.advance(std::chrono::hours(24) + std::chrono::seconds(1));
    const QString mark = server::RememberedWrites::markPath(u"member"_s, id);
    EXPECT_TRUE(stored(mark));
    ASSERT_TRUE(backend->firestore()->deleteExpiredDocuments());
    EXPECT_FALSE(stored(mark));
    restartServer();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(send(id));
    EXPECT_EQ(seconds(), Value(20));
}

// While the server is away, what was read before is read again from this computer,
// marked so, with the changes kept for the server shown over it; once they have landed,
// reads are the server's again.
TEST_F(PendingWritesTest, ReadsWhileTheServerIsAwayComeFromWhatWasRead) {
    auto computer = keepingComputer(u"member"_s);
    auto& store = *computer->documents;
    ASSERT_TRUE(run(store.doc(u"accounts/A1/sessions/s1"_s).set({{u"n"_s, 10}})));
    ASSERT_TRUE(run(store.doc(u"accounts/A1/sessions/s2"_s).set({{u"n"_s, 1}})));
    const auto sessions = store.collection(u"accounts/A1/sessions"_s).orderBy(u"n"_s);
    auto online = run(store.doc(u"accounts/A1/sessions/s1"_s).get());
    ASSERT_TRUE(online);
    EXPECT_FALSE(online->metadata().fromCache);
    ASSERT_EQ(run(sessions.get())->docs().size(), 2u);
    goAway(*computer);
    if (HasFatalFailure()) return;

    auto away = run(store.doc(u"accounts/A1/sessions/s1"_s).get());
    ASSERT_TRUE(away) << away.error().message.toStdString();
    EXPECT_EQ(away->data().value(u"n"_s), Value(10));
    EXPECT_TRUE(away->metadata().fromCache);
    EXPECT_FALSE(away->metadata().hasPendingWrites);

    ASSERT_TRUE(run(store.doc(u"accounts/A1/sessions/s1"_s).update({{u"n"_s, Value::increment(Value(5))}})));
    ASSERT_TRUE(run(store.doc(u"accounts/A1/sessions/s2"_s).remove()));
    auto changed = run(store.doc(u"accounts/A1/sessions/s1"_s).get());
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->data().value(u"n"_s), Value(15));
    EXPECT_TRUE(changed->metadata().hasPendingWrites);
    auto listed = run(sessions.get());
    ASSERT_TRUE(listed) << listed.error().message.toStdString();
    ASSERT_EQ(listed->docs().size(), 1u);
    EXPECT_EQ(listed->docs()[0].data().value(u"n"_s), Value(15));
    EXPECT_TRUE(listed->metadata().fromCache);
    EXPECT_TRUE(listed->metadata().hasPendingWrites);
    // Never read and never written here: nothing to answer with.
    EXPECT_EQ(run(store.doc(u"accounts/A1/sessions/other"_s).get()).error().code, u"unavailable"_s);

    comeBack();
    computer->pending.flush();
    ASSERT_TRUE(processEventsUntil([&] { return computer->pending.isEmpty(); }));
    auto back = run(store.doc(u"accounts/A1/sessions/s1"_s).get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->data().value(u"n"_s), Value(15));
    EXPECT_FALSE(back->metadata().fromCache);
    EXPECT_FALSE(back->metadata().hasPendingWrites);
    EXPECT_EQ(run(sessions.get())->docs().size(), 1u);
}

// A query read while the network is disabled is run again over what it last answered and
// the documents kept writes touch, as the store runs it: a write that creates a document
// in its range or moves one into it shows, one that moves it out hides it, and the limit
// still holds. Only documents read here or written whole can be shown.
struct KeptWriteQueryCase {
    const char* name;
    qint64 limit;  // 0: none
    // The kept write: a set, an update or a delete (`fields` empty) of `path`.
    enum class Kind { Set, Update, Delete } kind;
    const char* path;
    int n;
    std::vector<QString> shown;
    bool hasPendingWrites;
};

class PendingWritesQueryTest : public PendingWritesTest, public ::testing::WithParamInterface<KeptWriteQueryCase> {};

TEST_P(PendingWritesQueryTest, OfflineQueriesRunOverTheKeptWrites) {
    const KeptWriteQueryCase& given = GetParam();
    auto computer = keepingComputer(u"member"_s);
    auto& store = *computer->documents;
    ASSERT_TRUE(run(store.doc(u"accounts/A1/sessions/s1"_s).set({{u"n"_s, 10}})));
    ASSERT_TRUE(run(store.doc(u"accounts/A1/sessions/s2"_s).set({{u"n"_s, 1}})));
    ASSERT_TRUE(run(store.doc(u"accounts/A1/sessions/s2"_s).get()));  // read here, out of the range
    auto query = store.collection(u"accounts/A1/sessions"_s).where(u"n"_s, u">=", Value(5)).orderBy(u"n"_s);
    if (given.limit) query = query.limit(given.limit);
    auto online = run(query.get());
    ASSERT_TRUE(online);
    ASSERT_EQ(online->docs().size(), 1u);
    ASSERT_TRUE(run(store.disableNetwork()));

    const auto document = store.doc(QString::fromUtf8(given.path));
    using Kind = KeptWriteQueryCase::Kind;
    const auto written = given.kind == Kind::Set      ? run(document.set({{u"n"_s, given.n}}))
                         : given.kind == Kind::Update ? run(document.update({{u"n"_s, given.n}}))
                                                      : run(document.remove());
    ASSERT_TRUE(written) << written.error().message.toStdString();
    auto offline = run(query.get());
    ASSERT_TRUE(offline) << offline.error().message.toStdString();
    std::vector<QString> ids;
    for (const auto& shown : offline->docs()) ids.push_back(shown.id());
    EXPECT_EQ(ids, given.shown);
    EXPECT_TRUE(offline->metadata().fromCache);
    EXPECT_EQ(offline->metadata().hasPendingWrites, given.hasPendingWrites);

    // Once the writes have landed the server answers the same.
    ASSERT_TRUE(run(store.enableNetwork()));
    ASSERT_TRUE(processEventsUntil([&] { return computer->pending.isEmpty(); }));
    auto back = run(query.get());
    ASSERT_TRUE(back);
    ids.clear();
    for (const auto& shown : back->docs()) ids.push_back(shown.id());
    EXPECT_EQ(ids, given.shown);
    EXPECT_FALSE(back->metadata().fromCache);
}

using KeptKind = KeptWriteQueryCase::Kind;
INSTANTIATE_TEST_SUITE_P(
    KeptWrites, PendingWritesQueryTest,
    ::testing::Values(
        KeptWriteQueryCase{"CreatedInRange", 0, KeptKind::Set, "accounts/A1/sessions/s3", 7, {u"s3"_s, u"s1"_s}, true},
        KeptWriteQueryCase{"CreatedOutOfRange", 0, KeptKind::Set, "accounts/A1/sessions/s3", 2, {u"s1"_s}, false},
        KeptWriteQueryCase{"ChangedIntoRange", 0, KeptKind::Update, "accounts/A1/sessions/s2", 6, {u"s2"_s, u"s1"_s}, true},
        KeptWriteQueryCase{"ChangedOutOfRange", 0, KeptKind::Update, "accounts/A1/sessions/s1", 2, {}, true},
        KeptWriteQueryCase{"ReorderedInRange", 0, KeptKind::Update, "accounts/A1/sessions/s1", 12, {u"s1"_s}, true},
        KeptWriteQueryCase{"Deleted", 0, KeptKind::Delete, "accounts/A1/sessions/s1", 0, {}, true},
        KeptWriteQueryCase{"AnotherCollection", 0, KeptKind::Set, "accounts/A1/goals/s3", 7, {u"s1"_s}, false},
        KeptWriteQueryCase{"CutToTheLimit", 1, KeptKind::Set, "accounts/A1/sessions/s3", 7, {u"s3"_s}, true},
        KeptWriteQueryCase{"AfterTheLimit", 1, KeptKind::Set, "accounts/A1/sessions/s3", 70, {u"s1"_s}, false},
        // Never read here: the update's document is not known, so nothing of it shows.
        KeptWriteQueryCase{"NeverReadUpdated", 0, KeptKind::Update, "accounts/A1/sessions/s9", 7, {u"s1"_s}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Live listeners while the network is disabled: they show what they last heard with the
// kept writes over it, marked from the cache (again after each kept write), a listener
// started meanwhile shows what was heard too, and once the network is back they show the
// server's result, told as changes against what they showed.
TEST_F(PendingWritesTest, ListenersShowTheKeptWritesWhileTheNetworkIsDisabled) {
    auto computer = keepingComputer(u"member"_s);
    auto& store = *computer->documents;
    ASSERT_TRUE(run(store.doc(u"accounts/A1/sessions/s1"_s).set({{u"n"_s, 10}})));
    ASSERT_TRUE(run(store.doc(u"accounts/A1/sessions/s2"_s).set({{u"n"_s, 1}})));
    const auto query = store.collection(u"accounts/A1/sessions"_s).where(u"n"_s, u">=", Value(5)).orderBy(u"n"_s);
    std::vector<firestore::QuerySnapshot> heard;
    auto listening = query.snapshots([&](const Expected<firestore::QuerySnapshot>& snapshot) {
        ASSERT_TRUE(snapshot) << snapshot.error().message.toStdString();
        heard.push_back(*snapshot);
    });
    std::vector<firestore::DocumentSnapshot> s1Heard;
    auto s1Listening = store.doc(u"accounts/A1/sessions/s1"_s).snapshots([&](const Expected<firestore::DocumentSnapshot>& snapshot) {
        ASSERT_TRUE(snapshot);
        s1Heard.push_back(*snapshot);
    });
    const auto idsOf = [](const firestore::QuerySnapshot& snapshot) {
        std::vector<QString> ids;
        for (const auto& document : snapshot.docs()) ids.push_back(document.id());
        return ids;
    };
    ASSERT_TRUE(processEventsUntil([&] { return heard.size() == 1 && s1Heard.size() == 1; }));
    EXPECT_FALSE(heard.back().metadata().fromCache);
    EXPECT_EQ(idsOf(heard.back()), std::vector<QString>{u"s1"_s});

    ASSERT_TRUE(run(store.disableNetwork()));
    ASSERT_TRUE(processEventsUntil([&] { return heard.size() == 2 && s1Heard.size() == 2; }));
    EXPECT_TRUE(heard.back().metadata().fromCache);
    EXPECT_FALSE(heard.back().metadata().hasPendingWrites);
    EXPECT_TRUE(heard.back().docChanges().empty());
    EXPECT_TRUE(s1Heard.back().metadata().fromCache);

    // Kept writes show at once: one created in the range, one moved out of it.
    ASSERT_TRUE(run(store.doc(u"accounts/A1/sessions/s3"_s).set({{u"n"_s, 7}})));
    ASSERT_TRUE(processEventsUntil([&] { return heard.size() == 3; }));
    EXPECT_EQ(idsOf(heard.back()), (std::vector<QString>{u"s3"_s, u"s1"_s}));
    EXPECT_TRUE(heard.back().metadata().fromCache);
    EXPECT_TRUE(heard.back().metadata().hasPendingWrites);
    ASSERT_EQ(heard.back().docChanges().size(), 1u);
    EXPECT_EQ(heard.back().docChanges()[0].type, firestore::DocumentChangeType::Added);
    ASSERT_TRUE(run(store.doc(u"accounts/A1/sessions/s1"_s).update({{u"n"_s, 3}})));
    ASSERT_TRUE(processEventsUntil([&] { return heard.size() == 4 && s1Heard.size() == 3; }));
    EXPECT_EQ(idsOf(heard.back()), std::vector<QString>{u"s3"_s});
    EXPECT_EQ(s1Heard.back().data().value(u"n"_s), Value(3));
    EXPECT_TRUE(s1Heard.back().metadata().hasPendingWrites);

    // Started while the network is disabled: what the first listener heard, as kept here.
    std::vector<firestore::QuerySnapshot> lateHeard;
    auto lateListening = query.snapshots([&](const Expected<firestore::QuerySnapshot>& snapshot) {
        ASSERT_TRUE(snapshot);
        lateHeard.push_back(*snapshot);
    });
    ASSERT_TRUE(processEventsUntil([&] { return !lateHeard.empty(); }));
    EXPECT_EQ(idsOf(lateHeard.back()), std::vector<QString>{u"s3"_s});
    EXPECT_TRUE(lateHeard.back().metadata().fromCache);
    EXPECT_FALSE(stored(u"accounts/A1/sessions/s3"_s));

    // Back online: the server's result, once the writes landed, no longer from the cache.
    ASSERT_TRUE(run(store.enableNetwork()));
    const auto settled = [&](const std::vector<firestore::QuerySnapshot>& snapshots) {
        return !snapshots.empty() && !snapshots.back().metadata().fromCache &&
               !snapshots.back().metadata().hasPendingWrites;
    };
    ASSERT_TRUE(processEventsUntil([&] {
        return computer->pending.isEmpty() && settled(heard) && settled(lateHeard) &&
               !s1Heard.back().metadata().fromCache && !s1Heard.back().metadata().hasPendingWrites;
    }));
    EXPECT_EQ(idsOf(heard.back()), std::vector<QString>{u"s3"_s});
    EXPECT_EQ(idsOf(lateHeard.back()), std::vector<QString>{u"s3"_s});
    EXPECT_EQ(s1Heard.back().data().value(u"n"_s), Value(3));
    EXPECT_TRUE(stored(u"accounts/A1/sessions/s3"_s));
    // No change was told twice: s3 was added once and never removed.
    int s3Added = 0;
    for (const auto& snapshot : heard)
        for (const auto& change : snapshot.docChanges()) {
            if (change.document.id() != u"s3") continue;
            EXPECT_NE(change.type, firestore::DocumentChangeType::Removed);
            s3Added += change.type == firestore::DocumentChangeType::Added ? 1 : 0;
        }
    EXPECT_EQ(s3Added, 1);
}

}  // namespace
