#include "platform/value/value_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

using namespace Qt::StringLiterals;
using platform::parseJson;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// What the reader makes of a text: the value it reads, or none when it must refuse it.
struct ReadCase {
    const char* name;
    QByteArray text;
    std::optional<Value> expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

QByteArray nested(int levels, char open, const QByteArray& inner, char close) {
    QByteArray text;
    for (int i = 0; i < levels; ++i) text += open == '{' ? QByteArray("{\"a\":") : QByteArray(1, open);
    text += inner;
    for (int i = 0; i < levels; ++i) text += close;
    return text;
}

Value nestedJsonLists(int levels) {
    Value v{ValueList{}};
    for (int i = 1; i < levels; ++i) v = Value(ValueList{v});
    return v;
}

const QString kBom = QString(QChar(0xFEFF));

std::vector<ReadCase> readCases() {
    using namespace std::string_literals;
    const auto bytes = [](const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); };
    return {
        // A byte-order mark is a character like any other inside a text or a key.
        {"escaped mark opens a key", R"({"\ufeffk":1,"k":2})",
         Value(ValueMap{{kBom + u"k"_s, qint64(1)}, {u"k"_s, qint64(2)}})},
        {"raw mark opens a key", "{\"\xEF\xBB\xBFk\":1,\"k\":2}",
         Value(ValueMap{{kBom + u"k"_s, qint64(1)}, {u"k"_s, qint64(2)}})},
        {"mark opens a text", R"(["\ufeffx"])", Value(ValueList{Value(kBom + u"x"_s)})},
        {"text of the mark alone", R"("\ufeff")", Value(kBom)},
        // Before the document it marks the encoding and is not part of the value.
        {"mark before the document", "\xEF\xBB\xBF{\"k\":1}", Value(ValueMap{{u"k"_s, qint64(1)}})},
        // A NUL byte ends nothing: what follows it is part of the text, so the text is malformed.
        {"second document after NUL", bytes("{\"email\":\"a@b.c\"}\0{\"email\":\"evil\"}"s), std::nullopt},
        {"NUL after the document", bytes("{}\0"s), std::nullopt},
        {"NUL before the document", bytes("\0{}"s), std::nullopt},
        {"raw NUL inside a text", bytes("[\"a\0b\"]"s), std::nullopt},
        {"escaped NUL inside a text", R"(["a\u0000b"])", Value(ValueList{Value(u"a"_s + QChar(0) + u"b"_s)})},
        // 256 levels of nesting read; one more is refused, whatever the innermost value.
        {"256 empty lists", nested(256, '[', "", ']'), nestedJsonLists(256)},
        {"257 empty lists", nested(257, '[', "", ']'), std::nullopt},
        {"257 lists around a number", nested(257, '[', "1", ']'), std::nullopt},
        {"257 empty maps", nested(256, '{', "{}", '}'), std::nullopt},
    };
}

class JsonRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(JsonRead, ReadsTheValueOrRefusesTheText) {
    const ReadCase& c = GetParam();
    const auto parsed = parseJson(QByteArrayView(c.text));
    if (!c.expected) {
        ASSERT_FALSE(parsed) << "read as " << parsed->toString().toStdString();
        EXPECT_EQ(parsed.error().code, u"FormatException"_s);
        return;
    }
    ASSERT_TRUE(parsed) << parsed.error().message.toStdString();
    EXPECT_TRUE(parsed->identicalTo(*c.expected)) << parsed->toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, JsonRead, ::testing::ValuesIn(readCases()));

// Error messages travel to logs and to the callers of the HTTP functions: they say
// where and why, never what the text held.
class JsonErrorMessage : public ::testing::TestWithParam<const char*> {};

TEST_P(JsonErrorMessage, SaysWhereWithoutQuotingTheText) {
    const auto parsed = parseJson(QByteArrayView(GetParam()));
    ASSERT_FALSE(parsed);
    EXPECT_FALSE(parsed.error().message.contains(u"s3cr3t"_s)) << parsed.error().message.toStdString();
    EXPECT_TRUE(parsed.error().message.contains(u"column"_s)) << parsed.error().message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Inputs, JsonErrorMessage,
                         ::testing::Values(R"(["s3cr3t\q"])", R"("s3cr3t unterminated)", "[1] s3cr3t", "{s3cr3t:1}",
                                           "[\"s3cr3t\xC3\x28\"]", "s3cr3t"));

TEST(JsonDepth, TheMessageNamesTheLimitThatRefused) {
    const auto parsed = parseJson(QByteArrayView(nested(257, '[', "", ']')));
    ASSERT_FALSE(parsed);
    EXPECT_TRUE(parsed.error().message.contains(u"256"_s)) << parsed.error().message.toStdString();
}

}  // namespace
