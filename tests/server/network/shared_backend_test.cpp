/*
 * Exercises the server over real TLS connections with one or more clients in the same process, all
 * on one manual clock. Requests leave through a client's document store or auth object, and
 * results are checked at a second client or directly in the backend's store, which works without
 * the network. The event loop is shared, so tests wait with processEventsUntil for a count or an
 * error, and use a further round trip plus drainEvents to show that nothing more arrives. Suites
 * that need tighter limits set them before the base SetUp builds the network. Time moves only when
 * a test advances the clock, which makes token ends, budgets and stamps exact.
 */
#include "platform/auth/auth_store.h"
#include "platform/firestore/firestore.h"
#include "platform/http/http_host.h"
#include "platform/remote/remote_backend.h"
#include "platform/remote/wire_codec.h"
#include "platform/value/value_json.h"
#include "tests/support/http_fetch.h"
#include "tests/server/network/shared_backend_fixture.h"
#include "tests/support/test_support.h"

#include <QCborArray>
#include <QDir>
#include <QFileInfo>
#include <QSslConfiguration>
#include <QWebSocket>

#include <gtest/gtest.h>

using namespace platform;
namespace fs = platform::firestore;
using namespace Qt::StringLiterals;
using testing_support::processEventsUntil;
using testing_support::RemoteComputer;
using testing_support::run;

namespace {

// Adds nothing to the fixture; it names the suite that runs with the default limits.
class SharedBackendDocumentsTest : public testing_support::SharedBackendTest {};

// A member's write on one computer, with the sentinels resolved by the server, is what
// another computer of the family reads; kinds stay exact over the wire.
TEST_F(SharedBackendDocumentsTest, WriteByOneComputerIsReadByAnother) {
    // Each call makes a client with its own connection, so nothing one of them holds in memory can
    // answer for the other.
    auto parent = computer();
    auto child = computer();
    signIn(*parent, u"parent"_s, u"A1"_s);
    signIn(*child, u"child"_s, u"A1"_s);

    // One field for each kind of value that could change on the way: an integer beside a whole
    // double, a null beside an absent field, bytes that are not text, and the sentinels. The byte
    // length is given because the data starts with a zero byte, which would end an ordinary C
    // string at once.
    const ValueMap data{{u"name"_s, u"Ann"_s},
                        {u"minutes"_s, 3},
                        {u"share"_s, 3.0},
                        {u"missingNot"_s, nullptr},
                        {u"at"_s, Value::serverTimestamp()},
                        {u"tags"_s, Value::arrayUnion({u"a"_s})},
                        {u"photo"_s, QByteArray("\x00\x01\xff", 3)},
                        {u"where"_s, GeoPoint{51.5, -0.1}},
                        {u"device"_s, DocumentPath{u"devices/d1"_s}}};
    ASSERT_TRUE(run(parent->documents->doc(u"accounts/A1/avatars/ann"_s).set(data)));
    // The increment is worked out where the document is stored: 3 + 2 = 5, still an integer.
    ASSERT_TRUE(run(parent->documents->doc(u"accounts/A1/avatars/ann"_s).update({{u"minutes"_s, Value::increment(2)}})));

    auto read = run(child->documents->doc(u"accounts/A1/avatars/ann"_s).get());
    ASSERT_TRUE(read) << read.error().message.toStdString();
    ASSERT_TRUE(read->exists());
    EXPECT_TRUE(read->data()[u"minutes"].identicalTo(Value(5)));
    EXPECT_TRUE(read->data()[u"share"].identicalTo(Value(3.0)));
    // Presence is checked apart from the value, so a field dropped on the way does not pass for a
    // null one.
    EXPECT_TRUE(read->data().contains(u"missingNot"));
    EXPECT_TRUE(read->data()[u"missingNot"].isNull());
    // The clock stands still during the test, so the server's stamp must equal it to the
    // microsecond.
    EXPECT_EQ(read->data()[u"at"].asTimestamp(), Timestamp::fromMicrosecondsSinceEpoch(clock.micros()));
    // The union met a document without this field, so it leaves a plain list of the one element.
    EXPECT_TRUE(read->data()[u"tags"].identicalTo(Value(ValueList{u"a"_s})));
    EXPECT_TRUE(read->data()[u"photo"].identicalTo(Value(QByteArray("\x00\x01\xff", 3))));
    EXPECT_TRUE(read->data()[u"where"].identicalTo(Value(GeoPoint{51.5, -0.1})));
    EXPECT_TRUE(read->data()[u"device"].identicalTo(Value(DocumentPath{u"devices/d1"_s})));
    EXPECT_FALSE(read->metadata().fromCache);

    // The same document seen by the server's own store.
    auto stored = run(backend->serverFirestore()->doc(u"accounts/A1/avatars/ann"_s).get());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->data()[u"minutes"].identicalTo(Value(5)));
}

