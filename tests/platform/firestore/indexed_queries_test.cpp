/*
 * Holds query answers read through indexes against the pure query, which filters and orders a
 * plain list of documents. The order of index keys is tested first, pair by pair, since ranges
 * over an index rest on it. The fixture then fills one store per engine on first use and shares it
 * among the cases, which only read, so a case that wrote would change the answers of later ones.
 * The planner tests need no store: they build queries on a null one and look at the plan. The last
 * tests cover the JSON from which both the fixture and the planner take their index definitions.
 */
#include "platform/firestore/firestore.h"
#include "platform/firestore/index_key.h"
#include "platform/firestore/query_plan.h"
#include "platform/firestore/value_order.h"
#include "tests/platform/firestore/firestore_test_fixture.h"
#include "tests/support/manual_clock.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace platform;
using namespace platform::firestore;

namespace {

using testing_support::run;

// Comparisons promise a sign and no fixed size, so both sides are reduced to -1, 0 or 1 before
// they are tested for equality.
int sign(int x) { return x < 0 ? -1 : (x > 0 ? 1 : 0); }

// ---- The order-preserving key ----------------------------------------------

TEST(IndexKeyTest, BytesCompareAsTheValuesDo) {
    // Far longer than the other texts, so that a key's treatment of long values is compared with
    // short ones too.
    const QString longText = QString(1500, u'x');
    // The list need not be sorted, because compareValues gives the expected order of each pair.
    // Its neighbours are the hard ones: -0.0, 0 and 0.0 are equal, as are 1 and 1.0; the integer
    // 9007199254740993 has no exact double and would fall together with 9007199254740992.0 if
    // converted; 9223372036854775807.0 rounds to one more than the greatest qint64. U+FFFF and
    // U+1F600 order one way by UTF-16 units and the other way by code points.
    const std::vector<Value> values{
        nullptr, false, true, std::nan(""), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<qint64>::min(), -9007199254740993.0, -1.5, -1, -0.0, 0, 0.0, 0.5, 1, 1.0,
        9007199254740992.0, qint64(9007199254740993), qint64(9007199254740994), 9223372036854775807.0,
        std::numeric_limits<qint64>::max(), std::numeric_limits<double>::infinity(),
        Timestamp{-1, 999'999'999}, Timestamp{0, 0}, Timestamp{0, 1}, u""_s, u"A"_s, u"a"_s, u"a\u0000b"_s, u"ab"_s,
        u"\uFFFF"_s, QString::fromUtf16(u"\U0001F600"), QByteArray(), QByteArray("\x00", 1), QByteArray("\x00\x00", 2),
        QByteArray("\xff", 1), DocumentPath{u"a/b"_s}, DocumentPath{u"a/b/c/d"_s}, DocumentPath{u"a/c"_s},
        DocumentPath{u"a-c/b"_s}, DocumentPath{u"aa/b"_s}, GeoPoint{-10, 5}, GeoPoint{10, -5}, GeoPoint{10, 5},
        ValueList{}, ValueList{1}, ValueList{1, 2}, ValueList{u"x"_s}, ValueList{2}, ValueMap{},
        ValueMap{{u"a"_s, 1}}, ValueMap{{u"a"_s, 1}, {u"b"_s, 1}}, ValueMap{{u"b"_s, 0}, {u"a"_s, 2}},
        ValueMap{{u"b"_s, 0}}, longText};
    // Both loops run over the whole list, so each pair is compared in both directions and each
    // value with itself, where the keys must be equal.
    for (const Value& a : values) {
        for (const Value& b : values) {
            const QByteArray x = indexValue(a), y = indexValue(b);
            EXPECT_EQ(sign(compareValues(a, b)), sign(x.compare(y)))
                << a.toString().toStdString() << " vs " << b.toString().toStdString();
            // Descending keys must order the opposite way: for 1 and 2 the values compare as -1,
            // so the key of 1 has to sort after the key of 2.
            QByteArray dx, dy;
            appendDescendingIndexValue(dx, a);
            appendDescendingIndexValue(dy, b);
            // Followed by another field, as in a composite key: still decided by the first.
            dx += indexValue(1);
            // The tails differ on purpose, 1 after the first key and 0 after the second. Were one
            // descending key a prefix of the other, its tail would be compared with the rest of
            // the longer key and could turn the result round.
            dy += indexValue(0);
            // Equal values are left out, since there the unequal tails decide and the first field
            // has nothing to say.
            if (compareValues(a, b) != 0) {
                EXPECT_EQ(-sign(compareValues(a, b)), sign(dx.compare(dy)));
            }
        }
    }
}

// ---- Queries through the indexes give what the pure query gives --------------

struct Case {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores. A leading underscore allows the case an empty answer.
    const char* name;
    // Receives the bare query over "items", either the collection or the collection group, and
    // returns it narrowed; one case thus serves both tests.
    std::function<Query(const Query&)> build;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in a failure
// instead of the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

using firestore_testing::StoreKind;

// Every case on both engines, each engine's store filled once for the suite.
class IndexedQueryTest : public ::testing::TestWithParam<std::tuple<Case, StoreKind>> {
protected:
    // Fills the engine's store when its first case runs, and reuses it for the later ones. The
    // lookup in stores_ inserts a null pointer for an engine not seen yet, which reads as "not
    // filled".
    void SetUp() override {
        const StoreKind kind = std::get<1>(GetParam());
        if (stores_[kind]) {
            store_ = stores_[kind];
            return;
        }
        // Stays empty for the embedded engine, which is opened by its file path.
        QString dsn;
        if (kind == StoreKind::Postgres) KESTROVA_REQUIRE_POSTGRES(dsn);
        fill(kind, dsn);
        store_ = stores_[kind];
        // A failed assertion in fill() returns from fill() alone, so a store that could not be
        // opened is caught here, before a test body uses the null pointer.
        ASSERT_TRUE(store_);
    }
    const Case& testCase() const { return std::get<0>(GetParam()); }

