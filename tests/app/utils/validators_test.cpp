/*
 * Checks the form validators, the readers for loosely typed maps, the domain normaliser and the
 * input filters. Validators return an error text or nothing; a table drives them one rule at a
 * time before composition is tested. The map readers go by a value's text form or insist on its
 * type, depending on the method. Domain samples run from a second table, and the filters are asked
 * for the state Qt would act on.
 */
#include "app/input_formatters/filtering_text_input_formatter_extension.h"
#include "app/utils/domain_utils.h"
#include "app/utils/parsing_utils.h"
#include "app/utils/validators.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

const QString E = u"bad"_s;

// One row per check: the validator, the typed text (nullptr: absent) and whether it passes.
struct CheckCase {
    const char* name;
    std::function<Validators::Validator()> make;
    // Null and u"" differ: null becomes an absent value, u"" a present but empty text.
    const char16_t* value;
    bool passes;
};
// GoogleTest finds this function by name and prints the result for a failing row; the case names
// contain blanks, so they could not serve as test names.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class ValidatorChecks : public testing::TestWithParam<CheckCase> {};
TEST_P(ValidatorChecks, GiveTheErrorOrNone) {
    const auto& c = GetParam();
    const std::optional<QString> value = c.value ? std::optional(QString::fromUtf16(c.value)) : std::nullopt;
    const auto result = c.make()(value);
    if (c.passes)
        EXPECT_EQ(result, std::nullopt);
    else
        EXPECT_EQ(result, E);
}

auto req = [] { return Validators::required(E); };
auto max999 = [] { return Validators::max(999, E); };
auto min1 = [] { return Validators::min(1, E); };
auto minLen8 = [] { return Validators::minLength(8, E); };
auto maxLen3 = [] { return Validators::maxLength(3, E); };
auto integer = [] { return Validators::integer(E); };
// The second argument is the companion number. With 0 there, "0" and "1.5" fail and "2" passes;
// with 5, "0" and "1.5" pass too.
auto nonZeroAlone = [] { return Validators::nonZeroValidator(E, 0); };
auto nonZeroWithOther = [] { return Validators::nonZeroValidator(E, 5); };
auto url = [] { return Validators::url(E); };
auto keys = [] { return Validators::listOfKeys(E); };
auto version = [] { return Validators::versionNumber(E); };
// emailValidator checks a value directly instead of returning a validator, so the lambda gives it
// the shape the table expects.
auto email = [] { return Validators::Validator([](const auto& v) { return Validators::emailValidator(v, E); }); };
auto same = [] { return Validators::same(u"abc"_s, E); };
auto digit = [] { return Validators::patternString(u"(?=.*[0-9])"_s, E); };
// The last argument is the item's present name, which passes while editing: "Gold" is fine but
// "gold" is not, and when adding even "Gold" fails.
auto names = [](bool editing) {
    return [editing] { return Validators::shouldNotMatchListOfStrings({u"Gold"_s, u"Silver"_s}, E, editing, u"Gold"_s); };
};
// The exception for the item's own name ends when a second entry is the same after trimming and
// ignoring case: "gold " makes "Gold" fail.
auto dupNames = [] { return Validators::shouldNotMatchListOfStrings({u"Gold"_s, u"gold "_s}, E, true, u"Gold"_s); };

