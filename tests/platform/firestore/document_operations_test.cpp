/*
 * Exercises single documents from write to read-back: value kinds, paths, dotted and merging
 * updates, sentinels, access policies, damaged storage and the limits on what can be stored. Most
 * cases run on both engines, while those that edit the database file or probe value limits use the
 * embedded one alone. A case writes through a reference, waits in run() and checks either the
 * error code or the data read afterwards. Where the stored form matters, reopen() closes the store
 * and opens it again first. References made before that belong to the closed store and must be
 * made anew.
 */
#include "tests/platform/firestore/firestore_test_fixture.h"

#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;
using namespace platform;
using namespace platform::firestore;
using firestore_testing::EngineFixture;
using firestore_testing::FirestoreFixture;

namespace {

class DocumentOperationsTest : public EngineFixture {};

// What only the embedded file can go through: damage on disk.
class DocumentFileTest : public FirestoreFixture {};

TEST_P(DocumentOperationsTest, SetGetAndDeleteKeepEveryKindExactly) {
    // The integer 3 and the double 3.0 are equal as numbers, so a store that kept only the number
    // would mix them up. The byte array gives its length because its first byte is zero and would
    // otherwise end the text. The nanoseconds would expose any rounding to microseconds.
    const ValueMap data{
        {u"int"_s, 3},
        {u"double"_s, 3.0},
        {u"null"_s, nullptr},
        {u"text"_s, u"Ann"_s},
        {u"bytes"_s, QByteArray("\x00\xff", 2)},
        {u"time"_s, Timestamp{1'600'000'000, 999'999'999}},
        {u"geo"_s, GeoPoint{52.5, 13.4}},
        {u"ref"_s, DocumentPath{u"accounts/a1"_s}},
        {u"list"_s, ValueList{1, 2.5, u"x"_s}},
        {u"map"_s, ValueMap{{u"nested"_s, ValueMap{{u"deep"_s, true}}}}},
    };
    auto doc = db().collection(u"accounts"_s).doc(u"a1"_s);
    ASSERT_TRUE(run(doc.set(data)));

    reopen();  // read back from the file, not from memory
    auto read = run(db().doc(u"accounts/a1"_s).get());
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->exists());
    EXPECT_TRUE(Value(read->data()).identicalTo(Value(data)));
    EXPECT_TRUE(read->data().find(u"int")->isInteger());
    EXPECT_TRUE(read->data().find(u"double")->isDouble());
    EXPECT_EQ(read->data().keys(), data.keys());
    EXPECT_EQ(read->id(), u"a1"_s);

    // The earlier reference came from the store that reopen() destroyed, and its operations would
    // now fail with failed-precondition.
    doc = db().doc(u"accounts/a1"_s);
    ASSERT_TRUE(run(doc.remove()));
    // Reading a deleted document is a success with a snapshot that does not exist and has no data,
    // not a not-found error.
    auto gone = run(doc.get());
    ASSERT_TRUE(gone);
    EXPECT_FALSE(gone->exists());
    EXPECT_TRUE(gone->data().isEmpty());
}

TEST_P(DocumentOperationsTest, SubCollectionsAndAutomaticIds) {
    auto avatars = db().collection(u"accounts"_s).doc(u"a1"_s).collection(u"avatars"_s);
    EXPECT_EQ(avatars.path(), u"accounts/a1/avatars"_s);
    EXPECT_EQ(avatars.parent()->path(), u"accounts/a1"_s);
    auto added = run(avatars.add(ValueMap{{u"name"_s, u"Bo"_s}}));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->id().size(), 20);
    EXPECT_TRUE(QRegularExpression(u"^[A-Za-z0-9]{20}$"_s).match(added->id()).hasMatch());
    // Each doc() call without an id makes up a new one, so even two calls on the same collection
    // give different documents.
    EXPECT_NE(avatars.doc().id(), avatars.doc().id());

    auto all = run(avatars.get());
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 1);
    EXPECT_EQ(all->docs()[0].data()[u"name"], Value(u"Bo"_s));
    // The parent document need not exist, and is not part of its sub-collection.
    EXPECT_FALSE(run(db().doc(u"accounts/a1"_s).get())->exists());
}