    // Opens the engine's store with three composite indexes and writes the documents that the
    // cases count on. Changing a value here changes which cases meet ties, missing fields and
    // repeated elements.
    static void fill(StoreKind kind, const QString& dsn) {
        if (!directory_) directory_ = new QTemporaryDir;
        Firestore::Options options;
        options.scheduleExpirySweeps = false;
        // Static because options carries just its address while the stores outlive this call. The
        // fixed time keeps the data independent of the day the tests run.
        static const testing_support::ManualClock clock(QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc()));
        options.clock = &clock;
        // The three indexes all begin with "g" and go on with "t" ascending, "n" descending, or an
        // element of "tags" and then "t" descending. The Composite cases are shaped after them,
        // some in the index's own direction and some against it.
        auto indexes = parseIndexDefinitions(
            R"({"indexes": [
                {"collectionGroup": "items", "queryScope": "COLLECTION",
                 "fields": [{"fieldPath": "g", "order": "ASCENDING"}, {"fieldPath": "t", "order": "ASCENDING"}]},
                {"collectionGroup": "items", "queryScope": "COLLECTION",
                 "fields": [{"fieldPath": "g", "order": "ASCENDING"}, {"fieldPath": "n", "order": "DESCENDING"}]},
                {"collectionGroup": "items", "queryScope": "COLLECTION",
                 "fields": [{"fieldPath": "g", "order": "ASCENDING"}, {"fieldPath": "tags", "arrayConfig": "CONTAINS"},
                            {"fieldPath": "t", "order": "DESCENDING"}]}]})");
        ASSERT_TRUE(indexes) << indexes.error().message.toStdString();
        options.indexes = *indexes;
        auto opened = firestore_testing::openStoreOn(kind, directory_->filePath(u"documents.sqlite"_s), dsn, options);
        ASSERT_TRUE(opened) << opened.error().message.toStdString();
        // Ownership passes to the static map, and TearDownTestSuite deletes the store. It is
        // entered before the writes below, so it is deleted even when one of them fails.
        Firestore* filled = opened->release();
        stores_[kind] = filled;

