/*
 * Checks, mostly from tables, how stored JSON becomes automation steps and tests, how a step kind
 * joins the registry, and how screenshot paths are built. A table row holds a test name, an input
 * and the expected outcome, and one parameterized body runs over the rows. The two JSON readers
 * answer in two layers: a failed result for JSON they reject, and a successful but empty one for
 * JSON that yields nothing, so the bodies check the outer layer before they open the inner one.
 */
#include "app/automation/ensure_not_exists_step.h"
#include "app/automation/pending_test.h"
#include "app/automation/test_controller_custom.h"
#include "app/automation/test_step_registry.h"
#include "app/root/automation_web_app.h"
#include "platform/value/value_json.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

struct NotExistsCase {
    const char* name;
    const char* json;
    const char* description;  // none: the step cannot be built
    // Null beside a non-null description: the JSON is read without error but yields no step.
    // NullValues has an empty description only to get past the error check.
    const char* written;
};

class EnsureNotExistsForms : public ::testing::TestWithParam<NotExistsCase> {};

TEST_P(EnsureNotExistsForms, DescribeAndWriteBack) {
    const NotExistsCase& c = GetParam();
    const auto json = platform::parseJson(QByteArrayView(c.json));
    ASSERT_TRUE(json);
    const auto step = EnsureNotExistsStep::fromDynamic(*json);
    // Must come before the check of `written`: the error rows leave both null, and reading on
    // would open a result that holds no value.
    if (!c.description) {
        EXPECT_FALSE(step);
        return;
    }
    ASSERT_TRUE(step) << step.error().message.toStdString();
    if (!c.written) {
        EXPECT_FALSE(step->has_value());
        return;
    }
    ASSERT_TRUE(step->has_value());
    EXPECT_EQ((*step)->behaviorDrivenDescription(), QString::fromUtf8(c.description));
    // Compares exact bytes, so key order counts and a missing timeout must come back as an
    // explicit null, as in WithoutTimeout.
    EXPECT_EQ(platform::toJson(Value((*step)->toJson())), QByteArray(c.written));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, EnsureNotExistsForms,
    ::testing::Values(
        NotExistsCase{"WithoutTimeout", R"({"testableId":"tid_a"})", "ensure the `tid_a` widget not exists.",
                      R"({"testableId":"tid_a","timeout":null})"},
        NotExistsCase{"WithTimeout", R"({"testableId":"tid_a","timeout":3})",
                      "ensure the `tid_a` widget not exists and fail if it can be found in `3` seconds.",
                      R"({"testableId":"tid_a","timeout":3})"},
        NotExistsCase{"NullTimeout", R"({"testableId":"tid_a","timeout":null})", "ensure the `tid_a` widget not exists.",
                      R"({"testableId":"tid_a","timeout":null})"},
        // A placeholder in the identifier stays as written.
        NotExistsCase{"IdWithPlaceholder", R"({"testableId":"{{timeout}}","timeout":1})",
                      "ensure the `{{timeout}}` widget not exists and fail if it can be found in `1` seconds.",
                      R"({"testableId":"{{timeout}}","timeout":1})"},
        NotExistsCase{"NullValues", "null", "", nullptr},
        NotExistsCase{"IdNotText", R"({"testableId":5})", nullptr, nullptr},
        NotExistsCase{"TimeoutNotWhole", R"({"testableId":"a","timeout":"soon"})", nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EnsureNotExistsRegistration, JoinsTheSharedRegistryBesideTheBuiltIns) {
    TestStepRegistry& registry = AutomationWebApp::registerSteps(TestStepRegistry::shared());
    const auto* entry = registry.find(u"ensure_not_exists"_s);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->title, u"Ensure Not Exists"_s);
    EXPECT_EQ(entry->help, u"Ensures the requested widget not exists with the set id."_s);
    EXPECT_EQ(entry->keys, QStringList{u"testableId"_s});
    // Both kinds must share one form value, so a change to the form of either entry has to be made
    // to both.
    EXPECT_EQ(entry->form, registry.find(u"ensure_exists"_s)->form);
    for (const QString& kind : {u"tap"_s, u"set_value"_s, u"ensure_exists"_s, u"sleep"_s})
        EXPECT_TRUE(registry.find(kind)) << kind.toStdString();
    // An unregistered kind gives no runner step; a registered one is built from its id alone, with
    // the timeout left out.
    EXPECT_FALSE(registry.makeRunnerStep(u"fly"_s, {}));
    EXPECT_TRUE(registry.makeRunnerStep(u"ensure_not_exists"_s, ValueMap{{u"testableId"_s, u"a"_s}}));
}

struct StoredTestCase {
    const char* name;
    const char* json;
    // Read only when `readable` is true; false then means an empty result, not an error.
    bool yieldsTest;
    bool readable = true;
    // Compared only when a test is yielded. The default also covers documents without the field,
    // which count as active, as in Complete.
    bool active = true;
};

class StoredTestDocuments : public ::testing::TestWithParam<StoredTestCase> {};

TEST_P(StoredTestDocuments, YieldATestOnlyWithANameAndSteps) {
    const StoredTestCase& c = GetParam();
    const auto json = platform::parseJson(QByteArrayView(c.json));
    ASSERT_TRUE(json);
    const auto test = PendingTest::fromDynamic(*json, 1234);
    ASSERT_EQ(bool(test), c.readable);
    if (!c.readable) return;
    ASSERT_EQ(test->has_value(), c.yieldsTest);
    if (c.yieldsTest) EXPECT_EQ((*test)->active, c.active);
}

// Missing or empty names and steps give an empty result, while steps of the wrong type, or a step
// without an id, reject the whole document. A step needs no values: NotActive gives only the id.
INSTANTIATE_TEST_SUITE_P(
    Documents, StoredTestDocuments,
    ::testing::Values(
        StoredTestCase{"Complete", R"({"name":"a","steps":[{"id":"tap","values":{"testableId":"x"}}]})", true},
        StoredTestCase{"NotActive", R"({"name":"a","active":false,"steps":[{"id":"tap"}]})", true, true, false},
        StoredTestCase{"NoName", R"({"steps":[{"id":"tap"}]})", false},
        StoredTestCase{"EmptyName", R"({"name":"","steps":[{"id":"tap"}]})", false},
        StoredTestCase{"NoSteps", R"({"name":"a"})", false},
        StoredTestCase{"EmptySteps", R"({"name":"a","steps":[]})", false},
        StoredTestCase{"StaffFieldsIgnored", R"({"name":"a","runOnCI":true,"status":"OK","steps":[{"id":"tap"}]})",
                       true},
        StoredTestCase{"StepsNotAList", R"({"name":"a","steps":"tap"})", false, false},
        StoredTestCase{"StepWithoutKind", R"({"name":"a","steps":[{"values":{}}]})", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct ScreenshotPathCase {
    const char* name;
    std::optional<QString> suite;
    std::optional<QString> test;
    QString expected;
};

class ScreenshotPaths : public ::testing::TestWithParam<ScreenshotPathCase> {};

// A stored name cannot move the picture out of the day's folder.
TEST_P(ScreenshotPaths, StayInTheDaysFolder) {
    const ScreenshotPathCase& c = GetParam();
    // The day comes first and is padded to two digits: 5 March 2026 gives 05-03-2026.
    EXPECT_EQ(TestControllerCustom::screenshotPath(QDate(2026, 3, 5), c.suite, c.test, u"tap"_s), c.expected);
}

// Each slash, backslash, newline or tab becomes one underscore while dots stay, so ../../avatar
// turns into .._.._avatar and remains part of a single path segment. An absent suite or test is
// written as the word null.
INSTANTIATE_TEST_SUITE_P(
    Names, ScreenshotPaths,
    ::testing::Values(
        ScreenshotPathCase{"Plain", u"Smoke"_s, u"Sign in"_s, u"automation/05-03-2026/Smoke:Sign in Step: #tap.png"_s},
        ScreenshotPathCase{"Missing", std::nullopt, std::nullopt, u"automation/05-03-2026/null:null Step: #tap.png"_s},
        ScreenshotPathCase{"Slashes", u"../../avatar"_s, u"a\\b"_s,
                           u"automation/05-03-2026/.._.._avatar:a_b Step: #tap.png"_s},
        ScreenshotPathCase{"ControlCharacters", u"a\nb"_s, u"c\td"_s, u"automation/05-03-2026/a_b:c_d Step: #tap.png"_s}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
