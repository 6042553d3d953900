/*
 * Checks the script text that CrispCommands produces: literal turns a text into one double-quoted
 * JavaScript string, and build places such strings in lines that push commands to the chat widget.
 */
#include "app/utils/crisp_commands.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct CrispLiteralCase {
    const char* name;
    QString text;
    QString literal;
};

void PrintTo(const CrispLiteralCase& c, std::ostream* os) { *os << c.name; }

class CrispCommandLiterals : public ::testing::TestWithParam<CrispLiteralCase> {};

// Each value is one string literal: nothing in it ends the string, the line or the script.
TEST_P(CrispCommandLiterals, ValuesStayInsideTheirLiteral) {
    EXPECT_EQ(CrispCommands::literal(GetParam().text), GetParam().literal);
}

// The expected texts carry C++ escaping on top of the script's own. U+2028 is written as an escape
// because older JavaScript ends a line at it, and the slash in the closing tag is escaped because
// an HTML parser would otherwise end the script there.
INSTANTIATE_TEST_SUITE_P(
    Texts, CrispCommandLiterals,
    ::testing::Values(CrispLiteralCase{"quote_and_backslash", u"O'Brien\\"_s, u"\"O'Brien\\\\\""_s},
                      CrispLiteralCase{"double_quote", u"say \"hi\""_s, u"\"say \\\"hi\\\"\""_s},
                      CrispLiteralCase{"line_break", u"a\nb"_s, u"\"a\\nb\""_s},
                      CrispLiteralCase{"line_separator", u"a"_s + QChar(0x2028) + u"b"_s, u"\"a\\u2028b\""_s},
                      CrispLiteralCase{"script_end", u"</script>"_s, u"\"<\\/script>\""_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CrispCommandsBuild, OneLinePerValueInOrderAndBlanksLeftOut) {
    // Two spaces, a missing email, an empty key and an empty value are each dropped, which leaves
    // no line at all.
    EXPECT_EQ(CrispCommands::build(u"  "_s, std::nullopt, {{u""_s, u"x"_s}, {u"k"_s, u""_s}}), QString());
    EXPECT_EQ(CrispCommands::build(u"Ann"_s, u"ann@family.test"_s, {{u"accountId"_s, u"fam"_s}}),
              u"window.$crisp.push(['set','user:nickname',[\"Ann\"]]);\n"
              u"window.$crisp.push(['set','user:email',[\"ann@family.test\"]]);\n"
              u"window.$crisp.push(['set','session:data',[[\"accountId\",\"fam\"]]]);"_s);
}

}  // namespace
