/*
 * Pins down how the dynamic Value type prints, compares, hashes, copies and travels through JSON.
 * Table suites feed one case at a time to a TEST_P body, while single tests cover behaviour that
 * takes several steps. The JSON tests read text with parseJson, check that the result succeeded or
 * failed before touching its value or error, and write values back with toJson to compare exact
 * bytes. The tests share no state, so they can run in any order.
 */
#include "platform/value/value.h"
#include "platform/value/value_json.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace platform;
using namespace Qt::StringLiterals;

namespace {

struct TextFormCase {
    Value value;
    QString text;
};

class ValueTextForm : public ::testing::TestWithParam<TextFormCase> {};

TEST_P(ValueTextForm, MatchesTheFormTheRecordsShow) { EXPECT_EQ(GetParam().value.toString(), GetParam().text); }

// The kind must stay visible in the text: the integer 3 prints as "3", the double as "3.0".
// -9007199254740993 has one unit more than a double can hold at that size, so printing it by way
// of a double would end in 992. Plain notation reaches up to 1e20 and down to 0.000001; 1e21 and
// 1.5e-7 switch to an exponent. Text inside a list or map is shown without quotes.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ValueTextForm,
    ::testing::Values(TextFormCase{Value(), u"null"_s}, TextFormCase{Value(true), u"true"_s},
                      TextFormCase{Value(false), u"false"_s}, TextFormCase{Value(3), u"3"_s},
                      TextFormCase{Value(qint64(-9007199254740993)), u"-9007199254740993"_s},
                      TextFormCase{Value(3.0), u"3.0"_s}, TextFormCase{Value(-0.0), u"-0.0"_s},
                      TextFormCase{Value(0.1), u"0.1"_s}, TextFormCase{Value(12.5), u"12.5"_s},
                      TextFormCase{Value(1e21), u"1e+21"_s}, TextFormCase{Value(1e20), u"100000000000000000000.0"_s},
                      TextFormCase{Value(1.5e-7), u"1.5e-7"_s}, TextFormCase{Value(0.000001), u"0.000001"_s},
                      TextFormCase{Value(123456789.125), u"123456789.125"_s},
                      TextFormCase{Value(std::nan("")), u"NaN"_s},
                      TextFormCase{Value(std::numeric_limits<double>::infinity()), u"Infinity"_s},
                      TextFormCase{Value(-std::numeric_limits<double>::infinity()), u"-Infinity"_s},
                      TextFormCase{Value(u"plain text"_s), u"plain text"_s},
                      TextFormCase{Value(ValueList{1, 2.5, u"a"_s, nullptr}), u"[1, 2.5, a, null]"_s},
                      TextFormCase{Value(ValueMap{{u"k"_s, 1}, {u"b"_s, ValueList{}}}), u"{k: 1, b: []}"_s},
                      TextFormCase{Value(Timestamp{5, 7}), u"Timestamp(seconds=5, nanoseconds=7)"_s}));

// Three comparisons are kept apart here: == asks for the same number, identicalTo also for the
// same kind, and the hash has to follow ==. asDouble does not convert, so it is empty for an
// integer; asNumber is the accessor that accepts both kinds.
TEST(Value, IntegerAndDoubleAreDistinctKindsButEqualNumbers) {
    Value i(3), d(3.0);
    EXPECT_TRUE(i.isInteger());
    EXPECT_TRUE(d.isDouble());
    EXPECT_EQ(i, d);
    EXPECT_FALSE(i.identicalTo(d));
    EXPECT_EQ(qHash(i), qHash(d));
    EXPECT_FALSE(i.asDouble().has_value());
    EXPECT_EQ(i.asNumber(), 3.0);
}

// An integer and a double are equal exactly when they are the same number, and equal
// values hash alike (so they can key a hash).
struct MixedNumberCase {
    qint64 integer;
    double number;
    bool equal;
};

class MixedNumbers : public ::testing::TestWithParam<MixedNumberCase> {};

// Both operand orders are compared because each may take its own path through the mixed-kind code.
// The hashes are compared for equal pairs only, since unequal values are allowed to collide.
TEST_P(MixedNumbers, EqualOnlyWhenTheSameNumber) {
    const Value i(GetParam().integer), d(GetParam().number);
    EXPECT_EQ(i == d, GetParam().equal);
    EXPECT_EQ(d == i, GetParam().equal);
    if (GetParam().equal) {
        EXPECT_EQ(qHash(i), qHash(d));
    }
}

// These cases fail if the integer is simply converted to double. 9007199254740993 would round to
// 9007199254740992.0 and look equal, and the largest qint64 would round up to
// 9223372036854775808.0, which lies just outside the integer range. 9223372036854774784 is the
// largest double below that bound and the smallest qint64 is an exact double, so both of these
// must still match.
INSTANTIATE_TEST_SUITE_P(
    Limits, MixedNumbers,
    ::testing::Values(MixedNumberCase{3, 3.0, true}, MixedNumberCase{-3, -3.0, true}, MixedNumberCase{0, -0.0, true},
                      MixedNumberCase{3, 3.5, false}, MixedNumberCase{9007199254740992, 9007199254740992.0, true},
                      MixedNumberCase{9007199254740993, 9007199254740992.0, false},
                      MixedNumberCase{9223372036854774784, 9223372036854774784.0, true},
                      MixedNumberCase{std::numeric_limits<qint64>::max(), 9223372036854775808.0, false},
                      MixedNumberCase{std::numeric_limits<qint64>::min(), -9223372036854775808.0, true},
                      MixedNumberCase{std::numeric_limits<qint64>::max(), std::numeric_limits<double>::infinity(), false},
                      MixedNumberCase{0, std::nan(""), false}));