// Queries with orders, cursors and limits answer over the network as in-process;
// batches apply whole; a transaction that read a document changed meanwhile runs again.
TEST_F(SharedBackendDocumentsTest, QueriesBatchesAndTransactions) {
    auto parent = computer();
    auto child = computer();  // the other parent's computer
    signIn(*parent, u"parent"_s, u"A1"_s);
    signIn(*child, u"parent2"_s, u"A1"_s);
    // Five sessions, s1 to s5, whose order equals their number: s1, s3 and s5 are odd, s2 and s4
    // even.
    auto batch = parent->documents->batch();
    for (int i = 1; i <= 5; ++i)
        batch.set(parent->documents->doc(u"accounts/A1/sessions/s%1"_s.arg(i)), ValueMap{{u"order"_s, i}, {u"kind"_s, i % 2 ? u"odd"_s : u"even"_s}});
    ASSERT_TRUE(run(batch.commit()));

    const auto sessions = child->documents->collection(u"accounts/A1/sessions"_s);
    // The odd ones in descending order are 5, 3, 1. Starting after 5 leaves 3 and 1, and the limit
    // of one leaves s3.
    auto page = run(sessions.where(u"kind"_s, fs::Operator::Equal, u"odd"_s).orderBy(u"order"_s, fs::Direction::Descending).startAfter({Value(5)}).limit(1).get());
    ASSERT_TRUE(page) << page.error().message.toStdString();
    ASSERT_EQ(page->size(), 1);
    EXPECT_EQ(page->docs()[0].id(), u"s3");
    // The last two are taken from the end but returned in the query's ascending order, s4 and then
    // s5.
    auto last = run(sessions.orderBy(u"order"_s).limitToLast(2).get());
    ASSERT_TRUE(last);
    ASSERT_EQ(last->size(), 2);
    EXPECT_EQ(last->docs()[0].id(), u"s4");

    // A collection group spans every family, so only staff may run one.
    auto group = run(child->documents->collectionGroup(u"sessions"_s).get());
    ASSERT_FALSE(group);
    EXPECT_EQ(group.error().code, u"permission-denied");
    // A query the store cannot answer fails on the caller's side with the store's error.
    auto invalid = run(sessions.where(u"order"_s, fs::Operator::GreaterThan, 1).where(u"kind"_s, fs::Operator::LessThan, u"z"_s).get());
    // The query sets range conditions on two different fields, order and kind.
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().code, u"invalid-argument");

    // The transaction's first attempt reads 1; another computer writes before it commits.
    int attempts = 0;
    const auto counter = parent->documents->doc(u"accounts/A1/sessions/s1"_s);
    // The first attempt reads 1 and means to write 2, but the document has changed by the time it
    // commits, so the function runs again, reads 10 and writes 11. The function can therefore run
    // more than once, and whatever it does outside the transaction is repeated.
    auto result = run(parent->documents->runTransaction<qint64>([&](fs::Transaction& transaction) -> QCoro::Task<Expected<qint64>> {
        ++attempts;
        auto snapshot = co_await transaction.get(counter);
        if (!snapshot) co_return snapshot.error();
        const qint64 order = snapshot->data()[u"order"].asInteger().value_or(0);
        // Interferes in the first attempt only; doing so in each one would keep making the read
        // out of date.
        if (attempts == 1) {
            // Awaited, so the other computer's write is complete before this attempt goes on to
            // commit.
            auto interfering = co_await child->documents->doc(u"accounts/A1/sessions/s1"_s).update({{u"order"_s, 10}});
            if (!interfering) co_return interfering.error();
        }
        transaction.update(counter, {{u"order"_s, order + 1}});
        co_return order + 1;
    }));
    ASSERT_TRUE(result) << result.error().message.toStdString();
    EXPECT_EQ(attempts, 2);
    // A result of 2 would mean the other computer's write had been overwritten unseen.
    EXPECT_EQ(*result, 11);
}