INSTANTIATE_TEST_SUITE_P(
    Cases, ValidatorChecks,
    testing::Values(CheckCase{"required empty", req, u"", false}, CheckCase{"required blank", req, u"  ", false},
                    CheckCase{"required absent", req, nullptr, false}, CheckCase{"required text", req, u"a", true},
                    CheckCase{"max 1000", max999, u"1000", false}, CheckCase{"max 999", max999, u"999", true},
                    CheckCase{"max abc", max999, u"abc", false}, CheckCase{"max empty", max999, u"", false},
                    CheckCase{"max trimmed", max999, u" 12 ", true}, CheckCase{"min 0.5", min1, u"0.5", false},
                    CheckCase{"minLength empty", minLen8, u"", true}, CheckCase{"minLength abc", minLen8, u"abc", false},
                    CheckCase{"maxLength abcd", maxLen3, u"abcd", false}, CheckCase{"maxLength abc", maxLen3, u"abc", true},
                    CheckCase{"integer empty", integer, u"", false}, CheckCase{"integer 1.5", integer, u"1.5", false},
                    CheckCase{"integer -3", integer, u"-3", true},
                    CheckCase{"nonZero 0 alone", nonZeroAlone, u"0", false},
                    CheckCase{"nonZero 0 with other", nonZeroWithOther, u"0", true},
                    CheckCase{"nonZero 1.5 alone", nonZeroAlone, u"1.5", false},
                    CheckCase{"nonZero 1.5 with other", nonZeroWithOther, u"1.5", true},
                    CheckCase{"nonZero 2 alone", nonZeroAlone, u"2", true},
                    CheckCase{"url with path", url, u"https://example.org/", true},
                    CheckCase{"url without path", url, u"https://example.org", false},
                    CheckCase{"url without scheme", url, u"example.org/", false},
                    CheckCase{"url upper-case host", url, u"https://Example.org/", false},
                    CheckCase{"url with port", url, u"http://www.a-b.io:8080/x?y", true},
                    CheckCase{"url empty", url, u"", true}, CheckCase{"keys ok", keys, u"alpha,beta2", true},
                    CheckCase{"keys blank piece", keys, u"alpha, beta2", false}, CheckCase{"keys short", keys, u"a", false},
                    CheckCase{"keys empty last", keys, u"alpha,", false}, CheckCase{"keys empty", keys, u" ", false},
                    CheckCase{"version ok", version, u"1.20.3", true}, CheckCase{"version short", version, u"1.2", false},
                    CheckCase{"version prefixed", version, u"v1.2.3", false}, CheckCase{"version blank", version, u" ", false},
                    CheckCase{"email blank", email, u" ", true}, CheckCase{"email ok", email, u"ann.lee+kid@mail.example.org", true},
                    CheckCase{"email no at", email, u"ann.example.org", false}, CheckCase{"email no tld", email, u"ann@localhost", false},
                    CheckCase{"email double dot", email, u"ann..lee@example.org", false},
                    CheckCase{"same exact", same, u"abc", true}, CheckCase{"same case", same, u"ABC", false},
                    CheckCase{"pattern empty", digit, u"", true}, CheckCase{"pattern none", digit, u"abc", false},
                    CheckCase{"names own", names(true), u"Gold", true}, CheckCase{"names own case", names(true), u"gold", false},
                    CheckCase{"names other", names(true), u"silver", false}, CheckCase{"names new", names(true), u"Bronze", true},
                    CheckCase{"names adding", names(false), u"Gold", false},
                    CheckCase{"names shared own", dupNames, u"Gold", false}));

TEST(Validators, ComposeAndPasswordGiveTheFirstFailingMessage) {
    // minLength lets an empty text pass, so "r" can come only from required; "ab" passes required
    // and then fails with two characters of three.
    auto v = Validators::compose({Validators::required(u"r"_s), Validators::minLength(3, u"m"_s)});
    EXPECT_EQ(v(u""_s), u"r"_s);
    EXPECT_EQ(v(u"ab"_s), u"m"_s);
    EXPECT_EQ(v(u"abc"_s), std::nullopt);

    auto password = Validators::passwordValidator();
    EXPECT_EQ(password(u""_s), u"app_constants::error_message_password"_s);
    // "Ab1" has a small letter, a capital and a digit, so only its length is wrong; the next three
    // samples have eight characters and lack one of those kinds each.
    EXPECT_EQ(password(u"Ab1"_s), u"app_constants::error_message_min_password_len"_s);
    EXPECT_EQ(password(u"ABCDEFG1"_s), u"app_constants::error_message_password_small_az"_s);
    EXPECT_EQ(password(u"abcdefg1"_s), u"app_constants::error_message_password_big_az"_s);
    EXPECT_EQ(password(u"abcdefgH"_s), u"app_constants::error_message_password_09"_s);
    EXPECT_EQ(password(u"abcdefG1"_s), std::nullopt);
}