TEST_P(DocumentOperationsTest, InvalidPathsFailWithInvalidArgument) {
    // A document path alternates collection and id, so it needs an even number of segments: the
    // first two have one and three. The others have an empty segment or a reserved id, either the
    // parent-folder dots or a name wrapped in double underscores.
    for (const QString& path :
         {u"accounts"_s, u"accounts/a1/avatars"_s, u"accounts//a1"_s, u"accounts/.."_s, u"accounts/__x__"_s}) {
        // Making the reference reports nothing. The bad path comes out as the result of the first
        // operation on it.
        auto result = run(db().doc(path).get());
        ASSERT_FALSE(result) << path.toStdString();
        EXPECT_EQ(result.error().code, u"invalid-argument"_s);
    }
    // The opposite mistake: two segments name a document, so they cannot name a collection.
    auto result = run(db().collection(u"accounts/a1"_s).get());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, u"invalid-argument"_s);
    // An id with a slash does not escape into another collection.
    auto nested = run(db().collection(u"accounts"_s).doc(u"x/y"_s).set({}));
    ASSERT_FALSE(nested);
    EXPECT_EQ(nested.error().code, u"invalid-argument"_s);
}

TEST_P(DocumentOperationsTest, UpdateOfAMissingDocumentFailsWithNotFound) {
    auto result = run(db().doc(u"devices/d1"_s).update(ValueMap{{u"name"_s, u"x"_s}}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, u"not-found"_s);
    EXPECT_TRUE(result.error().message.contains(u"[cloud_firestore/not-found]"_s));
    // The failed update must not leave a new document behind, since only a set may create one.
    EXPECT_FALSE(run(db().doc(u"devices/d1"_s).get())->exists());
}

TEST_P(DocumentOperationsTest, DottedUpdatesAddressNestedMaps) {
    auto doc = db().doc(u"devices/d1"_s);
    ASSERT_TRUE(
        run(doc.set(ValueMap{{u"desktopData"_s, ValueMap{{u"vantorelInstalled"_s, false}, {u"os"_s, u"linux"_s}}},
                             {u"accountsMap"_s, ValueMap{}},
                             {u"name"_s, u"Mac"_s}})));
    // A dot in a key steps into a map and replaces just the named entry, so os survives beside
    // vantorelInstalled. Maps missing on the way are created: fresh.a.b builds fresh and a before
    // it stores 1.
    ASSERT_TRUE(run(doc.update(ValueMap{{u"desktopData.vantorelInstalled"_s, true},
                                        {u"accountsMap.acc1"_s, ValueMap{{u"role"_s, u"parent"_s}}},
                                        {u"fresh.a.b"_s, 1}})));
    const ValueMap data = run(doc.get())->data();
    EXPECT_EQ(data[u"desktopData"][u"vantorelInstalled"], Value(true));
    EXPECT_EQ(data[u"desktopData"][u"os"], Value(u"linux"_s));
    EXPECT_EQ(data[u"accountsMap"][u"acc1"][u"role"], Value(u"parent"_s));
    EXPECT_EQ(data[u"fresh"][u"a"][u"b"], Value(1));
    EXPECT_EQ(data[u"name"], Value(u"Mac"_s));

    // One path is the start of the other, so the result would depend on which was applied first.
    // Such a pair is refused whatever the document holds.
    auto conflicting = run(doc.update(ValueMap{{u"a"_s, 1}, {u"a.b"_s, 2}}));
    ASSERT_FALSE(conflicting);
    EXPECT_EQ(conflicting.error().code, u"invalid-argument"_s);
    auto empty = run(doc.update(ValueMap{{u"a..b"_s, 1}}));
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().code, u"invalid-argument"_s);
}