        // Seventeen values of mixed kinds, dealt out by i % 17 over forty documents, so values
        // repeat and ties have to be settled by id: d1, d18 and d35 all have n = 2.
        const std::vector<Value> numbers{1, 2, 2.5, 3, -1, 0.0, std::nan(""), qint64(9007199254740993), 9007199254740992.0,
                                         std::numeric_limits<qint64>::max(), u"m"_s, u"a"_s, nullptr, true,
                                         Timestamp{5, 0}, ValueList{1}, ValueMap{{u"x"_s, 1}}};
        // The "long" texts share these 1100 characters and differ in the single digit after them,
        // so a comparison that stopped early would take them all for equal.
        const QString longPrefix = QString(1100, u'L');
        auto batch = filled->batch();
        for (int i = 0; i < 40; ++i) {
            // Seven and thirteen share no factor, so "t" runs through the seconds 1000 to 1012 out
            // of step with the ids. The map "m" has a key with a dot in it, "a.b", which is one
            // key and not a path of two.
            ValueMap data{{u"n"_s, numbers[size_t(i) % numbers.size()]},
                          {u"g"_s, i % 3 == 0 ? u"a"_s : u"b"_s},
                          {u"t"_s, Timestamp{1000 + (i * 7) % 13, 0}},
                          {u"tags"_s, ValueList{i % 2 ? u"x"_s : u"y"_s, i % 5}},
                          {u"m"_s, ValueMap{{u"x"_s, i % 4}, {u"a.b"_s, i % 2}}},
                          {u"long"_s, QString(longPrefix + QString::number(i % 6))}};
            // Six documents of "items" (d0, d7, d14, d21, d28, d35) have no "t", so an order or a
            // range on it must leave them out.
            if (i % 7 == 0) data.remove(u"t");
            // A document with two equal elements must still be returned once by array-contains.
            if (i == 11) data.insert(u"tags"_s, Value(ValueList{u"x"_s, u"x"_s, 1}));  // an element twice
            // The text "x" equals the element searched for, yet a field that is no list must not
            // match array-contains.
            if (i == 13) data.insert(u"tags"_s, Value(u"x"_s));                        // not a list
            batch.set(filled->doc(u"items/d%1"_s.arg(i)), data);
            // The same ids and data in another collection: an index that mixed up collections
            // would return these as well.
            if (i < 5) batch.set(filled->doc(u"other/d%1"_s.arg(i)), data);
            if (i < 15) {
                // Shifted by three so that a group's document differs from its namesake: items/d0
                // has n = 1 and accounts/a0/items/d0 has n = 3.
                data.insert(u"n"_s, numbers[size_t(i + 3) % numbers.size()]);
                batch.set(filled->doc(u"accounts/a%1/items/d%2"_s.arg(i % 2).arg(i)), data);
            }
        }
        ASSERT_TRUE(run(batch.commit()));
        // The deletion and the update come after the commit, so that index entries exist which
        // they have to take back. An entry left for d3, or for d4 under its first values g = "b"
        // and n = -1, would show in the answers.
        ASSERT_TRUE(run(filled->doc(u"items/d3"_s).remove()));
        ASSERT_TRUE(run(
            filled->doc(u"items/d4"_s).update(ValueMap{{u"g"_s, u"a"_s}, {u"n"_s, 7}})));
    }
    // Stores go before the directory, which holds the embedded store's file. The pointers are
    // cleared so that a repeated run of the suite fills new stores.
    static void TearDownTestSuite() {
        for (auto& [kind, store] : stores_) delete store;
        stores_.clear();
        delete directory_;
        directory_ = nullptr;
    }

    // Every document, read one by one, through the pure query.
    void expectSameAsPure(const Query& query, bool group) {
        // The documents are fetched by path, which keeps this side of the comparison free of query
        // plans. Paths with no document, such as the deleted items/d3 or other/d20, are asked for
        // and skipped.
        std::vector<DocumentPtr> all;
        for (int i = 0; i < 40; ++i) {
            QStringList paths{u"items/d%1"_s.arg(i), u"other/d%1"_s.arg(i)};
            // The nested documents belong to a group's answer and not to the top collection's.
            // Those of "other" are always passed in, and the pure query has to reject them.
            if (group) paths.append(u"accounts/a%1/items/d%2"_s.arg(i % 2).arg(i));
            for (const QString& path : paths) {
                auto snapshot = run(store_->doc(path).get());
                ASSERT_TRUE(snapshot);
                if (snapshot->exists()) all.push_back(snapshot->document());
            }
        }
        const std::vector<DocumentPtr> expected = query.coreQuery().run(all);
        auto result = run(query.get());
        ASSERT_TRUE(result) << result.error().message.toStdString();
        QStringList got;
        for (const auto& d : result->docs()) got.append(d.path());
        QStringList want;
        for (const auto& d : expected) want.append(d->path);
        // Compares the paths in sequence, so a wrong order fails as much as a missing or repeated
        // document.
        EXPECT_EQ(got, want);
        // Two empty lists are equal and would prove nothing, so an empty answer is accepted just
        // from cases marked with an underscore.
        EXPECT_FALSE(want.isEmpty() && testCase().name[0] != '_') << "a case should return something";
    }

    static QTemporaryDir* directory_;
    // Owns the stores, one for each engine; store_ below is the running test's borrowed copy of
    // one of these pointers.
    static std::map<StoreKind, Firestore*> stores_;
    Firestore* store_ = nullptr;
};