// With == NaN follows the floating-point rule and differs from itself, so code that asks whether a
// stored value has changed needs identicalTo, which treats two NaNs as the same.
TEST(Value, NaNIsUnequalToItselfButIdentical) {
    Value nan(std::nan(""));
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan.identicalTo(nan));
}

// find answers with a pointer: nullptr for an absent key, a pointer to a null Value for a key
// stored with null. operator[] folds both into a null Value, so it cannot tell them apart.
TEST(Value, MissingAndNullAreDifferentAnswers) {
    Value map(ValueMap{{u"present"_s, nullptr}});
    ASSERT_NE(map.find(u"present"), nullptr);
    EXPECT_TRUE(map.find(u"present")->isNull());
    EXPECT_EQ(map.find(u"absent"), nullptr);
    EXPECT_TRUE(map[u"absent"].isNull());
}

// The second insert of "a" changes its value from 2 to 4 but leaves it between "z" and "m". remove
// reports whether the key was there, hence true and then false, and the remaining keys keep their
// order.
TEST(ValueMap, KeepsInsertionOrderAndReplacesInPlace) {
    ValueMap map;
    map.insert(u"z"_s, 1);
    map.insert(u"a"_s, 2);
    map.insert(u"m"_s, 3);
    map.insert(u"a"_s, 4);
    EXPECT_EQ(map.keys(), (QList<QString>{u"z"_s, u"a"_s, u"m"_s}));
    EXPECT_EQ(map[u"a"], Value(4));
    EXPECT_TRUE(map.remove(u"z"));
    EXPECT_FALSE(map.remove(u"z"));
    EXPECT_EQ(map.keys(), (QList<QString>{u"a"_s, u"m"_s}));
}

// The maps differ in key order and in 1 against 1.0, yet must be equal and hash alike. The hash
// therefore has to combine entries without regard to their order and treat equal numbers the same.
// The last check makes sure that a map holding only some of the entries is not equal.
TEST(ValueMap, EqualityAndHashIgnoreKeyOrder) {
    Value a(ValueMap{{u"x"_s, 1}, {u"y"_s, ValueList{u"t"_s}}});
    Value b(ValueMap{{u"y"_s, ValueList{u"t"_s}}, {u"x"_s, 1.0}});
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, Value(ValueMap{{u"x"_s, 1}}));
}

// Must hold whether or not a copy shares its storage at first: a change through mutableList may
// never show in the value it was copied from.
TEST(Value, CopiesAreIndependentAfterAChange) {
    Value original(ValueList{1, 2});
    Value copy = original;
    copy.mutableList().push_back(3);
    EXPECT_EQ(original.asList()->size(), 2u);
    EXPECT_EQ(copy.asList()->size(), 3u);
}

TEST(Value, SentinelsCarryTheirOperands) {
    Value inc = Value::increment(2);
    EXPECT_EQ(inc.kind(), Value::Kind::Increment);
    EXPECT_EQ(inc.incrementOperand(), Value(2));
    Value uni = Value::arrayUnion({u"a"_s});
    EXPECT_EQ(uni.sentinelElements().size(), 1u);
    EXPECT_TRUE(Value::deleteField().isSentinel());
    // The operands are the same here, so the inequality can only come from the kind of sentinel.
    EXPECT_NE(Value::arrayUnion({1}), Value::arrayRemove({1}));
}

// Nanoseconds count forward from the second, also before the epoch: -1 ms is second -1 plus
// 999'000'000 ns, and -1 * 1000 + 999 gives -1 again. The first check shows that parts of a
// millisecond are dropped, giving 1999 and not 2000.
TEST(Timestamp, MillisecondsTruncateAndHandleTheTimeBeforeTheEpoch) {
    EXPECT_EQ((Timestamp{1, 999'999'999}).millisecondsSinceEpoch(), 1999);
    Timestamp before = Timestamp::fromMillisecondsSinceEpoch(-1);
    EXPECT_EQ(before.seconds, -1);
    EXPECT_EQ(before.nanoseconds, 999'000'000);
    EXPECT_EQ(before.millisecondsSinceEpoch(), -1);
}

// ---- JSON ----

struct JsonKindCase {
    const char* json;
    Value::Kind kind;
};

class JsonKinds : public ::testing::TestWithParam<JsonKindCase> {};