TEST_P(DocumentOperationsTest, ABracedListIsTheMapFormOfAnUpdate) {
    auto doc = db().doc(u"devices/d1"_s);
    ASSERT_TRUE(run(doc.set(ValueMap{{u"desktopData"_s, ValueMap{{u"os"_s, u"linux"_s}}}})));
    // update() also accepts FieldUpdates, whose keys are not split at dots. A bare braced list has
    // to compile without naming a type and has to mean the map form, where the dot steps into
    // desktopData. The batch and the transaction below need the same.
    ASSERT_TRUE(run(doc.update({{u"desktopData.vantorelInstalled"_s, true}})));
    auto batch = db().batch();
    batch.update(doc, {{u"desktopData.os"_s, u"debian"_s}, {u"name"_s, u"Mac"_s}});
    ASSERT_TRUE(run(batch.commit()));
    ASSERT_TRUE(run(db().runTransaction<void>([doc](Transaction& tx) -> QCoro::Task<Expected<void>> {
        tx.update(doc, {{u"count.n"_s, 1}});
        co_return {};
    })));
    EXPECT_EQ(run(doc.get())->data(),
              (ValueMap{{u"desktopData"_s, ValueMap{{u"os"_s, u"debian"_s}, {u"vantorelInstalled"_s, true}}},
                        {u"name"_s, u"Mac"_s},
                        {u"count"_s, ValueMap{{u"n"_s, 1}}}}));
}

TEST_P(DocumentOperationsTest, SetWithMergeAndMergeFields) {
    auto doc = db().doc(u"users/u1"_s);
    ASSERT_TRUE(run(doc.set(
        ValueMap{{u"name"_s, u"Ann"_s}, {u"settings"_s, ValueMap{{u"a"_s, 1}, {u"b"_s, 2}}}, {u"pin"_s, u"1234"_s}})));
    // Merging goes down into maps: settings {a:1, b:2} with {b:3, c:4} gives {a:1, b:3, c:4}. The
    // delete sentinel is allowed here because there is an existing document to take pin out of.
    ASSERT_TRUE(
        run(doc.set(ValueMap{{u"settings"_s, ValueMap{{u"b"_s, 3}, {u"c"_s, 4}}}, {u"pin"_s, Value::deleteField()}},
                    SetOptions::merged())));
    ValueMap data = run(doc.get())->data();
    EXPECT_EQ(data[u"name"], Value(u"Ann"_s));
    EXPECT_TRUE(Value(data[u"settings"]).identicalTo(Value(ValueMap{{u"a"_s, 1}, {u"b"_s, 3}, {u"c"_s, 4}})));
    EXPECT_FALSE(data.contains(u"pin"));

    // Only settings.a is listed, so the new name and settings.z in the data are ignored rather
    // than refused.
    ASSERT_TRUE(run(doc.set(ValueMap{{u"name"_s, u"Bea"_s}, {u"settings"_s, ValueMap{{u"a"_s, 9}, {u"z"_s, 0}}}},
                            SetOptions::mergingFields({u"settings.a"_s}))));
    data = run(doc.get())->data();
    EXPECT_EQ(data[u"name"], Value(u"Ann"_s));  // not in the field list
    EXPECT_EQ(data[u"settings"][u"a"], Value(9));
    EXPECT_FALSE(data[u"settings"].find(u"z"));

    // The reverse is an error: a listed field must have a value in the data.
    auto missing = run(doc.set(ValueMap{}, SetOptions::mergingFields({u"nope"_s})));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, u"invalid-argument"_s);

    // A plain set replaces everything; delete is not allowed there.
    ASSERT_TRUE(run(doc.set(ValueMap{{u"only"_s, true}})));
    EXPECT_EQ(run(doc.get())->data().keys(), QList<QString>{u"only"_s});
    auto badDelete = run(doc.set(ValueMap{{u"x"_s, Value::deleteField()}}));
    ASSERT_FALSE(badDelete);
    EXPECT_EQ(badDelete.error().code, u"invalid-argument"_s);
}