QTemporaryDir* IndexedQueryTest::directory_ = nullptr;
std::map<StoreKind, Firestore*> IndexedQueryTest::stores_;

TEST_P(IndexedQueryTest, MatchesThePureQueryOverEveryDocument) {
    const Query query = testCase().build(store_->collection(u"items"_s));
    ASSERT_TRUE(query.coreQuery().validate());
    expectSameAsPure(query, false);
}

TEST_P(IndexedQueryTest, MatchesThePureQueryOverACollectionGroup) {
    const Query query = testCase().build(store_->collectionGroup(u"items"_s));
    // Validation itself picks out the cases that name bare ids such as "d5", so no list of them
    // has to be kept here.
    if (!query.coreQuery().validate()) GTEST_SKIP() << "a collection group takes document paths, not ids";
    expectSameAsPure(query, true);
}

// A new case has to be valid over the collection and return something from the data of fill(),
// unless its name begins with an underscore. Limits are kept below the number of matches in many
// cases, so that a wrong order also shows as a wrong choice of documents.
const Case kCases[] = {
    {"Everything", [](const Query& c) -> Query { return c; }},
    {"OrderAcrossKinds", [](const Query& c) { return c.orderBy(u"n"_s); }},
    {"DescendingLimited", [](const Query& c) { return c.orderBy(u"n"_s, Direction::Descending).limit(5); }},
    {"GreaterThanNumber", [](const Query& c) { return c.where(u"n"_s, u">", 2).limit(3); }},
    {"AtLeastDouble", [](const Query& c) { return c.where(u"n"_s, u">=", 2.5); }},
    {"BelowText", [](const Query& c) { return c.where(u"n"_s, u"<", u"m"_s); }},
    {"RangeBothSides", [](const Query& c) { return c.where(u"n"_s, u">", -1).where(u"n"_s, u"<=", 3); }},
    {"LargeIntegers",
     [](const Query& c) { return c.where(u"n"_s, u">", 9007199254740992.0).orderBy(u"n"_s); }},
    {"EqualityOnly", [](const Query& c) { return c.where(u"g"_s, u"==", u"a"_s); }},
    {"EqualityLimited", [](const Query& c) { return c.where(u"g"_s, u"==", u"a"_s).limit(2); }},
    {"EqualityNaN", [](const Query& c) { return c.where(u"n"_s, u"==", std::nan("")); }},
    {"EqualityNull", [](const Query& c) { return c.where(u"n"_s, u"==", nullptr); }},
    {"CompositeAscending",
     [](const Query& c) { return c.where(u"g"_s, u"==", u"a"_s).orderBy(u"t"_s).limit(3); }},
    {"CompositeReversed",
     [](const Query& c) {
         // The declared index on "g" and "t" has "t" ascending, so this order is the same index
         // read from its end.
         return c.where(u"g"_s, u"==", u"b"_s).orderBy(u"t"_s, Direction::Descending).limit(4);
     }},
    {"CompositeWithRange",
     [](const Query& c) {
         // The lower bound is included and the upper one is not: documents with "t" from second
         // 1004 to 1009 match.
         return c.where(u"g"_s, u"==", u"b"_s).where(u"t"_s, u">=", Timestamp{1004, 0}).where(u"t"_s, u"<", Timestamp{1010, 0}).orderBy(u"t"_s);
     }},
    {"CompositeDescendingField",
     [](const Query& c) {
         // Here the index has "n" descending as the query does, so its own direction gives the
         // answer and the upper bound lies where the range starts.
         return c.where(u"g"_s, u"==", u"b"_s).where(u"n"_s, u"<", 3).orderBy(u"n"_s, Direction::Descending).limit(3);
     }},
    {"NoCompositeFits",
     [](const Query& c) { return c.where(u"tags"_s, u"array-contains", u"x"_s).orderBy(u"t"_s).limit(3); }},
    {"ArrayContains", [](const Query& c) { return c.where(u"tags"_s, u"array-contains", 2); }},
    {"CompositeArrayContains",
     [](const Query& c) {
         // Matches the third index field by field. Document d11 has "x" twice and t = 1000 + 77 %
         // 13 = 1012, the greatest there is, so returning it once per element would use up two of
         // the four places.
         return c.where(u"g"_s, u"==", u"b"_s)
             .where(u"tags"_s, u"array-contains", u"x"_s)
             .orderBy(u"t"_s, Direction::Descending)
             .limit(4);
     }},
    {"CompositeArrayContainsRange",
     [](const Query& c) {
         // The filters stand in another order than the index's fields, and "t" runs against its
         // descending direction; neither may change the answer.
         return c.where(u"tags"_s, u"array-contains", 1)
             .where(u"g"_s, u"==", u"b"_s)
             .where(u"t"_s, u">=", Timestamp{1003, 0})
             .orderBy(u"t"_s);
     }},
    {"NestedField", [](const Query& c) { return c.where(u"m.x"_s, u"==", 2).limit(3); }},
    {"DottedKey",
     [](const Query& c) {
         // Built from segments because the text "m.a.b" would be read as three steps, while the
         // key here is "a.b" inside "m".
         return c.where(FieldPath::fromSegments({u"m"_s, u"a.b"_s}), Operator::Equal, 1).orderBy(u"t"_s);
     }},
    {"In", [](const Query& c) { return c.where(u"n"_s, u"in", ValueList{1, 2, u"a"_s}); }},
    {"NotEqual", [](const Query& c) { return c.where(u"n"_s, u"!=", 1).orderBy(u"n"_s).limit(6); }},
    {"NotIn", [](const Query& c) { return c.where(u"n"_s, u"not-in", ValueList{1, 2}); }},
    {"TwoOrders", [](const Query& c) { return c.orderBy(u"g"_s).orderBy(u"n"_s).limit(4); }},
    {"LimitToLast", [](const Query& c) { return c.orderBy(u"t"_s).limitToLast(3); }},
    {"CompositeLimitToLast",
     [](const Query& c) { return c.where(u"g"_s, u"==", u"a"_s).orderBy(u"t"_s).limitToLast(2); }},
    {"Cursor", [](const Query& c) { return c.orderBy(u"t"_s).startAfter({Timestamp{1003, 0}}).limit(3); }},
    {"CursorDescending",
     [](const Query& c) { return c.orderBy(u"n"_s, Direction::Descending).startAt({2}).limit(4); }},
    {"CursorAcrossKinds", [](const Query& c) { return c.orderBy(u"n"_s).startAt({u"a"_s}).endBefore({Value(ValueList{1})}); }},
    {"CompositeCursors",
     [](const Query& c) {
         // One end is exclusive and the other inclusive, so seconds 1006 to 1010 remain.
         return c.where(u"g"_s, u"==", u"b"_s).orderBy(u"t"_s).startAfter({Timestamp{1005, 0}}).endAt({Timestamp{1010, 0}});
     }},
    {"CompositeReversedCursor",
     [](const Query& c) {
         // The index has "n" descending and the query ascending, so the cursor's inclusive start
         // falls at the far end of the index range. Over the collection this gives d1 and d35 with
         // n = 2, then d19 with 2.5, which precedes d2 because ids order as text.
         return c.where(u"g"_s, u"==", u"b"_s).orderBy(u"n"_s).startAt({2}).limit(3);
     }},
    {"LongTextsTie", [](const Query& c) { return c.orderBy(u"long"_s, Direction::Descending).limit(5); }},
    {"LongTextEquality",
     [](const Query& c) { return c.where(u"long"_s, u"==", QString(QString(1100, u'L') + u"4"_s)); }},
    {"IdDescending", [](const Query& c) { return c.orderBy(FieldPath::documentId(), Direction::Descending).limit(2); }},
    {"IdRange", [](const Query& c) { return c.where(FieldPath::documentId(), u">", u"d30"_s); }},
    {"IdEquals", [](const Query& c) { return c.where(FieldPath::documentId(), u"==", u"d5"_s); }},
    {"IdsNamed",
     [](const Query& c) {
         // An id named twice gives one document, and the deleted d3 and the unknown "nobody" give
         // none. What remains is d12 and then d7, in the text order of ids.
         return c.where(FieldPath::documentId(), u"in",
                        Value(ValueList{u"d3"_s, u"d7"_s, u"d12"_s, u"d7"_s, u"nobody"_s}));
     }},
    {"IdsNamedFilteredAndOrdered",
     [](const Query& c) {
         // Naming ids does not free the documents from the other filters: d1 and d2 have g = "b"
         // and d3 is deleted. That leaves d4, whose update gave it g = "a" and n = 7, and d6 with
         // NaN, which comes after 7 in descending order.
         return c.where(FieldPath::documentId(), u"in", Value(ValueList{u"d1"_s, u"d2"_s, u"d3"_s, u"d4"_s, u"d6"_s}))
             .where(u"g"_s, u"==", u"a"_s)
             .orderBy(u"n"_s, Direction::Descending)
             .limit(2);
     }},
    {"_MissingField", [](const Query& c) { return c.where(u"absent"_s, u"==", 1); }},
};

