/*
 * Exercises the onboarding record and its children: the one-day limit, the editors, the step at
 * which onboarding resumes, and the JSON form. Records come either from the small builders at the
 * top or from JSON text that is parsed and handed to fromJson. Editors return a changed copy and
 * leave their source alone, so calls can be chained and the earlier record compared afterwards.
 * Every conversion between age and year of birth uses one fixed year, which keeps the expected
 * numbers independent of the clock.
 */
#include "app/model/onboarding_entity.h"

#include "platform/value/value_json.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// Ages are worked out against this year: a stored 2017 reads as 2025 - 2017 = 8. Changing it
// shifts the expected ages and birth years below.
constexpr int kOnboardingYear = 2025;

// Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value. Text
// that is not a map records a failure and yields an empty map, so a typo in a fixture cannot pass
// quietly as a broken record.
ValueMap onboardingJson(const char* text) {
    const auto parsed = platform::parseJson(QByteArrayView(text));
    EXPECT_TRUE(parsed && parsed->isMap()) << text;
    return parsed && parsed->isMap() ? *parsed->asMap() : ValueMap{};
}

OnboardingChildEntity onboardingChild(const QString& name, QStringList templates = {}) {
    OnboardingChildEntity child(kOnboardingYear);
    child.name = name;
    child.activityTemplateIds = std::move(templates);
    return child;
}

// Email and family name are always filled in, so the nickname is the one text a test can take
// away. No value and an empty text are separate inputs, and both are used below.
OnboardingEntity onboardingRecord(std::optional<bool> detailsCompleted, std::vector<OnboardingChildEntity> children,
                                  std::optional<QString> nickname = u"Ann"_s) {
    return OnboardingEntity(detailsCompleted, u"ann@example.org"_s, u"Lee"_s, std::move(nickname), kOnboardingYear,
                            std::move(children));
}

// ---- The 24-hour test ----