TEST_P(DocumentOperationsTest, WriteSentinels) {
    auto doc = db().doc(u"accounts/a1"_s);
    ASSERT_TRUE(run(doc.set(ValueMap{{u"count"_s, 5}, {u"ratio"_s, 1.5}, {u"tags"_s, ValueList{u"a"_s, u"b"_s}}})));
    // The sentinels are worked out against the stored document: 5 + 2 = 7, 1.5 + 1 = 2.5, and the
    // union adds only c because b is already there.
    ASSERT_TRUE(run(doc.update(ValueMap{
        {u"count"_s, Value::increment(2)},
        {u"ratio"_s, Value::increment(1)},
        {u"countAsDouble"_s, Value::increment(0.5)},
        {u"tags"_s, Value::arrayUnion({u"b"_s, u"c"_s})},
        {u"updatedAt"_s, Value::serverTimestamp()},
        {u"nested.at"_s, Value::serverTimestamp()},
    })));
    ValueMap data = run(doc.get())->data();
    EXPECT_TRUE(data[u"count"].identicalTo(Value(7)));            // integer stays integer
    EXPECT_TRUE(data[u"ratio"].identicalTo(Value(2.5)));          // double stays double
    EXPECT_TRUE(data[u"countAsDouble"].identicalTo(Value(0.5)));  // missing: takes the operand
    EXPECT_TRUE(Value(data[u"tags"]).identicalTo(Value(ValueList{u"a"_s, u"b"_s, u"c"_s})));
    // Holds exactly because now_ is a whole number of microseconds, the unit the clock returns. A
    // finer now_ would lose its last digits on the way.
    EXPECT_TRUE(data[u"updatedAt"].identicalTo(Value(now_)));
    EXPECT_TRUE(data[u"nested"][u"at"].identicalTo(Value(now_)));

    // Removing a value that is not in the list, such as zzz, is no error and leaves the other
    // entries in their order.
    ASSERT_TRUE(run(doc.update(ValueMap{{u"count"_s, Value::increment(0.5)},
                                        {u"tags"_s, Value::arrayRemove({u"a"_s, u"zzz"_s})},
                                        {u"ratio"_s, Value::deleteField()}})));
    data = run(doc.get())->data();
    EXPECT_TRUE(data[u"count"].identicalTo(Value(7.5)));  // an integer plus a double is a double
    EXPECT_TRUE(Value(data[u"tags"]).identicalTo(Value(ValueList{u"b"_s, u"c"_s})));
    EXPECT_FALSE(data.contains(u"ratio"));

    // Saturates rather than wrapping around.
    ASSERT_TRUE(run(doc.set(ValueMap{{u"big"_s, std::numeric_limits<qint64>::max()}})));
    ASSERT_TRUE(run(doc.update(ValueMap{{u"big"_s, Value::increment(1)}})));
    EXPECT_TRUE(run(doc.get())->data()[u"big"].identicalTo(Value(std::numeric_limits<qint64>::max())));

    // A sentinel is resolved as the value of a field, also inside nested maps, but not as an
    // element of a list.
    auto inList = run(doc.set(ValueMap{{u"l"_s, ValueList{Value::serverTimestamp()}}}));
    ASSERT_FALSE(inList);
    EXPECT_EQ(inList.error().code, u"invalid-argument"_s);
}

TEST_P(DocumentOperationsTest, ReopenAfterCloseLosesNothing) {
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(run(db().doc(u"items/i%1"_s.arg(i)).set(ValueMap{{u"n"_s, i}})));
    ASSERT_TRUE(run(db().doc(u"items/i7"_s).remove()));
    reopen();
    auto all = run(db().collection(u"items"_s).orderBy(u"n"_s).get());
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 49);
    EXPECT_FALSE(run(db().doc(u"items/i7"_s).get())->exists());
    // Versions continue after reopening, so transactions still see changes.
    ASSERT_TRUE(run(db().doc(u"items/i8"_s).set(ValueMap{{u"n"_s, 80}})));
    // i9 still has its version from before the reopen. If the numbering had started afresh, the
    // later write of i8 could carry a lower or equal version and a transaction could miss the
    // change.
    EXPECT_GT(run(db().doc(u"items/i8"_s).get())->document()->version,
              run(db().doc(u"items/i9"_s).get())->document()->version);
}