// A listener on one computer hears another computer's change once, in its changes.
TEST_F(SharedBackendDocumentsTest, ListenerSeesAnotherComputersChangeOnce) {
    auto parent = computer();
    auto child = computer();
    signIn(*parent, u"parent"_s, u"A1"_s);
    signIn(*child, u"child"_s, u"A1"_s);
    // Written before listening starts, so the query's first snapshot already holds one document.
    ASSERT_TRUE(run(parent->documents->doc(u"accounts/A1/modes/m0"_s).set({{u"rank"_s, 0}})));

    std::vector<fs::QuerySnapshot> snapshots;
    // A failed ASSERT leaves only the callback, and the snapshot is then not recorded; the waits
    // below would end without reaching their count.
    auto listening = child->documents->collection(u"accounts/A1/modes"_s).orderBy(u"rank"_s).snapshots([&](const Expected<fs::QuerySnapshot>& snapshot) {
        ASSERT_TRUE(snapshot) << snapshot.error().message.toStdString();
        snapshots.push_back(*snapshot);
    });
    std::vector<fs::DocumentSnapshot> documentSnapshots;
    // Listens to a document that does not exist yet. That too gives a first snapshot, one that
    // says it is absent.
    auto documentListening = child->documents->doc(u"accounts/A1/modes/m1"_s).snapshots([&](const Expected<fs::DocumentSnapshot>& snapshot) {
        ASSERT_TRUE(snapshot) << snapshot.error().message.toStdString();
        documentSnapshots.push_back(*snapshot);
    });
    ASSERT_TRUE(processEventsUntil([&] { return snapshots.size() == 1 && documentSnapshots.size() == 1; }));
    EXPECT_EQ(snapshots[0].size(), 1);
    EXPECT_FALSE(documentSnapshots[0].exists());

    // Rank -1 sorts before m0 with rank 0, so the new document must come in at index 0 rather than
    // at the end.
    ASSERT_TRUE(run(parent->documents->doc(u"accounts/A1/modes/m1"_s).set({{u"rank"_s, -1}, {u"name"_s, u"School"_s}})));
    ASSERT_TRUE(processEventsUntil([&] { return snapshots.size() == 2 && documentSnapshots.size() == 2; }));
    ASSERT_TRUE(run(parent->documents->doc(u"accounts/A1/modes/m0"_s).remove()));
    // Removing m0 concerns only the query. The listener on m1 stays at two snapshots, which is
    // checked below.
    ASSERT_TRUE(processEventsUntil([&] { return snapshots.size() == 3; }));
    // A round trip later, nothing more has come: each change was heard once.
    ASSERT_TRUE(run(parent->documents->doc(u"accounts/A1/modes/m1"_s).get()));
    testing_support::drainEvents();
    ASSERT_EQ(snapshots.size(), 3u);
    ASSERT_EQ(documentSnapshots.size(), 2u);

    // The snapshot holds two documents but lists one change: changes are counted against the
    // snapshot before it.
    ASSERT_EQ(snapshots[1].docChanges().size(), 1u);
    EXPECT_EQ(snapshots[1].docChanges()[0].type, fs::DocumentChangeType::Added);
    EXPECT_EQ(snapshots[1].docChanges()[0].newIndex, 0);
    ASSERT_EQ(snapshots[1].size(), 2);
    EXPECT_EQ(snapshots[1].docs()[0].id(), u"m1");
    ASSERT_EQ(snapshots[2].docChanges().size(), 1u);
    EXPECT_EQ(snapshots[2].docChanges()[0].type, fs::DocumentChangeType::Removed);
    EXPECT_EQ(snapshots[2].docChanges()[0].document.id(), u"m0");
    ASSERT_EQ(snapshots[2].size(), 1);
    EXPECT_TRUE(documentSnapshots[1].exists());
    EXPECT_EQ(documentSnapshots[1].data()[u"name"], Value(u"School"_s));

    // Once the handle is dropped, nothing more is heard.
    listening.cancel();
    // m2 belongs to the collection, so a listener still running would add a fourth snapshot.
    ASSERT_TRUE(run(parent->documents->doc(u"accounts/A1/modes/m2"_s).set({{u"rank"_s, 2}})));
    // This read travels over the listener's own connection, which gives a late snapshot time to
    // arrive before the count is checked.
    ASSERT_TRUE(run(child->documents->doc(u"accounts/A1/modes/m2"_s).get()));
    testing_support::drainEvents();
    EXPECT_EQ(snapshots.size(), 3u);
}

// What the rules refuse reaches the caller as the store's error, and a batch with one
// refused write writes nothing.
TEST_F(SharedBackendDocumentsTest, RuleRefusedWritesReachTheCaller) {
    // The fixture makes this user the manager of A2 and gives them no place in A1.
    auto other = computer();
    signIn(*other, u"stranger"_s, u"A2"_s);
    auto refused = run(other->documents->doc(u"accounts/A1/avatars/x"_s).set({{u"name"_s, u"Eve"_s}}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, u"permission-denied");

    auto batch = other->documents->batch();
    // This write would be allowed by itself. It comes first, so a server that applied the batch
    // one write at a time would leave it behind.
    batch.set(other->documents->doc(u"accounts/A2/avatars/mine"_s), {{u"name"_s, u"Mine"_s}});
    batch.set(other->documents->doc(u"accounts/A1/avatars/theirs"_s), {{u"name"_s, u"Theirs"_s}});
    auto committed = run(batch.commit());
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().code, u"permission-denied");
    // Asked of the backend's own store, so the answer does not depend on what the client believes.
    auto mine = run(backend->serverFirestore()->doc(u"accounts/A2/avatars/mine"_s).get());
    ASSERT_TRUE(mine);
    EXPECT_FALSE(mine->exists());

    // A listener on another family's documents ends with the same refusal.
    std::optional<Error> ended;
    // Only an error is recorded; a snapshot delivered instead would leave the wait below unmet.
    auto listening = other->documents->collection(u"accounts/A1/avatars"_s).snapshots([&](const Expected<fs::QuerySnapshot>& snapshot) {
        if (!snapshot) ended = snapshot.error();
    });
    ASSERT_TRUE(processEventsUntil([&] { return ended.has_value(); }));
    EXPECT_EQ(ended->code, u"permission-denied");
}

// Who may ask: a request without a valid identity token is refused, whatever it asks.
enum class Credential { None, Forged, Expired, Revoked, Disabled };

