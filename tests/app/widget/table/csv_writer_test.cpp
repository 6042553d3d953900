/*
 * Pins the text form of CSV output at three levels: a single field, whole lines, and the file name
 * proposed for saving. A table of cases feeds texts through the field writer and shows when quotes
 * are added and when an apostrophe goes in front of text a spreadsheet could run as a formula.
 * Plain tests then check how fields and lines are joined and encoded.
 */
#include "app/widget/table/csv_writer.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct CsvFieldCase {
    const char* name;
    QString text;
    QString written;
};

class CsvFieldTest : public ::testing::TestWithParam<CsvFieldCase> {};

TEST_P(CsvFieldTest, QuotesOnlyWhereNeeded) { EXPECT_EQ(CsvWriter::field(GetParam().text), GetParam().written); }

// The apostrophe goes in before quoting is decided: ` =cmd` becomes `' =cmd` without quotes, since
// its blank no longer leads, while ` -3` passes as a number, gets no apostrophe and is quoted for
// its leading blank.
INSTANTIATE_TEST_SUITE_P(
    Fields, CsvFieldTest,
    ::testing::Values(
        CsvFieldCase{"Plain", u"Homework"_s, u"Homework"_s}, CsvFieldCase{"Empty", u""_s, u""_s},
        CsvFieldCase{"Comma", u"a,b"_s, u"\"a,b\""_s}, CsvFieldCase{"LineFeed", u"a\nb"_s, u"\"a\nb\""_s},
        CsvFieldCase{"CarriageReturnInside", u"a\rb"_s, u"\"a\rb\""_s},
        CsvFieldCase{"QuotesDoubled", u"say \"hi\""_s, u"\"say \"\"hi\"\"\""_s},
        CsvFieldCase{"LeadingBlank", u" a"_s, u"\" a\""_s}, CsvFieldCase{"TrailingBlank", u"a "_s, u"\"a \""_s},
        CsvFieldCase{"InnerBlankOnly", u"a b"_s, u"a b"_s}, CsvFieldCase{"Unicode", u"Zoë 😀"_s, u"Zoë 😀"_s},
        CsvFieldCase{"FormulaEquals", u"=HYPERLINK(\"x\")"_s, u"\"'=HYPERLINK(\"\"x\"\")\""_s},
        CsvFieldCase{"FormulaPlus", u"+1+1"_s, u"'+1+1"_s}, CsvFieldCase{"FormulaAt", u"@SUM(A1)"_s, u"'@SUM(A1)"_s},
        CsvFieldCase{"FormulaTab", u"\tx"_s, u"'\tx"_s}, CsvFieldCase{"FormulaCarriageReturn", u"\rx"_s, u"\"'\rx\""_s},
        CsvFieldCase{"NegativeNumberStays", u"-12.5"_s, u"-12.5"_s},
        CsvFieldCase{"DashTextPrefixed", u"-cmd"_s, u"'-cmd"_s}, CsvFieldCase{"LoneDashStays", u"-"_s, u"-"_s},
        CsvFieldCase{"BlankBeforeFormula", u" =cmd"_s, u"' =cmd"_s},
        CsvFieldCase{"LineFeedBeforeFormula", u"\n@SUM(A1)"_s, u"\"'\n@SUM(A1)\""_s},
        CsvFieldCase{"BlanksBeforeMinus", u"  -cmd"_s, u"'  -cmd"_s},
        CsvFieldCase{"BlankBeforeNumberStays", u" -3"_s, u"\" -3\""_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CsvWriter, JoinsLinesWithCrLfAndNoBreakAfterTheLastNorPadding) {
    const std::vector<QStringList> lines{{u"Name"_s, u"Note"_s, u"When"_s}, {u"a"_s, u"x,y"_s}, {u"b"_s}};
    const QByteArray bytes = CsvWriter::bytes(lines);
    EXPECT_EQ(bytes, QByteArray("Name,Note,When\r\na,\"x,y\"\r\nb"));
    // EF BB BF is the UTF-8 byte order mark; text beyond ASCII must not bring it in.
    EXPECT_FALSE(CsvWriter::bytes({{u"é"_s}}).startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(CsvWriter::write({{u"Name"_s}}), u"Name"_s);
    EXPECT_EQ(CsvWriter::write({}), u""_s);
}

TEST(CsvWriter, CleansTheProposedFileName) {
    EXPECT_EQ(CsvWriter::cleanFileName(u"2025-03-14 09:05:00.csv"_s), u"2025-03-14 09-05-00.csv"_s);
    // One dash per forbidden character: nine go in and nine dashes come out, with the dot of the
    // extension kept.
    EXPECT_EQ(CsvWriter::cleanFileName(u"<>:\"/\\|?*.csv"_s), u"---------.csv"_s);
}

}  // namespace
