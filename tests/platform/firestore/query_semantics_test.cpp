/*
 * Checks value ordering, query results and query validation purely in memory: queries are built on
 * a null store and evaluated by passing document lists to the core query's run. The first tests
 * compare single values, because filters, sort orders and cursors are expected to agree with that
 * ordering. The table-driven tests then build a query per row, validate it and either compare the
 * ids it returns, in order, with the row's list or expect an invalid-argument error. The rows
 * share one small set of documents, so changing a document there can change the expected result of
 * many rows.
 */
#include "platform/firestore/references.h"
#include "platform/firestore/value_order.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace platform;
using namespace platform::firestore;

namespace {

// ---- Ordering across kinds ---------------------------------------------------

TEST(ValueOrderTest, KindsFollowTheStoreOrder) {
    // The list must be strictly ascending, so two values that compare equal, such as 1 and 1.0,
    // cannot both be in it. Integers and doubles form one kind and are interleaved, with NaN below
    // negative infinity. The emoji's first UTF-16 unit is 0xD83D, below 0xFFFF, so comparing text
    // unit by unit would put it before the string above it. Byte 0xff must follow 0x00, which a
    // signed char comparison would reverse. Lists compare element by element, and a prefix comes
    // first: {1} < {1, 2} < {2}.
    const std::vector<Value> ascending{
        nullptr,
        false,
        true,
        std::nan(""),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<qint64>::min(),
        -1.5,
        -1,
        0,
        0.5,
        1,
        1.5,
        std::numeric_limits<qint64>::max(),
        std::numeric_limits<double>::infinity(),
        Timestamp{-1, 999'999'999},
        Timestamp{0, 0},
        Timestamp{0, 1},
        u""_s,
        u"A"_s,
        u"a"_s,
        u"\uFFFF"_s,
        QString::fromUtf16(u"\U0001F600"),  // above U+FFFF: after every BMP character
        QByteArray(),
        QByteArray("\x00", 1),
        QByteArray("\xff", 1),
        DocumentPath{u"a/b"_s},
        DocumentPath{u"a/b/c/d"_s},
        DocumentPath{u"a/c"_s},
        DocumentPath{u"aa/b"_s},
        GeoPoint{-10, 5},
        GeoPoint{10, -5},
        GeoPoint{10, 5},
        ValueList{},
        ValueList{1},
        ValueList{1, 2},
        ValueList{2},
        ValueMap{},
        ValueMap{{u"a"_s, 1}},
        ValueMap{{u"a"_s, 2}},
        ValueMap{{u"b"_s, 0}},
    };
    // Compares every pair, not just neighbours, and in both directions, so an ordering that is not
    // transitive or not symmetric fails here too.
    for (size_t i = 0; i < ascending.size(); ++i) {
        EXPECT_EQ(compareValues(ascending[i], ascending[i]), 0) << ascending[i].toString().toStdString();
        for (size_t j = i + 1; j < ascending.size(); ++j) {
            EXPECT_LT(compareValues(ascending[i], ascending[j]), 0)
                << ascending[i].toString().toStdString() << " < " << ascending[j].toString().toStdString();
            EXPECT_GT(compareValues(ascending[j], ascending[i]), 0);
        }
    }
}

TEST(ValueOrderTest, IntegersAndDoublesCompareAsNumbers) {
    EXPECT_EQ(compareValues(3, 3.0), 0);
    EXPECT_EQ(compareValues(-0.0, 0.0), 0);
    // Unlike operator==, the ordering treats NaN as equal to itself; a sort needs that to be
    // consistent.
    EXPECT_EQ(compareValues(std::nan(""), std::nan("")), 0);
    // Large integers are not rounded into equality with a nearby double.
    EXPECT_LT(compareValues(qint64(9007199254740993), 9007199254740992.0 + 2), 0);
    // 2^53 + 1 has no exact double: converting the integer would round it to the right-hand value
    // and the two would compare equal.
    EXPECT_GT(compareValues(qint64(9007199254740993), 9007199254740992.0), 0);
    // 9.3e18 is above the largest qint64, about 9.22e18, so the double cannot be converted to an
    // integer for the comparison either.
    EXPECT_LT(compareValues(std::numeric_limits<qint64>::max(), 9.3e18), 0);
}

// ---- Queries over a fixed set of documents ----------------------------------

DocumentPtr doc(const QString& id, ValueMap data) {
    // The "items/" prefix has to match the collection path set in base(), or the queries would not
    // find these documents.
    return std::make_shared<Document>(Document{u"items/"_s + id, std::move(data), 1});
}

// The documents differ in kind as well as in value: "n" is an integer in a and c, a double in b
// and e, text in d and absent from f. "tag" is null in d but missing from f, which separates the
// two cases. Keep the positions: the snapshot cursor test takes b as element 1 and f as element 5.
std::vector<DocumentPtr> fixture() {
    return {
        doc(u"a"_s, {{u"n"_s, 1}, {u"tag"_s, u"x"_s}, {u"tags"_s, ValueList{u"red"_s, u"blue"_s}}, {u"doneAt"_s, nullptr},
                     {u"cal"_s, ValueList{}}, {u"meta"_s, ValueMap{{u"level"_s, 2}}}}),
        doc(u"b"_s, {{u"n"_s, 2.0}, {u"tag"_s, u"y"_s}, {u"tags"_s, ValueList{u"green"_s}}, {u"cal"_s, ValueList{u"c1"_s}},
                     {u"meta"_s, ValueMap{{u"level"_s, 1}}}}),
        doc(u"c"_s, {{u"n"_s, 3}, {u"tag"_s, u"x"_s}, {u"tags"_s, ValueList{}}, {u"doneAt"_s, Timestamp{5, 0}},
                     {u"cal"_s, ValueList{}}}),
        doc(u"d"_s, {{u"n"_s, u"3"_s}, {u"tag"_s, nullptr}}),
        doc(u"e"_s, {{u"tag"_s, u"z"_s}, {u"n"_s, 2.5}, {u"tags"_s, ValueList{u"red"_s}}}),
        doc(u"f"_s, {{u"other"_s, true}}),
    };
}

Query base() {
    CoreQuery q;
    q.collectionPath = u"items"_s;
    // The null store is enough because the tests only read the core query and never fetch through
    // the Query.
    return Query(nullptr, q);
}

// Keeps the order run() returns, so comparing the lists checks sorting as well as matching.
QStringList idsOf(const Query& query, const std::vector<DocumentPtr>& documents) {
    QStringList ids;
    for (const auto& d : query.coreQuery().run(documents)) ids.append(d->id());
    return ids;
}

// The query is built by a function so that this happens inside the running test, not while the
// static table is initialised.
struct QueryCase {
    const char* name;
    std::function<Query()> build;
    QStringList expected;
};

class QuerySemanticsTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(QuerySemanticsTest, ReturnsTheExpectedDocumentsInOrder) {
    const QueryCase& c = GetParam();
    const Query query = c.build();
    // Stops here with the validation message, so a rejected query does not show up as a puzzling
    // difference between id lists.
    ASSERT_TRUE(query.coreQuery().validate()) << query.coreQuery().validate().error().message.toStdString();
    EXPECT_EQ(idsOf(query, fixture()), c.expected);
}

// Sorted by "n", the fixture reads a (1), b (2.0), e (2.5), c (3), d (text "3"), and f is left out
// for lacking the field. Most cursor and limit rows follow from that: startAt 1 and endAt 3 leave
// a, b, e, c, and limitToLast(2) then keeps e, c, still ascending. A range filter without an
// explicit order also sorts by its field, hence b, e, c rather than b, c, e. Equal tags fall back
// to the id in the direction of the last order, so descending puts c before a.
const QueryCase kQueryCases[] = {
    {"AllByIdWhenUnordered", [] { return base(); }, {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s}},
    {"EqualMatchesIntegerAndDouble", [] { return base().where(u"n"_s, Operator::Equal, 2); }, {u"b"_s}},
    {"EqualDoesNotCrossKinds", [] { return base().where(u"n"_s, Operator::Equal, 3); }, {u"c"_s}},
    {"EqualNullMatchesExplicitNullOnly", [] { return base().where(u"doneAt"_s, Operator::Equal, nullptr); }, {u"a"_s}},
    {"EqualEmptyList", [] { return base().where(u"cal"_s, u"==", ValueList{}); }, {u"a"_s, u"c"_s}},
    {"NotEqualEmptyListSkipsMissing", [] { return base().where(u"cal"_s, u"!=", ValueList{}); }, {u"b"_s}},
    {"NotEqualSkipsNullAndMissing", [] { return base().where(u"tag"_s, u"!=", u"x"_s); }, {u"b"_s, u"e"_s}},
    {"LessThanStaysInItsKind", [] { return base().where(u"n"_s, u"<", 3); }, {u"a"_s, u"b"_s, u"e"_s}},
    {"RangeOrdersByTheField",
     [] { return base().where(u"n"_s, u">=", 2).where(u"n"_s, u"<=", 3); },
     {u"b"_s, u"e"_s, u"c"_s}},
    {"GreaterThanText", [] { return base().where(u"n"_s, u">", u""_s); }, {u"d"_s}},
    {"InMixedKinds", [] { return base().where(u"n"_s, u"in", ValueList{1.0, u"3"_s}); }, {u"a"_s, u"d"_s}},
    {"NotInSkipsMissing", [] { return base().where(u"tag"_s, u"not-in", ValueList{u"x"_s}); }, {u"b"_s, u"e"_s}},
    {"ArrayContains", [] { return base().where(u"tags"_s, u"array-contains", u"red"_s); }, {u"a"_s, u"e"_s}},
    {"ArrayContainsAny",
     [] { return base().where(u"tags"_s, u"array-contains-any", ValueList{u"green"_s, u"blue"_s}); },
     {u"a"_s, u"b"_s}},
    {"NestedFieldPath", [] { return base().where(u"meta.level"_s, u">", 1); }, {u"a"_s}},
    {"DocumentIdIn",
     [] { return base().where(FieldPath::documentId(), u"in", ValueList{u"e"_s, u"b"_s, u"zz"_s}); },
     {u"b"_s, u"e"_s}},
    {"DocumentIdRange", [] { return base().where(FieldPath::documentId(), u">=", u"d"_s); }, {u"d"_s, u"e"_s, u"f"_s}},
    {"OrderLeavesOutMissingFields", [] { return base().orderBy(u"meta.level"_s); }, {u"b"_s, u"a"_s}},
    {"OrderAcrossKinds", [] { return base().orderBy(u"n"_s); }, {u"a"_s, u"b"_s, u"e"_s, u"c"_s, u"d"_s}},
    {"OrderDescendingThenIdDescending",
     [] { return base().orderBy(u"tag"_s, Direction::Descending); },
     {u"e"_s, u"b"_s, u"c"_s, u"a"_s, u"d"_s}},
    {"OrderOnTwoFields",
     [] { return base().orderBy(u"tag"_s).orderBy(u"n"_s, Direction::Descending); },
     {u"d"_s, u"c"_s, u"a"_s, u"b"_s, u"e"_s}},
    {"Limit", [] { return base().orderBy(u"n"_s).limit(2); }, {u"a"_s, u"b"_s}},
    {"LimitToLastKeepsQueryOrder", [] { return base().orderBy(u"n"_s).limitToLast(2); }, {u"c"_s, u"d"_s}},
    {"StartAt", [] { return base().orderBy(u"n"_s).startAt({2}); }, {u"b"_s, u"e"_s, u"c"_s, u"d"_s}},
    {"StartAfter", [] { return base().orderBy(u"n"_s).startAfter({2}); }, {u"e"_s, u"c"_s, u"d"_s}},
    {"EndAt", [] { return base().orderBy(u"n"_s).endAt({2.5}); }, {u"a"_s, u"b"_s, u"e"_s}},
    {"EndBefore", [] { return base().orderBy(u"n"_s).endBefore({2.5}); }, {u"a"_s, u"b"_s}},
    {"CursorOnTwoOrders",
     [] { return base().orderBy(u"tag"_s).orderBy(FieldPath::documentId()).startAfter({u"x"_s, u"a"_s}); },
     {u"c"_s, u"b"_s, u"e"_s}},
    {"CursorDescending",
     [] { return base().orderBy(u"n"_s, Direction::Descending).startAt({3}).endAt({2}); },
     {u"c"_s, u"e"_s, u"b"_s}},
    {"CursorsWithLimitToLast",
     [] { return base().orderBy(u"n"_s).startAt({1}).endAt({3}).limitToLast(2); },
     {u"e"_s, u"c"_s}},
    {"FilterOrderAndLimit",
     [] { return base().where(u"tag"_s, u"in", ValueList{u"x"_s, u"z"_s}).orderBy(u"n"_s, Direction::Descending).limit(2); },
     {u"c"_s, u"e"_s}},
    {"TwoInequalityFieldsWithOrders",
     [] { return base().where(u"n"_s, u">", 1).where(u"tag"_s, u"<", u"z"_s).orderBy(u"n"_s).orderBy(u"tag"_s); },
     {u"b"_s, u"c"_s}},
};

// Names each test after its row instead of its index, as in
// Cases/QuerySemanticsTest.ReturnsTheExpectedDocumentsInOrder/Limit. GoogleTest needs these names
// to be unique within the table and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, QuerySemanticsTest, ::testing::ValuesIn(kQueryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain TEST, so it is listed without the "Cases/" prefix and a filter on that prefix skips it.
TEST(QuerySemanticsTest, CursorAtADocumentSnapshot) {
    const auto documents = fixture();
    // The snapshot is assembled by hand, so its path and the document at this index must both be
    // b's.
    const DocumentSnapshot b(nullptr, u"items/b"_s, documents[1], {});
    EXPECT_EQ(idsOf(base().orderBy(u"n"_s).startAfterDocument(b), documents), (QStringList{u"e"_s, u"c"_s, u"d"_s}));
    EXPECT_EQ(idsOf(base().orderBy(u"n"_s).endAtDocument(b), documents), (QStringList{u"a"_s, u"b"_s}));
    const DocumentSnapshot f(nullptr, u"items/f"_s, documents[5], {});
    // Building the query does not fail; the problem is kept in it and reported by validate().
    EXPECT_FALSE(base().orderBy(u"n"_s).startAtDocument(f).coreQuery().validate());  // no "n" in it
}

// Only the group id is set, with no collection path. A top-level "avatars" collection belongs to
// the group just like the nested ones. The ages 5, 7 and 9 place it between the two accounts,
// which shows that results are sorted across parents and not grouped by them.
TEST(QuerySemanticsTest, CollectionGroupSpansCollectionsWithTheSameId) {
    CoreQuery group;
    group.collectionGroup = u"avatars"_s;
    const std::vector<DocumentPtr> documents{
        std::make_shared<Document>(Document{u"accounts/a1/avatars/x"_s, {{u"age"_s, 5}}, 1}),
        std::make_shared<Document>(Document{u"accounts/a2/avatars/y"_s, {{u"age"_s, 9}}, 1}),
        std::make_shared<Document>(Document{u"avatars/z"_s, {{u"age"_s, 7}}, 1}),
        std::make_shared<Document>(Document{u"accounts/a1/profiles/p"_s, {{u"age"_s, 1}}, 1}),
    };
    // Collects full paths, since an id alone would not show which parent a document came from.
    QStringList paths;
    for (const auto& d : Query(nullptr, group).where(u"age"_s, u">", 4).orderBy(u"age"_s).coreQuery().run(documents))
        paths.append(d->path);
    EXPECT_EQ(paths, (QStringList{u"accounts/a1/avatars/x"_s, u"avatars/z"_s, u"accounts/a2/avatars/y"_s}));
}

struct InvalidCase {
    const char* name;
    std::function<Query()> build;
};

class InvalidQueryTest : public ::testing::TestWithParam<InvalidCase> {};

// Building a bad query must succeed, with the error appearing only in validate(). The assertion
// comes first so that error() is read only when there is one.
TEST_P(InvalidQueryTest, FailsWithInvalidArgument) {
    auto valid = GetParam().build().coreQuery().validate();
    ASSERT_FALSE(valid);
    EXPECT_EQ(valid.error().code, u"invalid-argument"_s);
    EXPECT_TRUE(valid.error().message.startsWith(u"[cloud_firestore/invalid-argument]"_s));
}

// Gives the distinct values 0 to count - 1, so a length limit is tested without duplicates:
// numbers(31) ends at 30.
ValueList numbers(int count) {
    ValueList list;
    for (int i = 0; i < count; ++i) list.push_back(i);
    return list;
}

// Several rows have a valid counterpart in kQueryCases: the two inequalities pass there once both
// fields are ordered, and limitToLast passes with an order. The cursor row gives two values for a
// single order. The last two rows hold text that cannot be parsed as an operator or a field path,
// and this too has to wait for validate().
const InvalidCase kInvalidCases[] = {
    {"TwoInequalityFieldsUnordered", [] { return base().where(u"n"_s, u">", 1).where(u"tag"_s, u"<", u"z"_s); }},
    {"FirstOrderNotTheInequalityField", [] { return base().where(u"n"_s, u">", 1).orderBy(u"tag"_s); }},
    {"InWithThirtyOneValues", [] { return base().where(u"n"_s, u"in", numbers(31)); }},
    {"InWithNoValues", [] { return base().where(u"n"_s, u"in", ValueList{}); }},
    {"InWithoutAList", [] { return base().where(u"n"_s, u"in", 1); }},
    {"DocumentIdInWithThirtyOne",
     [] {
         // The ids are text without a slash, so the count is the only thing wrong with this query.
         ValueList ids;
         for (int i = 0; i < 31; ++i) ids.push_back(u"id%1"_s.arg(i));
         return base().where(FieldPath::documentId(), u"in", ids);
     }},
    {"DocumentIdWithSlash", [] { return base().where(FieldPath::documentId(), u"==", u"a/b"_s); }},
    {"LessThanNull", [] { return base().where(u"n"_s, u"<", nullptr); }},
    {"TwoArrayContains",
     [] { return base().where(u"tags"_s, u"array-contains", 1).where(u"tags"_s, u"array-contains", 2); }},
    {"NotInWithNotEqual",
     [] { return base().where(u"n"_s, u"not-in", ValueList{1}).where(u"n"_s, u"!=", 2); }},
    {"LimitToLastWithoutOrder", [] { return base().limitToLast(3); }},
    {"ZeroLimit", [] { return base().limit(0); }},
    {"TooManyCursorValues", [] { return base().orderBy(u"n"_s).startAt({1, 2}); }},
    {"UnknownOperator", [] { return base().where(u"n"_s, u"=~", 1); }},
    {"EmptyFieldSegment", [] { return base().where(u"a..b"_s, u"==", 1); }},
};

// "Cases" can be used again because the suite name follows it in the full test name.
INSTANTIATE_TEST_SUITE_P(Cases, InvalidQueryTest, ::testing::ValuesIn(kInvalidCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The accepted side of the limit whose rejected side is the 31-value row above; "not-in" takes
// thirty as well.
TEST(InvalidQueryTest, ThirtyValuesAreAllowed) {
    EXPECT_TRUE(base().where(u"n"_s, u"in", numbers(30)).coreQuery().validate());
    EXPECT_TRUE(base().where(u"n"_s, u"not-in", numbers(30)).coreQuery().validate());
}

}  // namespace