// One way of spoiling a token, with the name it has in the test's title.
struct CredentialCase {
    const char* name;
    Credential credential;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the
// struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const CredentialCase& c) { return out << c.name; }

class SharedBackendCredentialTest : public testing_support::SharedBackendTest,
                                    public ::testing::WithParamInterface<CredentialCase> {};

// Starts from a good token for a member who may read the document, spoils it in one way, and sends
// the same read, write and listener with it. Only the credential differs between the cases, so a
// refusal can have no other cause.
TEST_P(SharedBackendCredentialTest, RequestIsRefused) {
    auto& auth = backend->authStore();
    // The family's document exists, so a refusal is not a missing document.
    ASSERT_TRUE(run(backend->serverFirestore()->doc(u"accounts/A1/avatars/ann"_s).set({{u"name"_s, u"Ann"_s}})));
    QString token = tokenFor(u"member"_s, u"A1"_s);
    switch (GetParam().credential) {
    case Credential::None: token.clear(); break;
    case Credential::Forged: {
        // The member's own token with its claims' part swapped for a staff claim.
        QStringList parts = token.split(u'.');
        // The token is header, claims and signature, joined by dots.
        ASSERT_EQ(parts.size(), 3);
        // Encoded as a JWT part has to be, in the URL alphabet and without padding, so the token
        // stays well formed. The signature was made over the old claims and no longer fits. The
        // end time lies far ahead, so expiry cannot be what refuses it.
        parts[1] = QString::fromLatin1(QByteArray(R"({"sub":"member","staff":true,"account_id":"A1","aud":"x","exp":9999999999})")
                                           .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        token = parts.join(u'.');
        break;
    }
    // The token was minted before this, and two hours take the clock past its end.
    case Credential::Expired: clock.advance(std::chrono::hours(2)); break;
    // The second that passes puts the revocation clearly later than the making of the token.
    case Credential::Revoked: clock.advance(std::chrono::seconds(1)); ASSERT_TRUE(auth.revokeTokens(u"member"_s)); break;
    // The token is still correctly signed and within its time; only the user's state in the store
    // has changed.
    case Credential::Disabled: ASSERT_TRUE(auth.setDisabled(u"member"_s, true)); break;
    }
    auto client = computer();
    // Set on the connection directly, because a sign-in would fetch a good token of its own.
    client->connection.setIdToken(token);

    auto read = run(client->documents->doc(u"accounts/A1/avatars/ann"_s).get());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, u"unauthenticated");
    auto write = run(client->documents->doc(u"accounts/A1/avatars/eve"_s).set({{u"name"_s, u"Eve"_s}}));
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error().code, u"unauthenticated");
    std::optional<Error> ended;
    auto listening = client->documents->doc(u"accounts/A1/avatars/ann"_s).snapshots([&](const Expected<fs::DocumentSnapshot>& snapshot) {
        // Even a single snapshot before the error would have shown the document.
        ASSERT_FALSE(snapshot);
        ended = snapshot.error();
    });
    ASSERT_TRUE(processEventsUntil([&] { return ended.has_value(); }));
    EXPECT_EQ(ended->code, u"unauthenticated");
    // The answer names no part of what was sent.
    EXPECT_FALSE(read.error().message.contains(u"member"));
    // The refusal is also checked by its effect: the document was not written.
    auto stored = run(backend->serverFirestore()->doc(u"accounts/A1/avatars/eve"_s).get());
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->exists());
}

// The last argument names the instances, so a failure reads as
// Credentials/SharedBackendCredentialTest.RequestIsRefused/Expired instead of ending in a number.
INSTANTIATE_TEST_SUITE_P(Credentials, SharedBackendCredentialTest,
                         ::testing::Values(CredentialCase{"None", Credential::None}, CredentialCase{"Forged", Credential::Forged},
                                           CredentialCase{"Expired", Credential::Expired},
                                           CredentialCase{"Revoked", Credential::Revoked},
                                           CredentialCase{"Disabled", Credential::Disabled}),
                         [](const auto& info) { return std::string(info.param.name); });

// The server refuses what is too large for it before reading it whole, and the caller
// hears why; the connection comes back for the next request.
class SharedBackendLimitsTest : public testing_support::SharedBackendTest {
protected:
    void SetUp() override {
        // Has to come before the base SetUp, which passes the limits to the network object it
        // builds. 64 * 1024 is 65536 bytes.
        limits.maxRequestBytes = 64 * 1024;
        SharedBackendTest::SetUp();
    }
};

TEST_F(SharedBackendLimitsTest, OversizedRequestIsRefused) {
    auto client = computer();
    signIn(*client, u"member"_s, u"A1"_s);
    // 128 KiB is twice the limit, so the blob alone exceeds it whatever the encoding adds.
    auto refused = run(client->documents->doc(u"accounts/A1/avatars/big"_s).set({{u"blob"_s, QByteArray(128 * 1024, 'x')}}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, u"resource-exhausted");
    auto stored = run(backend->serverFirestore()->doc(u"accounts/A1/avatars/big"_s).get());
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->exists());

    // The same client writes 1 KiB without signing in again, so the refusal cost it neither its
    // identity nor its use of the server.
    ASSERT_TRUE(run(client->documents->doc(u"accounts/A1/avatars/small"_s).set({{u"blob"_s, QByteArray(1024, 'x')}})));
}

// A frame that is not the protocol's closes the connection; the server stays up.
TEST_F(SharedBackendLimitsTest, MalformedFramesCloseTheConnection) {
    // The three frames go wrong one step later each time: bytes that are not CBOR, CBOR that is an
    // array and not a map, and a map that has an operation and nothing else.
    for (const QByteArray& frame : {QByteArray("not cbor at all"), QCborValue(QCborArray{1, 2}).toCbor(),
                                    QCborValue(QCborMap{{u"op"_s, u"get"_s}}).toCbor()}) {
        QWebSocket raw;
        // A plain socket knows nothing of the pinned fingerprint, so it has to accept the
        // certificate itself. Only the framing is under test here.
        QObject::connect(&raw, &QWebSocket::sslErrors, &raw, [&raw] { raw.ignoreSslErrors(); });
        bool open = false;
        bool closed = false;
        QObject::connect(&raw, &QWebSocket::connected, &raw, [&] { open = true; });
        QObject::connect(&raw, &QWebSocket::disconnected, &raw, [&] { closed = true; });
        raw.open(network->url());
        // A message can be sent only on an open socket, so the handshake is waited for first.
        ASSERT_TRUE(processEventsUntil([&] { return open; }));
        raw.sendBinaryMessage(frame);
        ASSERT_TRUE(processEventsUntil([&] { return closed; }));
        // Code 1002 of the WebSocket standard. A server that crashed or dropped the connection
        // without a closing frame would not give it.
        EXPECT_EQ(raw.closeCode(), QWebSocketProtocol::CloseCodeProtocolError);
    }
    // An ordinary client is served after all three bad ones.
    auto client = computer();
    signIn(*client, u"member"_s, u"A1"_s);
    ASSERT_TRUE(run(client->documents->doc(u"accounts/A1/avatars/ok"_s).set({{u"name"_s, u"Ok"_s}})));
}

