/*
 * Checks the multiplier field, a dropdown of preset factors with a number field for a custom one,
 * and briefly a plain text form field. The fixture supplies the message texts, builds the field
 * through make() and collects each reported text in reported_. make() has to run before number()
 * or retype(), and the number field exists only while the custom entry is in use. Typed text
 * passes two stages: refused characters never appear, and what remains is reported only if it is
 * valid.
 */
#include "app/widget/fields/multiplier_field.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/text_form_field_t.h"
#include "tests/app/support/scoped_texts.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct MultiplierTextCase {
    double value;
    const char16_t* text;
};

class MultiplierFactorText : public testing::TestWithParam<MultiplierTextCase> {};

TEST_P(MultiplierFactorText, AlwaysHasADecimalPoint) {
    EXPECT_EQ(MultiplierField::factorText(GetParam().value), QString::fromUtf16(GetParam().text));
}

// Whole factors get ".0" appended, while 0.25 keeps both decimals and is not rounded to one.
INSTANTIATE_TEST_SUITE_P(Cases, MultiplierFactorText,
                         testing::Values(MultiplierTextCase{0, u"0.0"}, MultiplierTextCase{0.5, u"0.5"},
                                         MultiplierTextCase{1, u"1.0"}, MultiplierTextCase{1.5, u"1.5"},
                                         MultiplierTextCase{2, u"2.0"}, MultiplierTextCase{0.25, u"0.25"},
                                         MultiplierTextCase{10, u"10.0"}));

class MultiplierFieldTest : public testing::Test {
protected:
    // Members are destroyed in reverse order, so these texts, declared before field_, outlive the
    // field that uses them. The {} in a message is where the limit goes, as in "At most 10.0".
    testing_support::ScopedTexts texts_{
        u"app_constants"_s,
        {{u"error_message_required"_s, u"This field is required"_s}, {u"error_max_limit"_s, u"At most {}"_s}}};
    // The message for the lower limit comes from a different text group than the other two.
    testing_support::ScopedTexts globalTexts_{u"global"_s, {{u"error_min_limit"_s, u"At least {}"_s}}};

    // The fixture owns the field; the returned pointer is valid until the next make() or the end
    // of the test.
    MultiplierField* make(double value) {
        field_ = std::make_unique<MultiplierField>(MultiplierField::Options{
            .id = u"tid_mult"_s, .value = value, .onChanged = [this](const QString& text) { reported_.append(text); }});
        field_->show();
        return field_.get();
    }
    // Null while a preset is shown. The editor is looked up on each call because choosing an entry
    // can create or remove the number field.
    QLineEdit* number() const { return field_->numberField() ? field_->numberField()->lineEdit() : nullptr; }
    // Replaces the text key by key as a user would, so intermediate texts pass through validation
    // and may be reported as well.
    void retype(const QString& text) {
        number()->setFocus();
        number()->selectAll();
        QTest::keyClick(number(), Qt::Key_Backspace);
        QTest::keyClicks(number(), text);
    }

    std::unique_ptr<MultiplierField> field_;
    QStringList reported_;
};

TEST_F(MultiplierFieldTest, APresetShowsItsEntryAndNoNumberField) {
    make(0.5);
    // The entries are 0.0, 0.5 and 1.0 in rows 0 to 2, followed by the custom entry in row 3.
    EXPECT_EQ(field_->dropdown()->comboBox()->currentIndex(), 1);
    EXPECT_EQ(field_->dropdown()->comboBox()->objectName(), u"tid_mult_dropdown"_s);
    EXPECT_EQ(field_->numberField(), nullptr);
    EXPECT_FALSE(field_->isCustom());
}

TEST_F(MultiplierFieldTest, AnotherFactorShowsTheCustomEntryAndItsNumber) {
    // 2 is not among the presets, so the field starts with its custom entry and the number field
    // open.
    make(2);
    EXPECT_EQ(field_->dropdown()->currentValue(), MultiplierField::kCustom);
    ASSERT_NE(number(), nullptr);
    EXPECT_EQ(number()->text(), u"2.0"_s);
    EXPECT_EQ(number()->objectName(), u"tid_mult"_s);
}

struct MultiplierTypingCase {
    const char* name;
    const char16_t* typed;
    const char16_t* error;  // empty: valid
};

// The fixture is a plain test class, so the parameter comes in through WithParamInterface as a
// second base.
class MultiplierTyping : public MultiplierFieldTest, public testing::WithParamInterface<MultiplierTypingCase> {};

