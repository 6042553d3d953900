/*
 * Checks that a percentage field turns an edit into a number with its suffix, or falls back to the
 * value before the edit.
 */
#include "app/input_formatters/percentage_input_formatter.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(PercentageInputFormatterTest, KeepsANumberWithinLimitsAndTheSuffix) {
    const PercentageInputFormatter formatter(u"%"_s, -100, 900);
    const TextEditingValue old{u"12%"_s, 2, 2};
    const auto edit = [&](const QString& text) { return formatter.formatEditUpdate(old, TextEditingValue{text, 1, 1}); };

    const TextEditingValue five = edit(u"5"_s);
    EXPECT_EQ(five.text, u"5%"_s);
    EXPECT_EQ(five.composingStart, 1);
    EXPECT_EQ(five.composingEnd, 1);
    EXPECT_EQ(five.selectionBase, 1);  // the edit's selection stays
    // A number outside -100 to 900 brings back the whole old value, selection included.
    EXPECT_EQ(edit(u"901%"_s), old);
    EXPECT_EQ(edit(u"-101%"_s), old);
    EXPECT_EQ(edit(u"900%"_s).text, u"900%"_s);
    // A lone minus passes, so a negative number can be typed.
    EXPECT_EQ(edit(u"-"_s).text, u"-%"_s);
    EXPECT_EQ(edit(u""_s).text, u"%"_s);
    EXPECT_EQ(edit(u"12 %"_s).text, u"12%"_s);
    EXPECT_EQ(edit(u"1x%"_s), old);
}