struct OnboardingDayCase {
    const char* name;
    // All limits are in seconds.
    qint64 weekdayLimit;
    qint64 weekdayTokenLimit;
    qint64 weekendLimit;
    bool error;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case type. Failures then show the row's name instead of its raw bytes.
void PrintTo(const OnboardingDayCase& c, std::ostream* os) { *os << c.name; }

class OnboardingDayLimit : public ::testing::TestWithParam<OnboardingDayCase> {};

TEST_P(OnboardingDayLimit, OnlyTheWeekdayPairAboveOneDayIsAnError) {
    const OnboardingDayCase& row = GetParam();
    OnboardingChildEntity child(kOnboardingYear);
    child.weekdayLimit = row.weekdayLimit;
    child.weekdayTokenLimit = row.weekdayTokenLimit;
    child.weekendLimit = row.weekendLimit;
    // The weekend pair gets the same number twice, so the 86400 row adds up to 172800 seconds, two
    // full days, and must still give no error.
    child.weekendTokenLimit = row.weekendLimit;
    EXPECT_EQ(child.errorMessage().has_value(), row.error);
    if (row.error) {
        EXPECT_EQ(child.errorMessage(), std::optional(u"avatar_alowance_time_dialog::error_more_then_24_hours"_s));
    }
}

// The check is on the sum: 57600 + 28800 = 86400 is accepted, and one more second, 86401, is an
// error.
INSTANTIATE_TEST_SUITE_P(OnboardingEntity, OnboardingDayLimit,
                         ::testing::Values(OnboardingDayCase{"ExactlyOneDay", 16 * 3600, 8 * 3600, 0, false},
                                           OnboardingDayCase{"OneSecondMore", 16 * 3600, 8 * 3600 + 1, 0, true},
                                           OnboardingDayCase{"WeekendNeverCounts", 3600, 1800, 86400, false}));

// ---- Editors ----

TEST(OnboardingEntity, AddChildCopiesTheFirstChildsLimitsOrTakesTheDefaults) {
    const OnboardingEntity empty = onboardingRecord(true, {});
    // With no child to copy from, the new one takes the defaults. Its age field holds a year of
    // birth, 2019, not a number of years.
    const OnboardingEntity one = empty.addChild(kOnboardingYear);
    ASSERT_EQ(one.children.size(), 1u);
    const OnboardingChildEntity& fresh = one.children[0];
    EXPECT_EQ(fresh.weekdayLimit, 3600);
    EXPECT_EQ(fresh.weekendLimit, 7200);
    EXPECT_EQ(fresh.weekdayTokenLimit, 1800);
    EXPECT_EQ(fresh.weekendTokenLimit, 3600);
    EXPECT_EQ(fresh.age, 2019);
    EXPECT_TRUE(fresh.name.isEmpty());
    EXPECT_TRUE(empty.children.empty()) << "the editor changed the record it was called on";

    // The name is stored trimmed, and the one free time limit is written to both the weekday and
    // the weekend field. The last argument is the child's index.
    const OnboardingEntity named = one.onChangeChildName(u"  Bo  "_s, 0).onChangeFreeTimeLimit(5400, 0);
    const OnboardingEntity two = named.addChild(kOnboardingYear);
    ASSERT_EQ(two.children.size(), 2u);
    // A new child goes in at the front, so Bo moves to index 1. The limits come from the child
    // that was first before, but the name stays empty.
    EXPECT_EQ(two.children[0].weekdayLimit, 5400);
    EXPECT_EQ(two.children[0].weekendLimit, 5400);
    EXPECT_TRUE(two.children[0].name.isEmpty());
    EXPECT_EQ(two.children[1].name, u"Bo"_s);
    EXPECT_NE(two.children[0].id, two.children[1].id);

    const OnboardingEntity removed = two.removeChild(0);
    ASSERT_EQ(removed.children.size(), 1u);
    // Equality includes the id, so this also shows that Bo kept his id while another child was
    // added and removed.
    EXPECT_EQ(removed.children[0], named.children[0]);
}

struct OnboardingAgeCase {
    const char* name;
    // Years, with -1 for an age that was not given. An empty optional means there is no change to
    // make.
    std::optional<int> age;
    int yearOfBirth;
    int realKidAge;
};

void PrintTo(const OnboardingAgeCase& c, std::ostream* os) { *os << c.name; }

class OnboardingAge : public ::testing::TestWithParam<OnboardingAgeCase> {};

TEST_P(OnboardingAge, StoresTheYearOfBirth) {
    const OnboardingAgeCase& row = GetParam();
    OnboardingChildEntity child = onboardingChild(u"Bo"_s);
    // Gives the row without a value a known year to keep.
    child.age = 2019;
    const OnboardingEntity record = onboardingRecord(true, {child}).onChangeAge(row.age, 0, kOnboardingYear);
    EXPECT_EQ(record.children[0].age, row.yearOfBirth);
    EXPECT_EQ(record.children[0].realKidAgeAt(kOnboardingYear), row.realKidAge);
}

// An age of 8 is stored as 2025 - 8 = 2017. For -1 the default year 2019 is stored, which reads
// back as 6.
INSTANTIATE_TEST_SUITE_P(OnboardingEntity, OnboardingAge,
                         ::testing::Values(OnboardingAgeCase{"Eight", 8, 2017, 8},
                                           OnboardingAgeCase{"NotGivenIsTheDefault", -1, 2019, 6},
                                           OnboardingAgeCase{"NoValueKeepsTheRecord", std::nullopt, 2019, 6}));

TEST(OnboardingEntity, TheChosenTemplateReplacesOnlyTheFirstEntry) {
    const OnboardingEntity ab = onboardingRecord(true, {onboardingChild(u"Bo"_s, {u"A"_s, u"B"_s})});
    EXPECT_EQ(ab.onChangeActivityTemplate(u"C"_s, 0).children[0].activityTemplateIds, (QStringList{u"C"_s, u"B"_s}));
    // Choosing nothing blanks the first entry instead of removing it, so B keeps its position.
    EXPECT_EQ(ab.onChangeActivityTemplate(std::nullopt, 0).children[0].activityTemplateIds,
              (QStringList{QString(), u"B"_s}));
    // An empty list has no first entry to replace, so the choice becomes its only entry.
    const OnboardingEntity none = onboardingRecord(true, {onboardingChild(u"Bo"_s)});
    EXPECT_EQ(none.onChangeActivityTemplate(u"C"_s, 0).children[0].activityTemplateIds, QStringList{u"C"_s});
}

// ---- Resuming ----

struct OnboardingResumeCase {
    const char* name;
    // A factory, so the record is built when the test body calls it.
    std::function<OnboardingEntity()> record;
    OnboardingStep step;
};

void PrintTo(const OnboardingResumeCase& c, std::ostream* os) { *os << c.name; }

class OnboardingResume : public ::testing::TestWithParam<OnboardingResumeCase> {};

TEST_P(OnboardingResume, OpensAtTheFirstIncompleteStep) {
    EXPECT_EQ(GetParam().record().getInitialStep(), GetParam().step);
}

// The steps are tested in order: details, children, activities, then products. A false flag or an
// empty nickname holds the user at the details, while a null flag does not if the texts are there.
INSTANTIATE_TEST_SUITE_P(
    OnboardingEntity, OnboardingResume,
    ::testing::Values(
        OnboardingResumeCase{"DetailsNotCompleted", [] { return onboardingRecord(false, {}); },
                             OnboardingStep::INTRO_DETAILS},
        OnboardingResumeCase{"NoNickname", [] { return onboardingRecord(true, {}, u""_s); },
                             OnboardingStep::INTRO_DETAILS},
        OnboardingResumeCase{"NoChildren", [] { return onboardingRecord(true, {}); }, OnboardingStep::INTRO_KIDS},
        OnboardingResumeCase{
            "UnnamedChild",
            [] {
                // The first child is complete, so the second has to be looked at too. It lacks
                // both a name and a template, and the missing name decides.
                return onboardingRecord(true, {onboardingChild(u"Bo"_s, {u"t"_s}), onboardingChild({})});
            },
            OnboardingStep::INTRO_KIDS},
        OnboardingResumeCase{
            "ChildWithoutTemplate",
            [] {
                return onboardingRecord(true, {onboardingChild(u"Bo"_s, {u"t"_s}), onboardingChild(u"Cy"_s)});
            },
            OnboardingStep::ACTIVITIES},
        OnboardingResumeCase{"DetailsNullButFilledIn",
                             [] { return onboardingRecord(std::nullopt, {onboardingChild(u"Bo"_s, {u"t"_s})}); },
                             OnboardingStep::COMPARABLE_PRODUCTS}));

TEST(OnboardingEntity, IsReadyWithTheThreeTextsAndNamedChildren) {
    // Readiness asks for less than resuming does: neither an empty list of children nor a child
    // without templates prevents it. An unnamed child or a missing nickname does.
    EXPECT_TRUE(onboardingRecord(true, {}).isReadyToSubmit());
    EXPECT_TRUE(onboardingRecord(true, {onboardingChild(u"Bo"_s)}).isReadyToSubmit());
    EXPECT_FALSE(onboardingRecord(true, {onboardingChild({})}).isReadyToSubmit());
    EXPECT_FALSE(onboardingRecord(true, {}, std::nullopt).isReadyToSubmit());
}

// ---- The stored form ----

TEST(OnboardingEntity, ReadsDefaultsAndWritesTheStoredForm) {
    const auto record =
        OnboardingEntity::fromJson(onboardingJson(R"({"nickname": "Ann", "familyName": null, "email": "ann@example.org",
                           "detailsCompleted": null,
                           "children": [{"name": "Bo", "activityTemplateIds": ["t1", "t2", "t1"]},
                                        {"name": "Cy", "age": 2017, "weekdayLimit": 60}]})"),
                                   kOnboardingYear);
    ASSERT_TRUE(record) << record.error().message.toStdString();
    EXPECT_EQ(record->detailsCompleted, std::nullopt) << "a null is kept as stored";
    ASSERT_EQ(record->children.size(), 2u);
    EXPECT_EQ(record->children[0].age, 2019);
    // The repeated t1 is dropped on reading and the first occurrence keeps its place.
    EXPECT_EQ(record->children[0].activityTemplateIds, (QStringList{u"t1"_s, u"t2"_s}));
    EXPECT_EQ(record->children[1].realKidAgeAt(kOnboardingYear), 8);