TEST_P(MultiplierTyping, ShowsTheFirstMessageAndReportsOnlyValidText) {
    const MultiplierTypingCase& c = GetParam();
    make(2);
    reported_.clear();
    retype(QString::fromUtf16(c.typed));
    const QString error = QString::fromUtf16(c.error);
    if (error.isEmpty()) {
        EXPECT_FALSE(field_->numberField()->isInError());
        ASSERT_FALSE(reported_.isEmpty());
        EXPECT_EQ(reported_.last(), QString::fromUtf16(c.typed));
    } else {
        EXPECT_EQ(field_->numberField()->shownError(), error);
        // Only the complete text must be missing. On the way to "10.5" the user passes valid texts
        // such as "10", which may be reported.
        EXPECT_FALSE(reported_.contains(QString::fromUtf16(c.typed))) << reported_.join(u'|').toStdString();
    }
}

// Both limits are inclusive: 0.01 and 10 pass, while 0 and 10.5 are refused with the limit in the
// message.
INSTANTIATE_TEST_SUITE_P(Cases, MultiplierTyping,
                         testing::Values(MultiplierTypingCase{"AboveTen", u"10.5", u"At most 10.0"},
                                         MultiplierTypingCase{"Zero", u"0", u"At least 0.01"},
                                         MultiplierTypingCase{"Cleared", u"", u"This field is required"},
                                         MultiplierTypingCase{"Ten", u"10", u""},
                                         MultiplierTypingCase{"Smallest", u"0.01", u""}),
                         [](const auto& info) { return std::string(info.param.name); });

struct MultiplierFilterCase {
    const char* name;
    const char16_t* typed;
    const char16_t* kept;
};

class MultiplierFilter : public MultiplierFieldTest, public testing::WithParamInterface<MultiplierFilterCase> {};

TEST_P(MultiplierFilter, DropsWhatTheFormattersRefuse) {
    make(2);
    retype(QString::fromUtf16(GetParam().typed));
    EXPECT_EQ(number()->text(), QString::fromUtf16(GetParam().kept));
}

// "1.255" loses its fifth character and "0.125" its third decimal. "1.2." is only four characters
// long, so its second point is refused for its form, and the 3 after a refused minus sign still
// gets in.
INSTANTIATE_TEST_SUITE_P(Cases, MultiplierFilter,
                         testing::Values(MultiplierFilterCase{"FifthCharacter", u"1.255", u"1.25"},
                                         MultiplierFilterCase{"ThirdDecimal", u"0.125", u"0.12"},
                                         MultiplierFilterCase{"MinusSign", u"-3", u"3"},
                                         MultiplierFilterCase{"SecondPoint", u"1.2.", u"1.2"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MultiplierFieldTest, ChoosingPresetsReportsThemAndTheCustomEntryWaitsForAValidNumber) {
    make(1);
    field_->dropdown()->choose(0);
    EXPECT_EQ(reported_, QStringList{u"0.0"_s});
    field_->dropdown()->choose(3);
    EXPECT_TRUE(field_->isCustom());
    ASSERT_NE(number(), nullptr);
    // The number field starts from the 1 given to make(), not from the 0.0 chosen last.
    EXPECT_EQ(number()->text(), u"1.0"_s);
    // Opening the custom entry reports nothing by itself; the next report comes from typing.
    EXPECT_EQ(reported_, QStringList{u"0.0"_s});
    retype(u"1.5"_s);
    EXPECT_EQ(reported_.last(), u"1.5"_s);
    // Returning to a preset reports it at once and removes the number field.
    field_->dropdown()->choose(2);
    EXPECT_EQ(reported_.last(), u"1.0"_s);
    EXPECT_EQ(field_->numberField(), nullptr);
}

TEST_F(MultiplierFieldTest, ALaterFactorOutsideTheTableShowsTheCustomEntryWithoutItsField) {
    make(1);
    field_->setValue(3);
    EXPECT_EQ(field_->dropdown()->currentValue(), MultiplierField::kCustom);
    // setValue() moves the dropdown to the custom entry but does not open the number field, unlike
    // a custom factor given at construction or the entry chosen by the user. Here currentValue()
    // and isCustom() disagree.
    EXPECT_FALSE(field_->isCustom());
}

TEST(TextFormFieldT, StartsFromTheInitialValueAndCarriesItsId) {
    TextFormFieldT field({.id = u"tid_plain"_s, .initialValue = u"hello"_s, .readOnly = true});
    EXPECT_EQ(field.text(), u"hello"_s);
    // The id is the object name of the field itself here, whereas the multiplier's number field
    // puts it on the inner editor.
    EXPECT_EQ(field.objectName(), u"tid_plain"_s);
    EXPECT_TRUE(field.isReadOnly());
}

}  // namespace