// A computer paired with another certificate than the server shows never sends it a
// request.
TEST_F(SharedBackendDocumentsTest, PinnedFingerprintMismatchRefusesToConnect) {
    auto& auth = backend->authStore();
    ASSERT_TRUE(auth.ensureUser(u"member"_s));
    auto custom = auth.createCustomToken(u"member"_s);
    ASSERT_TRUE(custom);
    QString wrong = network->fingerprint();
    // Changes the first digit to one it surely is not: 0 becomes 1, and anything else becomes 0.
    // The result is still 64 hex digits, so it is refused as a mismatch and not as a malformed
    // address.
    wrong[0] = wrong[0] == u'0' ? u'1' : u'0';
    auto client = computer(wrong);
    auto signedIn = run(client->auth.signInWithCustomToken(*custom));
    ASSERT_FALSE(signedIn);
    EXPECT_EQ(signedIn.error().code, platform::remote::kCertificateMismatch);
    EXPECT_FALSE(client->connection.isConnected());
    // The custom token was never shown to the server, so it still signs in once.
    EXPECT_TRUE(auth.verifyCustomToken(*custom));
}

// Sign-in over the connection: a password, and renewal of the identity token before it
// expires, by the clock the back end shares.
TEST_F(SharedBackendDocumentsTest, SignInAndTokenRefresh) {
    auto& auth = backend->authStore();
    auto created = run(auth.createUser(u"parent@example.com"_s, u"correct horse"_s));
    ASSERT_TRUE(created) << created.error().message.toStdString();
    // A3 is not one of the fixture's accounts, so both the claim and the account's list of
    // managers are set up here.
    ASSERT_TRUE(auth.setCustomClaims(created->uid, {{u"account_id"_s, u"A3"_s}}));
    ASSERT_TRUE(run(backend->serverFirestore()->doc(u"accounts/A3"_s).set({{u"accountManagers"_s, ValueList{created->uid}}})));
    auto client = computer();
    auto wrong = run(client->auth.signInWithEmailAndPassword(u"parent@example.com"_s, u"wrong horse"_s));
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().code, u"wrong-password");
    auto user = run(client->auth.signInWithEmailAndPassword(u"parent@example.com"_s, u"correct horse"_s));
    ASSERT_TRUE(user) << user.error().message.toStdString();
    EXPECT_EQ(user->uid, created->uid);
    EXPECT_EQ(user->providerId, u"password");
    // Kept to compare with the renewed token.
    auto first = run(client->auth.idToken());
    ASSERT_TRUE(first);

    // After 58 minutes the token still holds but is close enough to its end for refreshIfDue to
    // replace it.
    clock.advance(std::chrono::minutes(58));
    ASSERT_TRUE(run(client->auth.refreshIfDue()));
    auto renewed = run(client->auth.idToken());
    ASSERT_TRUE(renewed);
    // A refresh that did nothing would also report success, so the tokens themselves are compared.
    EXPECT_NE(*renewed, *first);
    clock.advance(std::chrono::minutes(30));  // past the first token's end
    // Now 88 minutes after the sign-in. The write can only be accepted with the renewed token, so
    // the renewal must also have reached the connection that sends it.
    ASSERT_TRUE(run(client->documents->doc(u"accounts/A3/avatars/ann"_s).set({{u"name"_s, u"Ann"_s}})));

    // Revoked on the server: the next renewal ends the sign-in here too.
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(auth.revokeTokens(created->uid));
    // Passing true asks for a new token though the present one has not ended; without it the
    // client could answer from what it holds and not learn of the revocation.
    auto refused = run(client->auth.idToken(true));
    ASSERT_FALSE(refused);
    EXPECT_FALSE(client->auth.currentUser());
}

}  // namespace

namespace {

// Each signed-in user has a budget of requests a minute, whatever connections they use.
class SharedBackendBudgetTest : public testing_support::SharedBackendTest {
protected:
    void SetUp() override {
        // Four requests are few enough to be spent by hand below.
        limits.requestsPerMinutePerCaller = 4;
        SharedBackendTest::SetUp();
    }
};

TEST_F(SharedBackendBudgetTest, SpentBudgetRefusesUntilTheMinuteEnds) {
    auto first = computer();
    auto second = computer();
    signIn(*first, u"member"_s, u"A1"_s);
    // The same user on a second connection, through a minted token. If connections were counted
    // separately, neither would reach four.
    second->connection.setIdToken(tokenFor(u"member"_s, u"A1"_s));
    auto other = computer();
    signIn(*other, u"parent"_s, u"A1"_s);
    const auto document = u"accounts/A1/avatars/ann"_s;
    // Two rounds of two reads use up exactly four. They all succeed, so the sign-in before them
    // was not charged to this budget. The document need not exist, since a read that finds nothing
    // is still an answer.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(run(first->documents->doc(document).get()));
        ASSERT_TRUE(run(second->documents->doc(document).get()));
    }
    // The member's fifth request within the minute.
    auto refused = run(second->documents->doc(document).get());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, u"resource-exhausted");
    // Another user keeps theirs.
    EXPECT_TRUE(run(other->documents->doc(document).get()));
    // One second more than a minute, after which the same user is served again.
    clock.advance(std::chrono::seconds(61));
    EXPECT_TRUE(run(first->documents->doc(document).get()));
}

