#include "app/input_formatters/upper_case_text_formatter.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct UpperCaseCase {
    const char* name;
    TextEditingValue typed;
    TextEditingValue shown;
};

class UpperCaseTextFormatterTest : public testing::TestWithParam<UpperCaseCase> {};

TEST_P(UpperCaseTextFormatterTest, ShowsCapitalsAndKeepsTheSelectionInsideTheText) {
    const TextEditingValue before{u"unused"_s, 0, 0, 0, 6};
    EXPECT_EQ(UpperCaseTextFormatter::formatEditUpdate(before, GetParam().typed), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, UpperCaseTextFormatterTest,
    testing::Values(
        UpperCaseCase{"LowerCaseAndDigits", {u"ab3de"_s, 5, 5, 0, 5}, {u"AB3DE"_s, 5, 5}},
        // A code pasted between "K" and "7": the cursor stays where the paste ended.
        UpperCaseCase{"PasteInTheMiddle", {u"Kxy2z7"_s, 5, 5}, {u"KXY2Z7"_s, 5, 5}},
        UpperCaseCase{"CapitalsPass", {u"AB12"_s, 1, 3}, {u"AB12"_s, 1, 3}},
        UpperCaseCase{"EmptyPasses", {u""_s, 0, 0}, {u""_s, 0, 0}},
        UpperCaseCase{"NoSelection", {u"a"_s, -1, -1}, {u"A"_s, -1, -1}},
        UpperCaseCase{"AccentsAndSurrogates", {u"äé\U00010428"_s, 4, 4}, {u"ÄÉ\U00010400"_s, 4, 4}},
        // Its capital is two letters: the text grows, the selection stays valid.
        UpperCaseCase{"SharpSGrows", {u"aß"_s, 2, 2}, {u"ASS"_s, 2, 2}},
        // A selection beyond the text (a caller's stale offsets) is brought inside it.
        UpperCaseCase{"SelectionClamped", {u"ab"_s, 1, 9}, {u"AB"_s, 1, 2}}),
    [](const testing::TestParamInfo<UpperCaseCase>& info) { return std::string(info.param.name); });

// In a text field: typing and pasting show capitals, the cursor stays where the edit ended,
// and a field with a length limit never holds more than it allows.
TEST(UpperCaseTextFormatterField, TypingPastingAndSharpSInALineEdit) {
    QLineEdit field;
    field.setValidator(new UpperCaseTextFormatter(&field));
    QTest::keyClicks(&field, u"ab3"_s);
    EXPECT_EQ(field.text(), u"AB3"_s);
    EXPECT_EQ(field.cursorPosition(), 3);

    field.setCursorPosition(1);
    field.insert(u"xy"_s);
    EXPECT_EQ(field.text(), u"AXYB3"_s);
    EXPECT_EQ(field.cursorPosition(), 3);

    QLineEdit box;
    box.setMaxLength(2);
    box.setValidator(new UpperCaseTextFormatter(&box));
    QTest::keyClicks(&box, u"aß"_s);
    EXPECT_LE(box.text().size(), 2);
    EXPECT_TRUE(box.text().startsWith(u"A"_s));
    EXPECT_LE(box.cursorPosition(), box.text().size());
}

}  // namespace