    const QByteArray written = platform::toJson(Value(record->toJson()));
    // Compared as text, so key order counts as well. Nulls are written out, defaults filled in on
    // reading become explicit values, and the child ids do not appear.
    EXPECT_EQ(written.toStdString(),
              R"({"nickname":"Ann","familyName":null,"email":"ann@example.org","detailsCompleted":null,)"
              R"("children":[{"name":"Bo","weekdayLimit":3600,"weekendLimit":7200,"weekdayTokenLimit":1800,)"
              R"("weekendTokenLimit":3600,"age":2019,"activityTemplateIds":["t1","t2"]},)"
              R"({"name":"Cy","weekdayLimit":60,"weekendLimit":7200,"weekdayTokenLimit":1800,)"
              R"("weekendTokenLimit":3600,"age":2017,"activityTemplateIds":[]}]})");
}

TEST(OnboardingEntity, EveryLoadGivesNewChildIdsThatTakePartInEquality) {
    const ValueMap stored = onboardingJson(R"({"children": [{"name": "Bo"}]})");
    const auto first = OnboardingEntity::fromJson(stored, kOnboardingYear);
    const auto second = OnboardingEntity::fromJson(stored, kOnboardingYear);
    ASSERT_TRUE(first && second);
    // The stored form carries no id, so each load makes a new one. Two loads of the same text are
    // therefore unequal, and code that needs to recognise a child must hold on to the loaded
    // record.
    EXPECT_NE(first->children[0].id, second->children[0].id);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(*first, *first);
    // A copy with a new name is still the same child, so it keeps the id.
    EXPECT_EQ(first->children[0].copyWith({.name = u"Cy"_s}, kOnboardingYear).id, first->children[0].id);
}