TEST(ParsingUtils, NumbersAreReadFromTheTextForm) {
    const ValueMap m{{u"frac"_s, 2.5}, {u"whole"_s, 2.0}, {u"text"_s, u" 42 "}, {u"int"_s, 7}, {u"null"_s, nullptr},
                     {u"word"_s, u"abc"}, {u"bool"_s, true}};
    // The value is first written as text and that text must be a whole number, so 2.5 gives the
    // default and is not cut to 2.
    EXPECT_EQ(ParsingUtils::parseInt(m, u"frac", -1), -1);
    EXPECT_EQ(ParsingUtils::parseInt(m, u"whole", -1), -1);  // "2.0" is not a whole-number text
    EXPECT_EQ(ParsingUtils::parseInt(m, u"text"), 42);
    EXPECT_EQ(ParsingUtils::parseInt(m, u"int"), 7);
    EXPECT_EQ(ParsingUtils::parseInt(m, u"null", -1), -1);
    EXPECT_EQ(ParsingUtils::parseInt(m, u"missing", -1), -1);
    EXPECT_EQ(ParsingUtils::parseDouble(m, u"frac"), 2.5);
    EXPECT_EQ(ParsingUtils::parseDouble(m, u"int"), 7.0);
    EXPECT_EQ(ParsingUtils::parseDouble(m, u"word", 1.5), 1.5);
    EXPECT_EQ(ParsingUtils::parseDoubleNullable(m, u"null"), std::nullopt);
    EXPECT_EQ(ParsingUtils::parseDoubleNullable(m, u"missing"), std::nullopt);
    // Null and a missing key stay absent, but a text that is no number becomes 0.0, so zero does
    // not prove that a number was stored.
    EXPECT_EQ(ParsingUtils::parseDoubleNullable(m, u"word"), 0.0);
    EXPECT_EQ(ParsingUtils::parseIntS(u""_s, 9), 9);
    EXPECT_EQ(ParsingUtils::parseDoubleS(u"1e3"_s, 0), 1000.0);
    // A decimal comma is not read as a point, nor is the leading "1" salvaged; the default comes
    // back.
    EXPECT_EQ(ParsingUtils::parseDoubleS(u"1,5"_s, -1), -1.0);
}