TEST_F(DocumentFileTest, DamagedFileIsReportedAtOpen) {
    store_.reset();
    // These are SQLite's side files. A write-ahead log left behind could be replayed over the
    // damaged database and hide the damage.
    for (const QString& suffix : {u"-wal"_s, u"-shm"_s}) QFile::remove(filePath() + suffix);
    QFile file(filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(8192, 'x'));
    file.close();

    // Opens directly instead of through reopen(), which asserts that opening succeeds.
    auto opened = Firestore::open(filePath());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, u"data-loss"_s);
    EXPECT_TRUE(opened.error().message.contains(filePath())) << opened.error().message.toStdString();
}

// Damages the stored form of the one document holding `marker` (its text length; texts
// are stored as UTF-8), in whichever file holds it.
void damageStoredText(const QString& databasePath, const QString& marker) {
    const QByteArray needle = marker.toUtf8();
    int damaged = 0;
    for (const QString& path : QStringList{databasePath, databasePath + u"-wal"_s}) {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite)) continue;
        QByteArray bytes = file.readAll();
        // The four bytes before the text are its length. A match nearer than that to the start of
        // the file has no room for them and ends the loop, as does -1 for no match.
        for (qsizetype at = bytes.indexOf(needle); at >= 4; at = bytes.indexOf(needle, at + 1)) {
            // Swaps four bytes for four, so the offsets of everything after them stay the same and
            // the search can go on from there.
            bytes.replace(at - 4, 4, QByteArray(4, '\xff'));
            ++damaged;
        }
        // readAll() left the position at the end. Without the seek the changed bytes would be
        // appended and the original text would stay intact.
        file.seek(0);
        file.write(bytes);
    }
    // Guards the tests against passing on undamaged data, for instance if the storage format
    // changes and the text is no longer found.
    ASSERT_GT(damaged, 0);
}

TEST_F(DocumentFileTest, ADamagedDocumentStaysAnErrorWhetherOrNotItsCollectionWasRead) {
    ASSERT_TRUE(run(db().doc(u"c/bad"_s).set(ValueMap{{u"t"_s, u"MARKER-7d1f"_s}})));
    ASSERT_TRUE(run(db().doc(u"c/good"_s).set(ValueMap{{u"n"_s, 1}})));
    // The store must be closed before its files are edited, or it could go on answering from
    // memory or write over the damage.
    store_.reset();
    damageStoredText(filePath(), u"MARKER-7d1f"_s);
    reopen();

    // The same check runs in three states of the store. The assertions inside leave only the
    // lambda, so a failure in one state does not stop the later ones.
    auto expectDataLoss = [this](const char* when) {
        SCOPED_TRACE(when);
        auto read = run(db().doc(u"c/bad"_s).get());
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().code, u"data-loss"_s);
        // Nothing is written over it as if it were missing.
        auto merged = run(db().doc(u"c/bad"_s).set(ValueMap{{u"x"_s, 1}}, SetOptions::merged()));
        ASSERT_FALSE(merged);
        EXPECT_EQ(merged.error().code, u"data-loss"_s);
    };
    expectDataLoss("before the collection is read");
    // The collection read leaves the damaged document out instead of failing. That omission must
    // not turn into a later belief that c/bad does not exist, or the merge would create it anew
    // and destroy what is left.
    auto all = run(db().collection(u"c"_s).get());  // the rest of the collection still reads
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 1);
    EXPECT_EQ(all->docs()[0].id(), u"good"_s);
    expectDataLoss("after the collection is read");
    reopen();
    expectDataLoss("after reopening");
}