struct BrokenOnboardingCase {
    const char* name;
    const char* json;
};

void PrintTo(const BrokenOnboardingCase& c, std::ostream* os) { *os << c.name; }

class BrokenOnboarding : public ::testing::TestWithParam<BrokenOnboardingCase> {};

TEST_P(BrokenOnboarding, IsAnErrorNotACrash) {
    EXPECT_FALSE(OnboardingEntity::fromJson(onboardingJson(GetParam().json), kOnboardingYear));
}

// Each text is valid JSON with the wrong shape. Values are not converted, so "2019" is not
// accepted as a number, and one bad child fails the whole record.
INSTANTIATE_TEST_SUITE_P(
    OnboardingEntity, BrokenOnboarding,
    ::testing::Values(BrokenOnboardingCase{"NoChildren", R"({"nickname": "Ann"})"},
                      BrokenOnboardingCase{"ChildWithoutName", R"({"children": [{"age": 2019}]})"},
                      BrokenOnboardingCase{"ChildNotAMap", R"({"children": [3]})"},
                      BrokenOnboardingCase{"AgeAsText", R"({"children": [{"name": "Bo", "age": "2019"}]})"},
                      BrokenOnboardingCase{"TemplatesNotTexts",
                                           R"({"children": [{"name": "Bo", "activityTemplateIds": [1]}]})"},
                      BrokenOnboardingCase{"DetailsAsText", R"({"detailsCompleted": "yes", "children": []})"}));

}  // namespace