// A listener is judged at each snapshot as its user is then: taken out of the family on
// the server, the member's computer hears no more of it.
TEST_F(SharedBackendDocumentsTest, ListenerEndsWhenTheMemberLeavesTheFamily) {
    auto parent = computer();
    auto child = computer();
    signIn(*parent, u"parent"_s, u"A1"_s);
    signIn(*child, u"child"_s, u"A1"_s);
    std::vector<fs::DocumentSnapshot> seen;
    std::optional<Error> ended;
    auto listening = child->documents->doc(u"accounts/A1/modes/m1"_s).snapshots([&](const Expected<fs::DocumentSnapshot>& snapshot) {
        if (snapshot)
            seen.push_back(*snapshot);
        else
            ended = snapshot.error();
    });
    // The document does not exist yet; the first snapshot shows that the listener was accepted
    // while the child belonged to the family.
    ASSERT_TRUE(processEventsUntil([&] { return seen.size() == 1; }));
    // Changes the user on the server only. The child's computer still holds the token minted with
    // the A1 claim, so the server cannot go by that token alone.
    ASSERT_TRUE(backend->authStore().setCustomClaims(u"child"_s, {}));
    // This change is the occasion on which the listener is judged again.
    ASSERT_TRUE(run(parent->documents->doc(u"accounts/A1/modes/m1"_s).set({{u"name"_s, u"Secret"_s}})));
    ASSERT_TRUE(processEventsUntil([&] { return ended.has_value(); }));
    EXPECT_EQ(ended->code, u"permission-denied");
    // The snapshot with the new name was not delivered ahead of the error.
    EXPECT_EQ(seen.size(), 1u);
}

}  // namespace

namespace {

// The server's sign-in stands behind the sign-in client the App uses: its listeners hear
// the sign-in, and a restart signs the same user in from the kept session.
TEST_F(SharedBackendDocumentsTest, RemoteSignInStandsBehindTheAppsClient) {
    const QString sessionFile = QDir(dir.path()).filePath(u"remote_session.json"_s);
    platform::remote::RemoteConnection connection(address());
    // Held by pointer so that it can be destroyed halfway and stand for the program ending, while
    // the connection is kept.
    auto remoteAuth = std::make_unique<platform::remote::RemoteAuth>(connection, clock, sessionFile);
    // Used through the general interface from here on, as the App would use it.
    AuthClient& auth = *remoteAuth;
    std::vector<std::optional<AuthUser>> heard;
    auto listening = auth.onAuthStateChanged([&](const std::optional<AuthUser>& user) { heard.push_back(user); });
    // A new listener is told the present state first, here that nobody is signed in.
    ASSERT_TRUE(processEventsUntil([&] { return heard.size() == 1; }));
    EXPECT_FALSE(heard[0]);

    auto created = run(auth.createUserWithEmailAndPassword(u"new@example.com"_s, u"long enough"_s));
    ASSERT_TRUE(created) << created.error().message.toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return heard.size() == 2; }));
    ASSERT_TRUE(heard[1]);
    EXPECT_EQ(heard[1]->uid, created->uid);
    testing_support::drainEvents();  // the server's own reaction to a new account first
    ASSERT_TRUE(backend->authStore().setCustomClaims(created->uid, {{u"account_id"_s, u"A9"_s}}));
    // Claims are fixed when a token is made, so those set on the line before show only in a new
    // one; true asks for it.
    auto token = run(auth.idTokenResult(true));
    ASSERT_TRUE(token);
    EXPECT_EQ(token->uid, created->uid);
    EXPECT_EQ(token->claims[u"account_id"], Value(u"A9"_s));
    EXPECT_EQ(token->signInProvider, u"password");
    // The kept session would sign its reader in as this user, so neither the group nor others may
    // read the file.
    EXPECT_EQ(QFileInfo(sessionFile).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    listening.cancel();
    // Ends the object without signing out, so the session file stays for the next one to find.
    remoteAuth.reset();

    // Stands for the App started again: a new object with nothing but the file to go by.
    platform::remote::RemoteAuth restarted(connection, clock, sessionFile);
    // The constructor alone does not sign in; the user is there once restore() has read the file.
    ASSERT_TRUE(restarted.restore());
    ASSERT_TRUE(restarted.currentUser());
    EXPECT_EQ(restarted.currentUser()->uid, created->uid);
    ASSERT_TRUE(run(restarted.idToken()));
    auto documents = platform::remote::RemoteDocuments::open(connection);
    // A9 is not set up by the fixture, so its account document has to name this user as a manager.
    ASSERT_TRUE(run(backend->serverFirestore()->doc(u"accounts/A9"_s).set({{u"accountManagers"_s, ValueList{created->uid}}})));
    ASSERT_TRUE(run(backend->serverFirestore()->doc(u"accounts/A9/modes/m"_s).set({{u"name"_s, u"School"_s}})));
    auto readable = run(documents->doc(u"accounts/A9/modes/m"_s).get());
    EXPECT_TRUE(readable) << readable.error().message.toStdString();

    ASSERT_TRUE(run(restarted.signOut()));
    // With the file left behind, the next start would sign the user in again.
    EXPECT_FALSE(QFile::exists(sessionFile));
    // Sent over the same connection that could read this document a moment ago, so signing out
    // must have taken the token from it as well.
    auto afterSignOut = run(documents->doc(u"accounts/A9/modes/m"_s).get());
    ASSERT_FALSE(afterSignOut);
    EXPECT_EQ(afterSignOut.error().code, u"unauthenticated");
}