TEST_P(DocumentOperationsTest, OperationsAfterCloseFailCleanly) {
    auto doc = db().doc(u"a/b"_s);
    // The reference outlives its store here. Its operations must notice that and return an error.
    store_.reset();
    auto result = run(doc.get());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, u"failed-precondition"_s);
    EXPECT_FALSE(run(doc.set({})));
}

// Lets reads through and refuses the other operations, while recording what it was asked and in
// which order. The request is recorded before the decision, so refused ones appear in the list
// too.
class DenyWrites : public AccessPolicy {
public:
    bool allows(const AccessRequest& request) const override {
        seen.push_back(request.operation);
        return request.operation == AccessRequest::Operation::Get ||
               request.operation == AccessRequest::Operation::List;
    }
    // Mutable because allows() is const in the interface but has to add to the list.
    mutable std::vector<AccessRequest::Operation> seen;
};

TEST_P(DocumentOperationsTest, AccessPolicyIsConsultedOnEveryReadAndWrite) {
    auto policy = std::make_shared<DenyWrites>();
    db().setAccessPolicy(policy);
    auto denied = run(db().doc(u"a/b"_s).set(ValueMap{{u"x"_s, 1}}));
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().code, u"permission-denied"_s);
    EXPECT_TRUE(denied.error().message.contains(u"[cloud_firestore/permission-denied]"_s));
    ASSERT_TRUE(run(db().doc(u"a/b"_s).get()));
    ASSERT_TRUE(run(db().collection(u"a"_s).get()));
    using Op = AccessRequest::Operation;
    // The refused set was judged as Create because a/b did not exist, and no separate Get was
    // asked for to find that out. A read of an absent document is still judged.
    EXPECT_EQ(policy->seen, (std::vector<Op>{Op::Create, Op::Get, Op::List}));
    db().setAccessPolicy(nullptr);  // back to allowing everything
    EXPECT_TRUE(run(db().doc(u"a/b"_s).set(ValueMap{{u"x"_s, 1}})));
}

// Whether a document exists is for those the policy lets write it to learn.
TEST_P(DocumentOperationsTest, AnUpdateOfAMissingDocumentIsJudgedBeforeItIsNotFound) {
    auto policy = std::make_shared<DenyWrites>();
    db().setAccessPolicy(policy);
    auto refused = run(db().doc(u"a/missing"_s).update(ValueMap{{u"x"_s, 1}}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, u"permission-denied"_s);
    // A single Update request and no Get: the refusal gives the caller no hint that the document
    // is missing.
    EXPECT_EQ(policy->seen, std::vector{AccessRequest::Operation::Update});
    db().setAccessPolicy(nullptr);
    auto missing = run(db().doc(u"a/missing"_s).update(ValueMap{{u"x"_s, 1}}));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, u"not-found"_s);
}