TEST(ParsingUtils, TextsTimestampsSetsAndMaps) {
    const platform::Timestamp t{100, 5};
    const ValueMap m{{u"null"_s, nullptr},
                     {u"n"_s, 12.0},
                     {u"ts"_s, t},
                     {u"set"_s, platform::ValueList{u"a", u"b", u"a"}},
                     {u"bad"_s, platform::ValueList{u"a", 1}},
                     {u"settings"_s, ValueMap{{u"x"_s, 1}}},
                     {u"initialAvatarMap"_s, ValueMap{{u"k"_s, u"v"}}}};
    // A stored null has the text form "null" and is returned as that; the missing key gets the
    // default instead. The nullable reader below gives nothing for null.
    EXPECT_EQ(ParsingUtils::parseString(m, u"null", u"d"_s), u"null"_s);
    EXPECT_EQ(ParsingUtils::parseString(m, u"missing", u"d"_s), u"d"_s);
    EXPECT_EQ(ParsingUtils::parseString(m, u"n", u"d"_s), u"12.0"_s);
    EXPECT_EQ(ParsingUtils::parseStringNullable(m, u"null"), std::nullopt);
    EXPECT_EQ(ParsingUtils::parseTimestampNullable(m, u"ts"), t);
    EXPECT_EQ(ParsingUtils::parseTimestampNullable(m, u"n"), std::nullopt);
    EXPECT_EQ(*ParsingUtils::parseStringSet(m, u"set"), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_TRUE(ParsingUtils::parseStringSet(m, u"missing")->isEmpty());
    EXPECT_TRUE(ParsingUtils::parseStringSet(m, u"null")->isEmpty());
    // Missing and null count as an empty set, whereas a wrong element or a wrong container makes
    // the whole read fail, with no partial set.
    EXPECT_FALSE(ParsingUtils::parseStringSet(m, u"bad"));
    EXPECT_FALSE(ParsingUtils::parseStringSet(m, u"n"));
    // No key is passed: this reader looks under "settings", and parseStringMap under
    // "initialAvatarMap".
    EXPECT_EQ(*ParsingUtils::parseDynamicMap(m), (ValueMap{{u"x"_s, 1}}));
    EXPECT_TRUE(ParsingUtils::parseDynamicMap({})->isEmpty());
    EXPECT_FALSE(ParsingUtils::parseDynamicMap({{u"settings"_s, 3}}));
    EXPECT_EQ(ParsingUtils::parseStringMap(m)->value(0).second, u"v"_s);
    EXPECT_FALSE(ParsingUtils::parseStringMap({{u"initialAvatarMap"_s, ValueMap{{u"k"_s, 1}}}}));
    // Expects a map whose endTime holds a timestamp; a number there, or a value that is no map,
    // gives nothing.
    EXPECT_EQ(ParsingUtils::parseDate(Value(ValueMap{{u"endTime"_s, t}})), t);
    EXPECT_EQ(ParsingUtils::parseDate(Value(ValueMap{{u"endTime"_s, 5}})), std::nullopt);
    EXPECT_EQ(ParsingUtils::parseDate(Value(u"text")), std::nullopt);
}

struct DomainCase {
    const char16_t* input;
    const char16_t* expected;  // nullptr: refused
};
class NormalizeDomain : public testing::TestWithParam<DomainCase> {};
TEST_P(NormalizeDomain, GivesTheBareDomainOrNone) {
    const auto& c = GetParam();
    const auto result = DomainUtils::normalizeDomain(QString::fromUtf16(c.input));
    if (c.expected)
        EXPECT_EQ(result, QString::fromUtf16(c.expected));
    else
        EXPECT_EQ(result, std::nullopt);
}
INSTANTIATE_TEST_SUITE_P(Inputs, NormalizeDomain,
                         testing::Values(DomainCase{u"HTTPS://www.Example.com:8080/path?q=1#top", u"example.com"},
                                         DomainCase{u"*.example.com", u"example.com"}, DomainCase{u"example.com.", u"example.com"},
                                         DomainCase{u"*.www.example.com", u"www.example.com"},
                                         DomainCase{u"  sub.example.co.uk/x", u"sub.example.co.uk"},
                                         DomainCase{u"localhost", nullptr}, DomainCase{u"example", nullptr},
                                         DomainCase{u"-bad-.com", nullptr}, DomainCase{u"   ", nullptr},
                                         DomainCase{u"exa mple.com", nullptr}));

TEST(InputFilters, AdmitOnlyMatchingText) {
    std::unique_ptr<PatternInputFilter> digits(FilteringTextInputFormatterExtension::digitsAny());
    std::unique_ptr<PatternInputFilter> money(FilteringTextInputFormatterExtension::digitWithTwoPlaceDecimal());
    int pos = 0;
    // validate takes its text by reference and may edit it, so the lambda works on its own copy;
    // pos has to be a variable for the same reason.
    auto state = [&](PatternInputFilter& f, QString text) { return f.validate(text, pos); };
    EXPECT_EQ(state(*digits, u"-12"_s), QValidator::Acceptable);
    EXPECT_EQ(state(*digits, u"1-2"_s), QValidator::Invalid);
    EXPECT_EQ(state(*money, u"12.34"_s), QValidator::Acceptable);
    EXPECT_EQ(state(*money, u"12.345"_s), QValidator::Invalid);
    // Intermediate rather than Invalid matters because Qt refuses an edit that leads to Invalid,
    // and the field could then not be emptied.
    EXPECT_EQ(state(*money, u""_s), QValidator::Intermediate);
}

}  // namespace