// Each case runs on both engines in both tests. The generated name joins the case and the engine,
// so a failure tells which store gave the wrong answer.
INSTANTIATE_TEST_SUITE_P(Cases, IndexedQueryTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(StoreKind::Embedded, StoreKind::Postgres)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    firestore_testing::storeKindName(std::get<1>(info.param));
                         });

TEST(QueryPlanTest, DeclaredIndexServesEqualityThenOrder) {
    const std::vector<IndexDefinition> indexes{
        {u"sessions"_s, {{u"deviceId"_s, Direction::Ascending}, {u"createdAt"_s, Direction::Ascending}}}};
    // A null store is enough here, as planning reads the query's description and the definitions
    // and no documents.
    auto sessions = CollectionReference(nullptr, u"accounts/a/sessions"_s);
    const auto day = sessions.where(u"deviceId"_s, u"==", u"d1"_s)
                         .where(u"createdAt"_s, u">=", Timestamp{86400, 0})
                         .orderBy(u"createdAt"_s)
                         .limit(100);
    // Without a third argument the planner takes the declared index as ready to read.
    const QueryPlan served = planQuery(day.coreQuery(), indexes);
    EXPECT_EQ(served.index, indexes[0].name());
    EXPECT_TRUE(served.ordered);
    EXPECT_TRUE(served.missingIndex.isEmpty());
    // Without the declaration: the order's own index, and a hint naming the index.
    const QueryPlan unserved = planQuery(day.coreQuery(), {});
    // The order's index gives the sequence, and the equality on deviceId is left to be checked on
    // the documents, which is why the plan also reports a missing index.
    EXPECT_EQ(unserved.index, valueIndexName(u"createdAt"_s));
    EXPECT_TRUE(unserved.missingIndex.contains(u"deviceId"_s)) << unserved.missingIndex.toStdString();
}