// The back end's own client passes a store whose policy refuses the App's writes, and
// everything made from its references (sub-collections, snapshots' references, the
// reads of a transaction after it suspended) stays with it.
TEST_P(DocumentOperationsTest, AClientWithItsOwnPolicyKeepsItAcrossDerivedReferences) {
    db().setAccessPolicy(std::make_shared<DenyWrites>());
    // The store itself keeps DenyWrites. Only operations started from this client are judged by
    // the permissive policy.
    auto server = db().clientWith(std::make_shared<AllowAllPolicy>());
    ASSERT_TRUE(run(server->doc(u"a/b"_s).set(ValueMap{{u"x"_s, 1}})));
    ASSERT_TRUE(run(server->doc(u"a/b"_s).collection(u"c"_s).doc(u"d"_s).set(ValueMap{{u"y"_s, 2}})));
    auto snapshot = run(server->collection(u"a"_s).get());
    ASSERT_TRUE(snapshot && snapshot->size() == 1);
    // The reference comes from a snapshot, not from the client directly. Had it fallen back to the
    // store's policy, this update would be refused.
    EXPECT_TRUE(run(snapshot->docs()[0].reference().update(ValueMap{{u"x"_s, 3}})));

    auto counted = run(server->runTransaction<qint64>([&](Transaction& t) -> QCoro::Task<Expected<qint64>> {
        // The read is started and awaited in separate steps, twice, so the second one begins after
        // the coroutine has been suspended and resumed. Both come before the set, since a
        // transaction refuses reads after a write.
        auto first = t.get(server->doc(u"a/b"_s));
        auto read = co_await std::move(first);
        if (!read) co_return read.error();
        auto second = t.get(server->doc(u"a/b/c/d"_s));
        auto nested = co_await std::move(second);
        if (!nested) co_return nested.error();
        t.set(server->doc(u"a/e"_s), ValueMap{{u"z"_s, 4}});
        co_return 2;
    }));
    EXPECT_TRUE(counted) << counted.error().message.toStdString();

    // The App's own client is still refused.
    EXPECT_FALSE(run(db().doc(u"a/b"_s).set(ValueMap{{u"x"_s, 1}})));
    // The client does not own the store: dropping it leaves the store open.
    server.reset();
    ASSERT_TRUE(run(db().doc(u"a/e"_s).get()));
}

// A value the file could not give back must be refused at the write, not accepted and
// then read back as a damaged document.
struct StoredValueCase {
    // Used as the suffix of the test name, so it may hold only letters, digits and underscores,
    // and must be unique.
    const char* name;
    Value value;
    bool storable;
};

// GoogleTest finds this by its name and argument type, and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const StoredValueCase& c, std::ostream* os) { *os << c.name; }

// Wraps the number 1 once per level: nestedMaps(2) is {x:{x:1}} and nestedMaps(0) is plain 1.
Value nestedMaps(int levels) {
    Value v = 1;
    for (int i = 0; i < levels; ++i) v = ValueMap{{u"x"_s, v}};
    return v;
}

Value nestedLists(int levels) {
    Value v = 1;
    for (int i = 0; i < levels; ++i) v = ValueList{v};
    return v;
}

// The test parameter is the value case here, which leaves none to choose the engine, so the suite
// stays on the fixture's embedded default.
class StoredValueLimitsTest : public FirestoreFixture, public ::testing::WithParamInterface<StoredValueCase> {};

TEST_P(StoredValueLimitsTest, WriteIsRefusedOrReadsBackExactly) {
    const Value& value = GetParam().value;
    ASSERT_TRUE(run(db().doc(u"c/updated"_s).set(ValueMap{{u"keep"_s, 1}})));
    // c/other holds a harmless value. It shows whether refusing the value in c/set also holds back
    // the rest of the batch.
    auto batch = db().batch();
    batch.set(db().doc(u"c/other"_s), ValueMap{{u"keep"_s, 2}});
    batch.set(db().doc(u"c/set"_s), ValueMap{{u"v"_s, value}});
    auto set = run(batch.commit());
    auto updated = run(db().doc(u"c/updated"_s).update(ValueMap{{u"v"_s, value}}));
    // Puts the value one map deeper than the field v does. The result is checked only for values
    // that must be refused, as a value at the depth limit may fail here and still be storable in
    // v.
    auto deepened = run(db().doc(u"c/updated"_s).update(ValueMap{{u"deep.x"_s, value}}));

    reopen();
    auto setRead = run(db().doc(u"c/set"_s).get());
    auto updatedRead = run(db().doc(u"c/updated"_s).get());
    // Both reads must succeed in either kind of case. A value that was accepted but cannot be
    // decoded would show up here as an error.
    ASSERT_TRUE(setRead) << setRead.error().message.toStdString();
    ASSERT_TRUE(updatedRead) << updatedRead.error().message.toStdString();
    if (GetParam().storable) {
        ASSERT_TRUE(set);
        ASSERT_TRUE(updated);
        EXPECT_TRUE(setRead->data().value(u"v").identicalTo(value));
        EXPECT_TRUE(updatedRead->data().value(u"v").identicalTo(value));
        return;
    }
    for (const auto* result : {&set, &updated}) {
        ASSERT_FALSE(*result);
        EXPECT_EQ(result->error().code, u"invalid-argument"_s);
    }
    ASSERT_FALSE(deepened);  // one more level than the value itself
    EXPECT_FALSE(setRead->exists());
    EXPECT_FALSE(run(db().doc(u"c/other"_s).get())->exists());  // the batch wrote nothing
    EXPECT_TRUE(Value(updatedRead->data()).identicalTo(Value(ValueMap{{u"keep"_s, 1}})));
}