// Sign-ins from one address are bounded well below reads, so accounts and password
// guesses cannot be made at the rate of reads.
class SharedBackendSignInBudgetTest : public testing_support::SharedBackendTest {
protected:
    void SetUp() override {
        // Only sign-ins are limited here; the other limits keep their defaults.
        limits.signInsPerMinutePerPeer = 3;
        SharedBackendTest::SetUp();
    }
};

TEST_F(SharedBackendSignInBudgetTest, SignInsPerAddressAreBounded) {
    auto client = computer();
    // Three different addresses, none with an account. The failures are spread over several names,
    // so only a count kept for the peer can reach three.
    for (int i = 0; i < 3; ++i) {
        auto refused = run(client->auth.signInWithEmailAndPassword(u"x%1@example.com"_s.arg(i), u"wrong password"_s));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, u"wrong-password");
    }
    // The right to create an account is drawn from the same three, so the fourth attempt is
    // refused although it is of another kind.
    auto spent = run(client->auth.createUserWithEmailAndPassword(u"y@example.com"_s, u"long enough"_s));
    ASSERT_FALSE(spent);
    EXPECT_EQ(spent.error().code, u"resource-exhausted");
    // The refusal came before the account was made and not after.
    EXPECT_FALSE(backend->authStore().userByEmail(u"y@example.com"_s));
}

}  // namespace

namespace {

// The service's functions, called where the App calls them (the program's own loopback
// host), are the server's: answered by its clock, checked by its sign-in.
TEST_F(SharedBackendDocumentsTest, FunctionsAreForwardedToTheServer) {
    platform::remote::RemoteBackend remote(address(), clock, QDir(dir.path()).filePath(u"session.json"_s));
    // Stands for the host inside the App's own program; port 0 picks a free port. It has no
    // functions of its own here, so the answers come through the forwarding set up below.
    HttpHost local;
    ASSERT_TRUE(local.start(0));
    remote.forwardFunctions(local);
    const QUrl getAppTime(local.baseUrl().toString() + u"/functions/getAppTime"_s);
    const QByteArray body = R"({"ip": "127.0.0.1"})";
    const QList<QPair<QByteArray, QByteArray>> json{{"Content-Type", "application/json"}};

    // The refusal is the server's, passed back with its status unchanged.
    auto anonymous = testing_support::fetch("POST", getAppTime, body, json);
    EXPECT_EQ(anonymous.status, 401);

    auto& auth = backend->authStore();
    ASSERT_TRUE(auth.ensureUser(u"member"_s));
    auto custom = auth.createCustomToken(u"member"_s);
    ASSERT_TRUE(custom);
    AuthClient& signIn = *remote.clients({}).auth;
    ASSERT_TRUE(run(signIn.signInWithCustomToken(*custom)));
    auto token = run(signIn.idToken());
    ASSERT_TRUE(token);
    // The token travels in the caller's own header, so the forwarding must carry the headers along
    // with the body.
    auto signedIn = testing_support::fetch("POST", getAppTime, body, json + QList<QPair<QByteArray, QByteArray>>{{"Authorization", "Bearer " + token->toLatin1()}});
    ASSERT_EQ(signedIn.status, 200) << signedIn.body.toStdString();
    auto answer = parseJson(QByteArrayView(signedIn.body));
    ASSERT_TRUE(answer);
    // The fixture's clock stands at 09:00 UTC on 17 December 2026, so the text is 12/17/2026,
    // 09:00:00 AM. The C locale keeps the AM mark the same on whatever machine runs the test.
    EXPECT_EQ((*answer)[u"clientTime"], Value(QLocale::c().toString(clock.now().toUTC(), u"M/dd/yyyy, hh:mm:ss AP"_s)));

    auto unknown = testing_support::fetch("POST", QUrl(local.baseUrl().toString() + u"/functions/noSuchThing"_s), body, json);
    EXPECT_EQ(unknown.status, 404);
    // %2F is an escaped slash: once decoded, the path would climb out of /functions/ to /v0/b. It
    // must be answered as an unknown function.
    auto escaping = testing_support::fetch("POST", QUrl(local.baseUrl().toString() + u"/functions/..%2Fv0%2Fb"_s), body, json);
    EXPECT_EQ(escaping.status, 404);
}

}  // namespace