TEST_P(JsonKinds, ReadTheKindTheTextShows) {
    auto parsed = parseJson(QByteArrayView(GetParam().json));
    ASSERT_TRUE(parsed) << parsed.error().message.toStdString();
    EXPECT_EQ(parsed->kind(), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Numbers, JsonKinds,
                         ::testing::Values(JsonKindCase{"3", Value::Kind::Integer},
                                           JsonKindCase{"3.0", Value::Kind::Double},
                                           JsonKindCase{"1e3", Value::Kind::Double},
                                           JsonKindCase{"-12", Value::Kind::Integer},
                                           JsonKindCase{"18446744073709551615", Value::Kind::Double},
                                           JsonKindCase{"null", Value::Kind::Null},
                                           JsonKindCase{"\"x\"", Value::Kind::Text},
                                           JsonKindCase{"[]", Value::Kind::List},
                                           JsonKindCase{"{}", Value::Kind::Map}));

TEST(Json, RoundTripKeepsKindsAndKeyOrder) {
    // Written exactly as toJson writes it, without spaces and with "ü" unescaped, because the last
    // check compares bytes.
    const QByteArray text = R"({"z":1,"a":3.0,"m":[true,null,"ü"],"n":{"b":0.1,"a":-2}})";
    auto parsed = parseJson(QByteArrayView(text));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->asMap()->keys(), (QList<QString>{u"z"_s, u"a"_s, u"m"_s, u"n"_s}));
    EXPECT_TRUE((*parsed)[u"a"].isDouble());
    EXPECT_EQ(toJson(*parsed), text);
}

// JSON has no form for these three kinds: a timestamp becomes an object with two fields, NaN
// becomes null, and bytes become base64 text, so "hi" is written as "aGk=".
TEST(Json, KindsJsonLacksUseTheFunctionForms) {
    Value v(ValueMap{{u"t"_s, Timestamp{10, 5}}, {u"nan"_s, std::nan("")}, {u"b"_s, QByteArray("hi")}});
    EXPECT_EQ(toJson(v), QByteArray(R"({"t":{"_seconds":10,"_nanoseconds":5},"nan":null,"b":"aGk="})"));
}

class MalformedJson : public ::testing::TestWithParam<const char*> {};

// Failure comes back as a value with a code and a message, so callers test the result and need no
// exception handling.
TEST_P(MalformedJson, GivesAFormatErrorNotACrash) {
    auto parsed = parseJson(QByteArrayView(GetParam()));
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().code, u"FormatException"_s);
    EXPECT_FALSE(parsed.error().message.isEmpty());
}

// Covers input that is empty, cut off, lacking a value or wrongly quoted, and also a complete
// value followed by more text, which must not be accepted as just its first part.
INSTANTIATE_TEST_SUITE_P(Inputs, MalformedJson,
                         ::testing::Values("", "{", "[1,", "{\"a\":}", "nul", "\"unterminated", "{'a':1}",
                                           "[1] trailing"));

// Small objects are built by scanning, large ones through a hash: both keep a repeated
// key at its first place with its last value.
class JsonRepeatedKeys : public ::testing::TestWithParam<int> {};

// For a count of 2 the text is {"k0":0,"k1":1,"k0":"last"}: the map must have 2 entries, with "k0"
// first and holding "last". The count must be at least 2, because with 1 the repeated key would
// also be the last key and the final check would expect 0.
TEST_P(JsonRepeatedKeys, KeepTheFirstPlaceAndTheLastValue) {
    const int count = GetParam();
    QByteArray text = "{";
    for (int i = 0; i < count; ++i) text += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    text += "\"k0\":\"last\"}";
    auto parsed = parseJson(QByteArrayView(text));
    ASSERT_TRUE(parsed);
    const ValueMap& map = *parsed->asMap();
    ASSERT_EQ(map.size(), count);
    EXPECT_EQ(map.keys().front(), u"k0"_s);
    EXPECT_EQ(map.value(u"k0"), Value(u"last"_s));
    const QString lastKey = u"k"_s + QString::number(count - 1);
    EXPECT_EQ(map.keys().back(), lastKey);
    EXPECT_EQ(map.value(lastKey), Value(qint64(count - 1)));
}

INSTANTIATE_TEST_SUITE_P(Sizes, JsonRepeatedKeys, ::testing::Values(2, 16, 17, 5000));

TEST(Json, NestingUpToTheLimitReadsAndOneMoreLevelFails) {
    // The return type is spelled out so that the joined text is built before the lambda returns.
    // Where + yields a string-builder expression, a deduced type would refer to temporaries that
    // are gone by then.
    const auto nested = [](int levels) -> QByteArray {
        return QByteArray(levels, '[') + "1" + QByteArray(levels, ']');
    };
    auto atLimit = parseJson(QByteArrayView(nested(256)));
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(toJson(*atLimit), nested(256));
    auto beyond = parseJson(QByteArrayView(nested(257)));
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error().code, u"FormatException"_s);
}

// A reader that recursed once per bracket without a limit could run out of stack here and end the
// whole process, so the depth must be checked on the way down.
TEST(Json, RefusesHostileNesting) {
    QByteArray deep(100000, '[');
    deep.append(QByteArray(100000, ']'));
    auto parsed = parseJson(QByteArrayView(deep));
    EXPECT_FALSE(parsed);
}

}  // namespace