// The cases come in pairs around each limit: 100 levels pass and 101 fail, for maps and lists
// alike. Seconds may run from the start of year 1 to the end of year 9999, and nanoseconds from 0
// to 999,999,999. The largest seconds value would overflow 64 bits if it were turned into
// microseconds, and the last case shows that list elements are checked as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredValueLimitsTest,
    ::testing::Values(StoredValueCase{"maps100Deep", nestedMaps(100), true},
                      StoredValueCase{"maps101Deep", nestedMaps(101), false},
                      StoredValueCase{"lists100Deep", nestedLists(100), true},
                      StoredValueCase{"lists101Deep", nestedLists(101), false},
                      StoredValueCase{"lastInstant", Timestamp{253'402'300'799, 999'999'999}, true},
                      StoredValueCase{"firstInstant", Timestamp{-62'135'596'800, 0}, true},
                      StoredValueCase{"negativeNanoseconds", Timestamp{5, -1}, false},
                      StoredValueCase{"wholeSecondOfNanoseconds", Timestamp{5, 1'000'000'000}, false},
                      StoredValueCase{"afterYear9999", Timestamp{253'402'300'800, 0}, false},
                      StoredValueCase{"beforeYear1", Timestamp{-62'135'596'801, 0}, false},
                      StoredValueCase{"largestSeconds", Timestamp{std::numeric_limits<qint64>::max(), 5}, false},
                      StoredValueCase{"badTimestampInAList", ValueList{Timestamp{5, -1}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST_P(DocumentOperationsTest, FieldPathUpdatesKeepDotsInsideKeys) {
    auto doc = db().doc(u"accounts/a1"_s);
    ASSERT_TRUE(run(doc.set(ValueMap{{u"invites"_s, ValueMap{{u"old@example.com"_s, 1}}}})));
    // The second segment holds a dot. Written as a dotted string it would be split there and
    // address a map nested inside invites instead of this one key.
    const FieldPath address = FieldPath::fromSegments({u"invites"_s, u"parent@example.com"_s});
    ASSERT_TRUE(run(doc.update(FieldUpdates{{address, 2}})));
    auto batch = db().batch();
    batch.update(doc,
                 FieldUpdates{{FieldPath::fromSegments({u"invites"_s, u"old@example.com"_s}), Value::deleteField()}});
    ASSERT_TRUE(run(batch.commit()));

    const ValueMap data = run(doc.get())->data();
    EXPECT_EQ(data, (ValueMap{{u"invites"_s, ValueMap{{u"parent@example.com"_s, 2}}}}));

    // The second path is the map that contains the first, so the two overlap just as a and a.b do
    // in the dotted form.
    auto conflicting = run(doc.update(FieldUpdates{{address, 1}, {FieldPath::fromSegments({u"invites"_s}), 2}}));
    ASSERT_FALSE(conflicting);
    EXPECT_EQ(conflicting.error().code, u"invalid-argument"_s);
    auto empty = run(doc.update(FieldUpdates{{FieldPath::fromSegments({u"invites"_s, u""_s}), 1}}));
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().code, u"invalid-argument"_s);
}

// Runs the TEST_P cases of this suite once per engine. The TEST_F cases need no such line, and the
// value limits have their own list of parameters.
KESTROVA_ON_BOTH_ENGINES(DocumentOperationsTest);

}  // namespace
