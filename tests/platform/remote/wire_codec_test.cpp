/*
 * Checks the CBOR forms in which values, writes, queries and listener changes travel between a
 * remote client and its server, and the address that names the server. The round trips encode an
 * object, turn it into bytes and back with toCbor() and fromCbor(), decode it and compare it with
 * the original. The refusal tests hand hand-built CBOR straight to the decoders and expect an
 * "invalid-argument" error. View changes also need the receiver's earlier result, since they
 * describe only what differs from it.
 */
#include "platform/firestore/firestore_error.h"
#include "platform/remote/remote_connection.h"
#include "platform/remote/wire_codec.h"

#include <QCborArray>

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::remote;
using namespace Qt::StringLiterals;
namespace fs = platform::firestore;

namespace {

struct WireValueCase {
    // Becomes part of the test's name, so it must be unique in the list and hold only letters and
    // digits.
    const char* name;
    Value value;
};

// gtest prints a failing parameter through this operator, which it finds because it is in the
// namespace of the type.
std::ostream& operator<<(std::ostream& out, const WireValueCase& c) { return out << c.name; }

class WireValueTest : public ::testing::TestWithParam<WireValueCase> {};

// Every kind comes back as it went, kind for kind (3 stays an integer, 3.0 a double).
TEST_P(WireValueTest, RoundTripsExactly) {
    const Value& sent = GetParam().value;
    // Going through real bytes matters: a difference that exists only in the QCborValue in memory
    // would not survive the connection.
    auto received = decodeValue(QCborValue::fromCbor(encodeValue(sent).toCbor()));
    ASSERT_TRUE(received) << received.error().message.toStdString();
    EXPECT_TRUE(received->identicalTo(sent)) << received->toString().toStdString() << " vs " << sent.toString().toStdString();
    EXPECT_EQ(received->kind(), sent.kind());
    // Sentinels stand for an operation, so their operands are compared on their own: a sentinel of
    // the right kind with the wrong operand would change the stored result.
    if (sent.isSentinel()) {
        if (sent.kind() == Value::Kind::Increment) EXPECT_TRUE(received->incrementOperand().identicalTo(sent.incrementOperand()));
        // The element lists are wrapped in a Value to compare them with identicalTo, which keeps 1
        // and 1.0 apart.
        if (sent.kind() == Value::Kind::ArrayUnion || sent.kind() == Value::Kind::ArrayRemove)
            EXPECT_TRUE(Value(received->sentinelElements()).identicalTo(Value(sent.sentinelElements())));
    }
}

// LargeInteger is 2^53 + 1, the first whole number a double cannot hold; passing through one would
// give ...992. NegativeZero equals 0.0 under ==, so only an exact comparison can notice a lost
// sign. Bytes gives its length because the data starts with a zero byte, where a plain C string
// would end. MapKeepsOrder puts z before a, which a sorting container would swap.
INSTANTIATE_TEST_SUITE_P(
    Kinds, WireValueTest,
    ::testing::Values(WireValueCase{"Null", Value()}, WireValueCase{"False", Value(false)},
                      WireValueCase{"Integer", Value(3)}, WireValueCase{"LargeInteger", Value(qint64(9'007'199'254'740'993))},
                      WireValueCase{"Double", Value(3.0)}, WireValueCase{"NegativeZero", Value(-0.0)},
                      WireValueCase{"Text", Value(u"Ünïcode 🦊"_s)}, WireValueCase{"Bytes", Value(QByteArray("\x00\xff", 2))},
                      WireValueCase{"Timestamp", Value(Timestamp{1'700'000'000, 123'456'789})},
                      WireValueCase{"GeoPoint", Value(GeoPoint{-33.9, 151.2})},
                      WireValueCase{"Reference", Value(DocumentPath{u"accounts/a1"_s})},
                      WireValueCase{"ListOfMixed", Value(ValueList{1, 1.5, u"x"_s, nullptr})},
                      WireValueCase{"MapKeepsOrder", Value(ValueMap{{u"z"_s, 1}, {u"a"_s, ValueMap{{u"nested"_s, true}}}})},
                      WireValueCase{"ServerTimestamp", Value::serverTimestamp()},
                      WireValueCase{"IncrementByInteger", Value::increment(2)},
                      WireValueCase{"IncrementByDouble", Value::increment(0.5)},
                      WireValueCase{"ArrayUnion", Value::arrayUnion({u"a"_s, 1})},
                      WireValueCase{"ArrayRemove", Value::arrayRemove({2})},
                      WireValueCase{"DeleteField", Value::deleteField()}),
    [](const auto& info) { return std::string(info.param.name); });

// What a hostile peer may send: each is a clear "invalid-argument", never a crash.
struct MalformedCase {
    const char* name;
    // Passed to the decoder as it is, because the encoder starts from a valid Value and could not
    // produce these.
    QCborValue cbor;
};

std::ostream& operator<<(std::ostream& out, const MalformedCase& c) { return out << c.name; }

// Wraps the number 1 in depth lists: depth 0 gives 1, depth 2 gives [[1]].
QCborValue wireNestedLists(int depth) {
    QCborValue value(1);
    for (int i = 0; i < depth; ++i) value = QCborArray{value};
    return value;
}

class WireMalformedValueTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(WireMalformedValueTest, IsRefused) {
    auto decoded = decodeValue(GetParam().cbor);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().code, u"invalid-argument");
}

// TooDeep is counted from kMaxWireDepth, so it stays over the limit if that changes. A second has
// at most 999'999'999 nanoseconds, so 1'000'000'000 is the first value out of range.
// GeoPointOfIntegers has the right shape but the wrong number kind: integers are not turned into
// doubles.
INSTANTIATE_TEST_SUITE_P(
    Inputs, WireMalformedValueTest,
    ::testing::Values(
        MalformedCase{"TooDeep", wireNestedLists(kMaxWireDepth + 5)},
        MalformedCase{"UnknownTag", QCborValue(QCborTag(99), 1)},
        MalformedCase{"TimestampNotAPair", QCborValue(QCborTag(60001), u"now"_s)},
        MalformedCase{"NanosecondsOutOfRange", QCborValue(QCborTag(60001), QCborArray{1, qint64(1'000'000'000)})},
        MalformedCase{"GeoPointOfIntegers", QCborValue(QCborTag(60002), QCborArray{1, 2})},
        MalformedCase{"ReferenceNotText", QCborValue(QCborTag(60003), 5)},
        MalformedCase{"IncrementByText", QCborValue(QCborTag(60011), u"one"_s)},
        MalformedCase{"MapWithIntegerKey", QCborMap{{1, 2}}},
        MalformedCase{"Undefined", QCborValue(QCborSimpleType::Undefined)}),
    [](const auto& info) { return std::string(info.param.name); });

// Writes and queries are checked as the store's own calls check them.
TEST(WireCodecTest, WritesAndQueriesAreCheckedAsTheyArrive) {
    fs::Mutation update;
    update.kind = fs::Mutation::Kind::Update;
    update.path = u"accounts/a1"_s;
    // The first path is a single key that contains a dot. Sent as text joined by dots, it could
    // not be told from a path of two keys, "a" and "b@c".
    update.updates = {{fs::FieldPath::fromSegments({u"a.b@c"_s}), Value(1)}, {fs::FieldPath(u"x.y"_s), Value::deleteField()}};
    auto back = decodeMutation(QCborValue::fromCbor(encodeMutation(update).toCbor()));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->updates.size(), 2u);
    EXPECT_EQ(back->updates[0].first.segments(), QStringList{u"a.b@c"_s});  // one key holding dots

    // The second entry names both a and a.b, one lying inside the other, so the outcome would
    // depend on which is applied first. The third has no path at all.
    for (const QCborValue& bad : {QCborValue(QCborMap{{u"k"_s, 9}, {u"p"_s, u"a/b"_s}}),
                                  QCborValue(QCborMap{{u"k"_s, 3}, {u"p"_s, u"a/b"_s},
                                                      {u"u"_s, QCborArray{QCborArray{QCborArray{u"a"_s}, 1},
                                                                          QCborArray{QCborArray{u"a"_s, u"b"_s}, 2}}}}),
                                  QCborValue(QCborMap{{u"k"_s, 0}})}) {
        auto decoded = decodeMutation(bad);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().code, u"invalid-argument");
    }

    fs::CoreQuery query;
    query.collectionPath = u"accounts/a1/sessions"_s;
    // makeFilter checks the filter while building it and can fail, hence the check before it is
    // used.
    auto filter = fs::makeFilter(fs::FieldPath(u"day"_s), fs::Operator::In, Value(ValueList{1, 2}), query.collectionPath);
    ASSERT_TRUE(filter);
    query.filters.push_back(*filter);
    // Limiting to the last results needs an explicit order, and the bound below gives one value
    // for each ordered field: 2 for "day".
    query.explicitOrderBy.push_back({fs::FieldPath(u"day"_s), fs::Direction::Descending});
    query.limit = 3;
    query.limitType = fs::LimitType::Last;
    // Not inclusive, so the result starts after day 2; the flag is checked after decoding because
    // losing it would shift the page by one day.
    query.startAt = fs::Bound{{Value(2)}, false};
    auto decoded = decodeQuery(QCborValue::fromCbor(encodeQuery(query).toCbor()));
    ASSERT_TRUE(decoded) << decoded.error().message.toStdString();
    EXPECT_EQ(decoded->collectionPath, query.collectionPath);
    ASSERT_EQ(decoded->filters.size(), 1u);
    EXPECT_EQ(decoded->filters[0]->op(), fs::Operator::In);
    EXPECT_EQ(decoded->explicitOrderBy, query.explicitOrderBy);
    EXPECT_EQ(decoded->limitType, fs::LimitType::Last);
    // Fatal, since the next line looks inside the optional.
    ASSERT_TRUE(decoded->startAt);
    EXPECT_FALSE(decoded->startAt->inclusive);

    // An `in` of 31 values, a group id with a slash, an unknown operator.
    QCborArray many;
    // The values 0 to 30 are 31 in number, one more than Firestore allows for `in`.
    for (int i = 0; i < 31; ++i) many.append(i);
    for (const QCborMap& bad : {QCborMap{{u"c"_s, u"a"_s}, {u"w"_s, QCborArray{QCborArray{QCborArray{u"x"_s}, u"in"_s, many}}}},
                                QCborMap{{u"g"_s, u"a/b"_s}},
                                QCborMap{{u"c"_s, u"a"_s}, {u"w"_s, QCborArray{QCborArray{QCborArray{u"x"_s}, u"~"_s, 1}}}},
                                QCborMap{{u"c"_s, u"a"_s}, {u"l"_s, 0}}}) {
        auto refused = decodeQuery(bad);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, u"invalid-argument");
    }
}

// A listener's changes rebuild its result; changes that do not fit it are refused.
TEST(WireCodecTest, ViewChangesRebuildTheResult) {
    // The rank serves as the version too, so two documents with the same id but different ranks
    // count as different versions.
    auto doc = [](const char16_t* id, int rank) {
        auto document = std::make_shared<fs::Document>();
        document->path = u"c/"_s + QString::fromUtf16(id);
        document->data = ValueMap{{u"rank"_s, rank}};
        document->version = rank;
        return fs::DocumentPtr(document);
    };
    const std::vector<fs::DocumentPtr> before{doc(u"a", 1), doc(u"b", 2), doc(u"c", 3)};
    fs::ViewSnapshot next;
    next.documents = {doc(u"c", 0), doc(u"a", 1), doc(u"d", 4)};
    // Each index refers to the list as the changes before it left it. From [a, b, c], removing
    // index 1 gives [a, c]; adding d at 2 gives [a, c, d]; moving c from 1 to 0 gives [c, a, d]. c
    // was at 2 at first and is at 1 only because b has gone, so the order of the changes matters.
    next.changes = {{fs::DocumentChangeType::Removed, before[1], 1, -1},
                    {fs::DocumentChangeType::Added, next.documents[2], -1, 2},
                    {fs::DocumentChangeType::Modified, next.documents[0], 1, 0}};
    const QCborValue wire = QCborValue::fromCbor(encodeViewChanges(next).toCbor());
    // a did not change and is in none of the changes, so it has to be taken from the earlier
    // result passed here.
    auto rebuilt = applyViewChanges(wire, before);
    ASSERT_TRUE(rebuilt) << rebuilt.error().message.toStdString();
    ASSERT_EQ(rebuilt->documents.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(rebuilt->documents[i]->path, next.documents[i]->path);
    // c must carry the new rank 0, not the 3 it had before: a modified document brings its new
    // data along.
    EXPECT_EQ(rebuilt->documents[0]->data[u"rank"], Value(0));
    EXPECT_EQ(rebuilt->changes.size(), 3u);

    // The same changes against another result.
    auto refused = applyViewChanges(wire, {doc(u"x", 1)});
    // The list with only x has no index 1, where the first change removes b. Applying it anyway
    // would leave a result that matches neither side.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, u"invalid-argument");
}

// The form a pairing and --server carry.
TEST(ServerAddressTest, ParsesOnlyAPinnedSecureAddress) {
    const QString fingerprint(64, u'a');
    // The fingerprint is given in upper case and expected back in lower case, so that two
    // spellings of one fingerprint compare equal.
    auto parsed = ServerAddress::parse(u"wss://192.168.1.20:47620#sha256="_s + fingerprint.toUpper());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->url, QUrl(u"wss://192.168.1.20:47620"_s));
    EXPECT_EQ(parsed->fingerprint, fingerprint);
    // The text form must parse again to the same address, because it is what gets stored and
    // passed on.
    auto again = ServerAddress::parse(parsed->toString());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->url, parsed->url);
    // Each entry breaks one rule: a scheme without TLS, no fingerprint, no port, a fingerprint
    // that is too short. The row of 64 "g" has the right length, so only a check for hexadecimal
    // digits can refuse it.
    const QStringList bads{u"ws://192.168.1.20:47620#sha256="_s + fingerprint, u"wss://192.168.1.20:47620"_s,
                           u"wss://192.168.1.20#sha256="_s + fingerprint, u"wss://192.168.1.20:47620#sha256=abc"_s,
                           u"wss://192.168.1.20:47620#sha256="_s + QString(64, u'g'), QString()};
    for (const QString& bad : bads) {
        auto refused = ServerAddress::parse(bad);
        ASSERT_FALSE(refused) << bad.toStdString();
        EXPECT_EQ(refused.error().code, u"invalid-argument");
    }
}

}  // namespace