// An index that is not built yet is not read: a declared one gives way to the next
// fitting index, and a field's index to reading the documents, naming the index to build.
TEST(QueryPlanTest, AnIndexNotYetBuiltIsNotRead) {
    const std::vector<IndexDefinition> indexes{
        {u"sessions"_s, {{u"deviceId"_s, Direction::Ascending}, {u"createdAt"_s, Direction::Ascending}}}};
    auto sessions = CollectionReference(nullptr, u"accounts/a/sessions"_s);
    const auto day = sessions.where(u"deviceId"_s, u"==", u"d1"_s).orderBy(u"createdAt"_s).limit(100);
    // The predicate answers for each index name whether it is built. Names of single-field value
    // indexes begin with "=", so this one accepts them and turns down the declared composite
    // index.
    const QueryPlan fieldOnly =
        planQuery(day.coreQuery(), indexes, [](const QString& name) { return name.startsWith(u'='); });
    EXPECT_EQ(fieldOnly.index, valueIndexName(u"createdAt"_s));
    // Empty although the declared index is not built: the plan found another one to read, so it
    // asks for no build.
    EXPECT_TRUE(fieldOnly.unbuilt.isEmpty());

    const auto none = [](const QString&) { return false; };
    const QueryPlan scan = planQuery(day.coreQuery(), indexes, none);
    EXPECT_EQ(scan.source, QueryPlan::Source::Collection);
    EXPECT_EQ(scan.unbuilt, valueIndexName(u"createdAt"_s));
    EXPECT_FALSE(scan.ordered) << "rows by id are not in the order of createdAt";

    // With no explicit order the answer goes by id, so reading the collection by id already has
    // the right sequence and the limit can apply to it.
    const QueryPlan byId = planQuery(sessions.where(u"deviceId"_s, u"==", u"d1"_s).limit(3).coreQuery(), {}, none);
    EXPECT_EQ(byId.source, QueryPlan::Source::Collection);
    EXPECT_EQ(byId.unbuilt, valueIndexName(u"deviceId"_s));
    EXPECT_TRUE(byId.ordered && byId.tiesOrdered) << "rows by id are in the query's order";

    // The lambda is run on the spot to set collectionGroup on a core query, which the Query
    // constructor then takes.
    const Query group(nullptr, [] {
        CoreQuery query;
        query.collectionGroup = u"sessions"_s;
        return query;
    }());
    const QueryPlan groupScan = planQuery(group.where(u"tags"_s, u"array-contains", 1).coreQuery(), {}, none);
    EXPECT_EQ(groupScan.source, QueryPlan::Source::CollectionGroup);
    // An array-contains filter asks for the index of the list's elements, whose name differs from
    // that of the field's value index.
    EXPECT_EQ(groupScan.unbuilt, arrayIndexName(u"tags"_s));
    EXPECT_FALSE(groupScan.ordered);
}