namespace {

// The server goes away and comes back: a listener hears what changed meanwhile once,
// and nothing twice.
TEST_F(SharedBackendDocumentsTest, ListenersResumeAfterTheServerComesBack) {
    auto child = computer();
    signIn(*child, u"child"_s, u"A1"_s);
    // Writes go straight to the backend's store, which goes on working while the network is down.
    auto& store = *backend->serverFirestore();
    ASSERT_TRUE(run(store.doc(u"accounts/A1/modes/m0"_s).set({{u"rank"_s, 0}})));
    std::vector<fs::QuerySnapshot> snapshots;
    std::vector<fs::DocumentSnapshot> documentSnapshots;
    std::optional<Error> ended;
    auto listening = child->documents->collection(u"accounts/A1/modes"_s).orderBy(u"rank"_s).snapshots([&](const Expected<fs::QuerySnapshot>& snapshot) {
        if (snapshot)
            snapshots.push_back(*snapshot);
        else
            ended = snapshot.error();
    });
    auto documentListening = child->documents->doc(u"accounts/A1/modes/m1"_s).snapshots([&](const Expected<fs::DocumentSnapshot>& snapshot) {
        if (snapshot)
            documentSnapshots.push_back(*snapshot);
        else
            ended = snapshot.error();
    });
    ASSERT_TRUE(processEventsUntil([&] { return snapshots.size() == 1 && documentSnapshots.size() == 1; }));

    // Waits until the client has noticed the loss, since it could still take itself for connected
    // right after the restart. It then reconnects at once instead of waiting for its own retry,
    // and makes a round trip so that the listeners' first answers are in.
    auto waitForResume = [&] {
        ASSERT_TRUE(processEventsUntil([&] { return !child->connection.isConnected(); }));
        child->connection.reconnectNow();
        ASSERT_TRUE(processEventsUntil([&] { return child->connection.isConnected(); }));
        // A round trip after the listeners were started again: their first snapshots came.
        ASSERT_TRUE(run(child->documents->doc(u"accounts/A1/modes/m0"_s).get()));
        testing_support::drainEvents();
    };
    // Both changes happen while no client can hear them: one document comes, the other goes.
    restartNetwork([&] {
        ASSERT_TRUE(run(store.doc(u"accounts/A1/modes/m1"_s).set({{u"rank"_s, -1}})));
        ASSERT_TRUE(run(store.doc(u"accounts/A1/modes/m0"_s).remove()));
    });
    waitForResume();
    // One snapshot covers the whole absence, not one for each change.
    ASSERT_EQ(snapshots.size(), 2u);
    // The changes are worked out against what this listener last had, m0 alone, so they list m0 as
    // removed and m1 as added, with the removal first.
    ASSERT_EQ(snapshots[1].docChanges().size(), 2u);
    EXPECT_EQ(snapshots[1].docChanges()[0].type, fs::DocumentChangeType::Removed);
    EXPECT_EQ(snapshots[1].docChanges()[0].document.id(), u"m0");
    EXPECT_EQ(snapshots[1].docChanges()[1].type, fs::DocumentChangeType::Added);
    EXPECT_EQ(snapshots[1].docChanges()[1].document.id(), u"m1");
    ASSERT_EQ(snapshots[1].size(), 1);
    ASSERT_EQ(documentSnapshots.size(), 2u);
    EXPECT_TRUE(documentSnapshots[1].exists());

    // Away again with nothing changed: nothing is heard.
    restartNetwork();
    waitForResume();
    // The restarted listeners are answered again, but with what they already had, and such an
    // answer is not passed on.
    EXPECT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(documentSnapshots.size(), 2u);

    // And the next change, once.
    ASSERT_TRUE(run(store.doc(u"accounts/A1/modes/m1"_s).update({{u"rank"_s, 5}})));
    // Shows that the quiet above was not a dead listener: both of them still hear a new change.
    ASSERT_TRUE(processEventsUntil([&] { return snapshots.size() == 3 && documentSnapshots.size() == 3; }));
    ASSERT_EQ(snapshots[2].docChanges().size(), 1u);
    // The rank goes from -1 to 5 on a document the listener already knew, so it is modified and
    // not added again.
    EXPECT_EQ(snapshots[2].docChanges()[0].type, fs::DocumentChangeType::Modified);
    // Neither outage was reported to the listeners as an error, which would have ended them.
    EXPECT_FALSE(ended);
}

}  // namespace

namespace {

// Away longer than an identity token lives: the sign-in renews it before the listeners
// start again, so they go on.
TEST_F(SharedBackendDocumentsTest, ListenersResumeWithARenewedToken) {
    auto child = computer();
    signIn(*child, u"child"_s, u"A1"_s);
    std::vector<fs::QuerySnapshot> snapshots;
    std::optional<Error> ended;
    auto listening = child->documents->collection(u"accounts/A1/modes"_s).snapshots([&](const Expected<fs::QuerySnapshot>& snapshot) {
        if (snapshot)
            snapshots.push_back(*snapshot);
        else
            ended = snapshot.error();
    });
    ASSERT_TRUE(processEventsUntil([&] { return snapshots.size() == 1; }));
    // The clock moves while the server is away, so the client comes back with a token already past
    // its end. Were the listener started with it, the server would answer unauthenticated.
    restartNetwork([&] {
        clock.advance(std::chrono::hours(2));
        // A change made during the absence, so that a listener that truly resumed has something to
        // report.
        ASSERT_TRUE(run(backend->serverFirestore()->doc(u"accounts/A1/modes/late"_s).set({{u"rank"_s, 1}})));
    });
    ASSERT_TRUE(processEventsUntil([&] { return !child->connection.isConnected(); }));
    child->connection.reconnectNow();
    // Waits for either outcome, so a listener that was refused shows its error at once instead of
    // running into the time limit.
    ASSERT_TRUE(processEventsUntil([&] { return snapshots.size() == 2 || ended.has_value(); }));
    EXPECT_FALSE(ended) << ended->message.toStdString();
    ASSERT_EQ(snapshots.size(), 2u);
    // The collection was empty before, so the only document is the one written during the absence.
    EXPECT_EQ(snapshots[1].size(), 1);
}

}  // namespace
