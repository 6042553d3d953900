/*
 * Checks that an automation test record is read from a value map with defaults, written back
 * unchanged, and refused when a field has the wrong kind. The record keeps its status as plain
 * text; turning such text into the enum is a separate step, checked at the end.
 */
#include "app/enum/automation_test_status.h"
#include "app/model/automation/automation_test.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// A null name is treated like a missing one. The closing comparison ties the reader's defaults to
// those of a freshly made record, so changing one side alone breaks it.
TEST(AutomationTestRecord, MissingAndNullFieldsTakeTheDefaults) {
    const auto test = AutomationTest::fromDocumentSnapshot(u"t1"_s, ValueMap{{u"name"_s, Value()}});
    ASSERT_TRUE(test);
    EXPECT_EQ(test->id, u"t1"_s);
    EXPECT_EQ(test->name, QString());
    EXPECT_EQ(test->suiteName, QString());
    EXPECT_FALSE(test->runOnCI);
    EXPECT_FALSE(test->active);
    EXPECT_EQ(test->version, 0);
    EXPECT_EQ(test->timestamp, 0);
    EXPECT_TRUE(test->steps.empty());
    EXPECT_EQ(test->status, u"PENDING"_s);
    AutomationTest made;
    made.id = u"t1"_s;
    EXPECT_EQ(*test, made);
}

TEST(AutomationTestRecord, ReadsEveryFieldAndWritesThemBack) {
    const ValueList steps{Value(ValueMap{{u"id"_s, u"tap"_s}, {u"values"_s, ValueMap{{u"testableId"_s, u"x"_s}}}})};
    const ValueMap data{{u"name"_s, u"Login"_s}, {u"suiteName"_s, u"Smoke"_s}, {u"runOnCI"_s, true},
                        {u"active"_s, true},     {u"version"_s, 3},            {u"timestamp"_s, 1700000000000},
                        {u"steps"_s, steps},     {u"status"_s, u"ok"_s}};
    const auto test = AutomationTest::fromDocumentSnapshot(u"t2"_s, data);
    ASSERT_TRUE(test);
    EXPECT_EQ(test->status, u"ok"_s);
    EXPECT_EQ(test->version, 3);
    // Comparing whole maps shows that the status stays "ok" in lower case and that the steps pass
    // through unaltered.
    EXPECT_EQ(Value(test->forRequest()), Value(data));
    AutomationTest other = *test;
    other.steps = {};
    EXPECT_FALSE(other == *test);
}

// Nothing is converted: the text "2" is no version and the number 1 is no flag. The key is printed
// on failure to show which case of the loop broke.
TEST(AutomationTestRecord, AFieldOfAnotherKindFailsTheRead) {
    for (const auto& [key, value] : std::vector<std::pair<QString, Value>>{
             {u"name"_s, Value(5)}, {u"version"_s, Value(u"2"_s)}, {u"steps"_s, Value(u"[]"_s)}, {u"runOnCI"_s, Value(1)}})
        EXPECT_FALSE(AutomationTest::fromDocumentSnapshot(u"t"_s, ValueMap{{key, value}})) << key.toStdString();
}

TEST(AutomationTestStatusNames, MatchWithoutRegardToCase) {
    EXPECT_EQ(toAutomationTestStatus(u"ok"), AutomationTestStatus::OK);
    EXPECT_EQ(toAutomationTestStatus(u"UPDATE_REQUITED"), AutomationTestStatus::UPDATE_REQUITED);
    // An unknown name gives no value instead of a default status.
    EXPECT_EQ(toAutomationTestStatus(u"DONE"), std::nullopt);
    EXPECT_EQ(toString(AutomationTestStatus::FAILED), u"AutomationTestStatus.FAILED"_s);
}

}  // namespace