// Every document of a group, in no order but the ids': each one read is returned, so
// no index is missing. With a limit or a filter the group is still read whole.
TEST(QueryPlanTest, AWholeCollectionGroupIsReadWithoutAMissingIndex) {
    const Query group(nullptr, [] {
        CoreQuery query;
        query.collectionGroup = u"avatars"_s;
        return query;
    }());
    const QueryPlan whole = planQuery(group.coreQuery(), {});
    EXPECT_EQ(whole.source, QueryPlan::Source::CollectionGroup);
    EXPECT_TRUE(whole.missingIndex.isEmpty()) << whole.missingIndex.toStdString();
    for (const Query& narrower : {group.limit(5), group.where(u"name"_s, u"in", Value(ValueList{u"Ann"_s, u"Bo"_s}))})
        EXPECT_FALSE(planQuery(narrower.coreQuery(), {}).missingIndex.isEmpty());
}

// An index of the same orders without the equality would fit too, and read every
// document of the collection; the narrower one serves, whichever was declared first.
TEST(QueryPlanTest, TheIndexWithTheMostEqualitiesServesWhateverTheDeclarationOrder) {
    // Fits the query's two orders but says nothing of "status", so a read through it would meet
    // documents of every status.
    const IndexDefinition ordersOnly{
        u"activities"_s, {{u"lastModifyAt"_s, Direction::Descending}, {u"createdAt"_s, Direction::Descending}}};
    const IndexDefinition statusLed{u"activities"_s,
                                    {{u"status"_s, Direction::Ascending},
                                     {u"lastModifyAt"_s, Direction::Descending},
                                     {u"createdAt"_s, Direction::Descending}}};
    const auto open = CollectionReference(nullptr, u"accounts/a/activities"_s)
                          .where(u"status"_s, u"==", u"todo"_s)
                          .orderBy(u"lastModifyAt"_s, Direction::Descending)
                          .orderBy(u"createdAt"_s, Direction::Descending);
    // Both sequences of declaration are tried, so a planner that took the first fitting index
    // would fail one of them.
    for (const auto& indexes : {std::vector{ordersOnly, statusLed}, std::vector{statusLed, ordersOnly}}) {
        const QueryPlan plan = planQuery(open.coreQuery(), indexes);
        EXPECT_EQ(plan.index, statusLed.name());
        // A lower bound shows that the equality on "status" narrowed the range, beyond the index
        // merely being chosen.
        EXPECT_FALSE(plan.lower.isEmpty());
    }
}

// A list field pins the range by one element, as an equality would; it never orders.
TEST(QueryPlanTest, AnArrayContainsFilterPinsTheIndexOfItsListField) {
    auto indexes = parseIndexDefinitions(
        R"({"indexes": [{"collectionGroup": "activities", "queryScope": "COLLECTION", "fields": [
              {"fieldPath": "belongSmartIds", "arrayConfig": "CONTAINS"},
              {"fieldPath": "lastModifyAt", "order": "DESCENDING"}]}]})");
    ASSERT_TRUE(indexes) << indexes.error().message.toStdString();
    const auto activities = CollectionReference(nullptr, u"accounts/a/activities"_s);
    // The element stands where an equality would, the range and the order share the next field,
    // and the direction is the declared one, so the index can give the answer already ordered.
    const auto week = activities.where(u"belongSmartIds"_s, u"array-contains", u"avat_kid"_s)
                          .where(u"lastModifyAt"_s, u">=", Timestamp{86400, 0})
                          .orderBy(u"lastModifyAt"_s, Direction::Descending);
    const QueryPlan served = planQuery(week.coreQuery(), *indexes);
    EXPECT_EQ(served.index, indexes->front().name());
    EXPECT_TRUE(served.ordered);
    // Both ends are bounded although the query gives just a lower limit for lastModifyAt: the
    // pinned element closes the other side.
    EXPECT_FALSE(served.lower.isEmpty());
    EXPECT_FALSE(served.upper.isEmpty());
    // An equality on the list, or an order by it, is not what its entries hold.
    for (const auto& other : {activities.where(u"belongSmartIds"_s, u"==", Value(ValueList{u"avat_kid"_s}))
                                  .orderBy(u"lastModifyAt"_s, Direction::Descending),
                              activities.orderBy(u"belongSmartIds"_s).orderBy(u"lastModifyAt"_s, Direction::Descending)})
        EXPECT_NE(planQuery(other.coreQuery(), *indexes).index, indexes->front().name());
}

