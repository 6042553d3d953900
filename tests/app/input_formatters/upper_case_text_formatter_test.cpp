#include "app/input_formatters/upper_case_text_formatter.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct UpperCaseCase {
    QString typed;
    QString shown;
};

class UpperCaseTextFormatterTest : public testing::TestWithParam<UpperCaseCase> {};

TEST_P(UpperCaseTextFormatterTest, CapitalsWithoutChangingTheLengthOrTheSelection) {
    const TextEditingValue typed{GetParam().typed, 1, 2, 0, 1};
    const TextEditingValue shown = UpperCaseTextFormatter::formatEditUpdate({}, typed);
    EXPECT_EQ(shown.text, GetParam().shown);
    EXPECT_EQ(shown.selectionBase, 1);
    EXPECT_EQ(shown.selectionExtent, 2);
    EXPECT_EQ(shown.composingStart, 0);
    EXPECT_EQ(shown.composingEnd, 1);

    UpperCaseTextFormatter validator;
    QString input = GetParam().typed;
    int pos = 1;
    EXPECT_EQ(validator.validate(input, pos), QValidator::Acceptable);
    EXPECT_EQ(input, GetParam().shown);
    EXPECT_EQ(pos, 1);
}

INSTANTIATE_TEST_SUITE_P(Texts, UpperCaseTextFormatterTest,
                         testing::Values(UpperCaseCase{u"ab3de"_s, u"AB3DE"_s}, UpperCaseCase{u"aB"_s, u"AB"_s},
                                         UpperCaseCase{u" x "_s, u" X "_s}, UpperCaseCase{u""_s, u""_s},
                                         UpperCaseCase{u"äé"_s, u"ÄÉ"_s},
                                         // Its capital is two letters: kept as typed.
                                         UpperCaseCase{u"aß"_s, u"Aß"_s},
                                         // One character of two UTF-16 units (Deseret small letter).
                                         UpperCaseCase{u"\U00010428"_s, u"\U00010400"_s},
                                         UpperCaseCase{u"😀a"_s, u"😀A"_s}));

}  // namespace