TEST(IndexDefinitionsTest, RefuseWhatNoIndexCanServe) {
    // In turn: a single field, collection group scope, two list fields, an unknown arrayConfig, a
    // field with both arrayConfig and order, a slash in the collection's name, an unknown order,
    // an override with group scope, an override without a collection, overrides that are no list,
    // and broken JSON.
    for (const char* json : {R"({"indexes": [{"collectionGroup": "s", "fields": [{"fieldPath": "a", "order": "ASCENDING"}]}]})",
                             R"({"indexes": [{"collectionGroup": "s", "queryScope": "COLLECTION_GROUP", "fields": [{"fieldPath": "a", "order": "ASCENDING"}, {"fieldPath": "b", "order": "ASCENDING"}]}]})",
                             R"({"indexes": [{"collectionGroup": "s", "fields": [{"fieldPath": "a", "arrayConfig": "CONTAINS"}, {"fieldPath": "b", "arrayConfig": "CONTAINS"}]}]})",
                             R"({"indexes": [{"collectionGroup": "s", "fields": [{"fieldPath": "a", "arrayConfig": "ANY"}, {"fieldPath": "b", "order": "ASCENDING"}]}]})",
                             R"({"indexes": [{"collectionGroup": "s", "fields": [{"fieldPath": "a", "arrayConfig": "CONTAINS", "order": "ASCENDING"}, {"fieldPath": "b", "order": "ASCENDING"}]}]})",
                             R"({"indexes": [{"collectionGroup": "a/b", "fields": [{"fieldPath": "a", "order": "ASCENDING"}, {"fieldPath": "b", "order": "ASCENDING"}]}]})",
                             R"({"indexes": [], "fieldOverrides": [{"collectionGroup": "s", "fieldPath": "a", "indexes": [{"order": "UP"}]}]})",
                             R"({"indexes": [], "fieldOverrides": [{"collectionGroup": "s", "fieldPath": "a", "indexes": [{"queryScope": "COLLECTION_GROUP", "order": "ASCENDING"}]}]})",
                             R"({"indexes": [], "fieldOverrides": [{"fieldPath": "a", "indexes": [{"order": "ASCENDING"}]}]})",
                             R"({"indexes": [], "fieldOverrides": {}})",
                             "[1"}) {
        auto parsed = parseIndexDefinitions(QByteArrayView(json));
        ASSERT_FALSE(parsed) << json;
        // Broken JSON and a definition that cannot be served give the same code, so a caller needs
        // one check for both.
        EXPECT_EQ(parsed.error().code, u"invalid-argument"_s);
    }
}

// A field override declares the field's automatic index (both orders in one, or its
// list's elements) to be kept from the start; it never serves as a composite index.
TEST(IndexDefinitionsTest, AFieldOverrideDeclaresThatFieldsIndex) {
    auto parsed = parseIndexDefinitions(
        R"({"indexes": [], "fieldOverrides": [
              {"collectionGroup": "sessions", "fieldPath": "createdAt", "indexes": [
                {"order": "ASCENDING", "queryScope": "COLLECTION"}, {"order": "DESCENDING"}]},
              {"collectionGroup": "devices", "fieldPath": "accountIds", "indexes": [{"arrayConfig": "CONTAINS"}]}]})");
    ASSERT_TRUE(parsed) << parsed.error().message.toStdString();
    // Three index entries make two definitions, because the ascending and descending entries of
    // createdAt fold into one.
    ASSERT_EQ(parsed->size(), 2u);
    EXPECT_EQ((*parsed)[0], (IndexDefinition{u"sessions"_s, {{u"createdAt"_s, Direction::Ascending}}, std::nullopt}));
    // The last member is what sets this apart from an index of values: 0 here, where the
    // definition above has nothing. The ascending direction appears even though the JSON gave no
    // order.
    EXPECT_EQ((*parsed)[1], (IndexDefinition{u"devices"_s, {{u"accountIds"_s, Direction::Ascending}}, 0}));
    const auto recent = CollectionReference(nullptr, u"accounts/a/sessions"_s)
                            .where(u"createdAt"_s, u"<", Timestamp{86400, 0})
                            .orderBy(u"createdAt"_s, Direction::Descending);
    // The query runs descending while the definition says ascending; the field's one index serves
    // both directions.
    EXPECT_EQ(planQuery(recent.coreQuery(), *parsed).index, valueIndexName(FieldPath(u"createdAt"_s)));
}

}  // namespace
