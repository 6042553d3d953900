/*
 * Checks how mode rules are read from stored documents, written back, compared and named for
 * display. Most tests start from one complete document and change or remove a single key, so a
 * failure points at that key. Reading is strict about some fields and lenient about others: a
 * refused document gives an empty result and a log entry, while lenient fields fall back to a
 * default. The display tests build consequence rules and link activities to them by rule id to see
 * which name is shown.
 */
#include "app/model/rule/mode_rule.h"

#include "app/model/activity.h"
#include "app/utils/loc_key.h"
#include "tests/app/model/records2_test_support.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// The zone is fixed to UTC, so the stored instants do not depend on the machine's time zone.
Timestamp ruleUtc(int y, int mo, int d, int h, int mi = 0) {
    return Timestamp::fromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc()));
}

// A readable daily calendar starting on 1 May 2024. Without an argument endDate is stored as null,
// which means the key is present but the calendar has no end.
ValueMap calendarMap(std::optional<Timestamp> end = std::nullopt) {
    return ValueMap{{u"id"_s, Value()},
                    {u"title"_s, Value()},
                    {u"startDate"_s, ruleUtc(2024, 5, 1, 0)},
                    {u"endDate"_s, end ? Value(*end) : Value()},
                    {u"timeSlots"_s, ValueList{ValueMap{{u"id"_s, Value()}, {u"startTime"_s, 0}, {u"endTime"_s, 0}}}},
                    {u"recurrenceType"_s, u"DAILY"_s},
                    {u"recurrenceList"_s, ValueList{}},
                    {u"repeatInterval"_s, 1}};
}

// The baseline document, which must stay readable. Its key order matters too: the write test
// compares it with the order forRequest() produces, so a new field has to be inserted here at the
// same place. The id is absent because it is passed to the reader separately.
ValueMap ruleDocument() {
    return ValueMap{
        {u"enabled"_s, true},
        {u"name"_s, u"School"_s},
        {u"ruleType"_s, u"RESTRICTED"_s},
        {u"priority"_s, 1},
        {u"modes"_s, ValueList{u"ALL"_s}},
        {u"avatars"_s, ValueList{u"a1"_s}},
        {u"devices"_s, ValueList{u"ALL"_s}},
        {u"calendars"_s, ValueList{calendarMap()}},
        {u"userBaseTime"_s, 3600},
        {u"maxAllowedTime"_s, 7200},
        {u"multiplier"_s, 1.0},
        {u"illegalMultiplier"_s, 2.0},
        {u"minutesPerToken"_s, 5.0},
        {u"warning"_s, 300},
        {u"allowConcurrency"_s, false},
        {u"ttl"_s, Value()},
        {u"excludeCalendars"_s, ValueList{}},
    };
}

class ModeRuleTest : public records2_test::LoggingTest {
protected:
    std::optional<ModeRule> read(const ValueMap& document) {
        return ModeRule::fromDocumentSnapshot(u"r1"_s, document, log());
    }
    // Builds a fresh baseline each time, so changes do not carry over between calls in one test;
    // inserting under an existing key replaces its value.
    ValueMap with(const QString& key, const Value& value) {
        ValueMap document = ruleDocument();
        document.insert(key, value);
        return document;
    }
    ValueMap without(QStringView key) {
        ValueMap document = ruleDocument();
        document.remove(key);
        return document;
    }
};

TEST_F(ModeRuleTest, WritesTheSeventeenKeysInOrderAndReadsThemBack) {
    const auto rule = read(ruleDocument());
    ASSERT_TRUE(rule.has_value());
    EXPECT_EQ(rule->id, std::optional<QString>(u"r1"_s));
    const ValueMap written = rule->forRequest();
    EXPECT_EQ(written.keys(), ruleDocument().keys());
    // The id is the document's name, not part of its content, so read() supplies it again below.
    EXPECT_FALSE(written.contains(u"id"));
    // The number type has to survive writing: a priority written as a double would be refused on
    // reading, as the DoublePriority case shows.
    EXPECT_TRUE(written[u"priority"].isInteger());
    EXPECT_TRUE(written[u"multiplier"].isDouble());
    EXPECT_EQ(read(written), rule);
    // The second trip goes through the store's own form as well, which has to keep the same types
    // and nulls.
    EXPECT_EQ(read(storeRoundTrip(u"accounts/acc/mode_rule/r1"_s, written)), rule);
}

struct TypeCase {
    std::optional<Value> stored;  // none: key missing
    std::optional<Value> priority;
    ModeRuleType type;
    qint64 expectedPriority;
};

class ModeRuleTypeTest : public ModeRuleTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(ModeRuleTypeTest, ReadsTheTypeAndItsDefaultPriority) {
    ValueMap document = ruleDocument();
    // The baseline has priority 1, which would hide the default, so it is removed first and put
    // back only for cases that bring their own.
    document.remove(u"priority");
    if (GetParam().priority) document.insert(u"priority"_s, *GetParam().priority);
    if (GetParam().stored) document.insert(u"ruleType"_s, *GetParam().stored);
    else document.remove(u"ruleType");
    const auto rule = read(document);
    ASSERT_TRUE(rule.has_value());
    EXPECT_EQ(rule->ruleType, GetParam().type);
    EXPECT_EQ(rule->priority, GetParam().expectedPriority);
}

// A missing type and a stored null both mean ALLOWED, and letter case is ignored. Without a stored
// priority, RESTRICTED gets 1 and ALLOWED 0; a stored one wins even when it disagrees with the
// type, as RESTRICTED with 0 shows.
INSTANTIATE_TEST_SUITE_P(
    Types, ModeRuleTypeTest,
    ::testing::Values(TypeCase{std::nullopt, std::nullopt, ModeRuleType::ALLOWED, 0},
                      TypeCase{Value(), std::nullopt, ModeRuleType::ALLOWED, 0},
                      TypeCase{Value(u"restricted"_s), std::nullopt, ModeRuleType::RESTRICTED, 1},
                      TypeCase{Value(u"Allowed"_s), std::nullopt, ModeRuleType::ALLOWED, 0},
                      TypeCase{Value(u"RESTRICTED"_s), Value(0), ModeRuleType::RESTRICTED, 0},
                      TypeCase{Value(u"ALLOWED"_s), Value(2), ModeRuleType::ALLOWED, 2}));

// Falling back to ALLOWED is right only for an absent type. An unknown word drops the whole rule,
// and the log entry has to contain that word so the document can be found.
TEST_F(ModeRuleTest, RefusesATypeItDoesNotKnowInsteadOfGrantingTime) {
    EXPECT_FALSE(read(with(u"ruleType"_s, u"BLOCKED"_s)).has_value());
    ASSERT_EQ(loggedErrors().size(), 1);
    EXPECT_TRUE(loggedErrors().front().contains(u"BLOCKED"_s));
}

TEST_F(ModeRuleTest, AMissingMultiplierCountsTimeFully) {
    // The default is 1.0 rather than 0, because 0 would make all time free. Absent and null are
    // treated alike, while a whole number or a numeric text is converted.
    EXPECT_EQ(read(without(u"multiplier"))->multiplier, 1.0);
    EXPECT_EQ(read(with(u"multiplier"_s, Value()))->multiplier, 1.0);
    EXPECT_EQ(read(with(u"multiplier"_s, 0))->multiplier, 0.0);  // free time only when the rule says so
    EXPECT_EQ(read(with(u"multiplier"_s, u"0.5"_s))->multiplier, 0.5);
    EXPECT_EQ(ModeRule::instance().multiplier, 1.0);
}

struct LenientCase {
    Value stored;
    qint64 expected;
};

class ModeRuleLenientTest : public ModeRuleTest, public ::testing::WithParamInterface<LenientCase> {};

// This field never makes the rule unreadable: whatever cannot be read as a whole number gives 0.
TEST_P(ModeRuleLenientTest, ReadsWholeSecondsFromTheValuesText) {
    EXPECT_EQ(read(with(u"userBaseTime"_s, GetParam().stored))->userBaseTime, GetParam().expected);
}

// Spaces around the digits are accepted. Doubles are not: 3600.5 is not cut to 3600, and even
// 3600.0 gives 0.
INSTANTIATE_TEST_SUITE_P(Values, ModeRuleLenientTest,
                         ::testing::Values(LenientCase{3600, 3600}, LenientCase{u"3600"_s, 3600},
                                           LenientCase{u" 3600 "_s, 3600}, LenientCase{3600.5, 0},
                                           LenientCase{3600.0, 0}, LenientCase{u"an hour"_s, 0},
                                           LenientCase{Value(), 0}));

struct BrokenRuleCase {
    const char* name;
    QString key;
    std::optional<Value> value;  // none: removed
};

// Faults that cost the whole rule, in contrast to the lenient fields above. Each case spoils one
// key of an otherwise readable document.
class BrokenRuleTest : public ModeRuleTest, public ::testing::WithParamInterface<BrokenRuleCase> {};

TEST_P(BrokenRuleTest, IsLeftOutAndLogged) {
    const auto document = GetParam().value ? with(GetParam().key, *GetParam().value) : without(GetParam().key);
    EXPECT_FALSE(read(document).has_value());
    // Exactly one entry is expected, so a fault must not be logged again on its way out of nested
    // reading.
    ASSERT_EQ(loggedErrors().size(), 1);
    EXPECT_EQ(loggedExtras().front().value(u"className"), Value(u"ModeRule"_s));
    EXPECT_EQ(loggedExtras().front().value(u"methodName"), Value(u"fromDocumentSnapshot"_s));
}

// The list cases cover both levels: the field not being a list, and a list holding an element of
// the wrong type. An exemption needs an avatarId, and its dateString must be text if it is given.
INSTANTIATE_TEST_SUITE_P(
    Documents, BrokenRuleTest,
    ::testing::Values(BrokenRuleCase{"NoName", u"name"_s, std::nullopt},
                      BrokenRuleCase{"NumericName", u"name"_s, Value(5)},
                      BrokenRuleCase{"NoModes", u"modes"_s, std::nullopt},
                      BrokenRuleCase{"AvatarsNotAList", u"avatars"_s, Value(u"a1"_s)},
                      BrokenRuleCase{"DeviceNotAText", u"devices"_s, Value(ValueList{1})},
                      BrokenRuleCase{"TextEnabled", u"enabled"_s, Value(u"yes"_s)},
                      BrokenRuleCase{"DoublePriority", u"priority"_s, Value(1.0)},
                      BrokenRuleCase{"TextTtl", u"ttl"_s, Value(u"tomorrow"_s)},
                      BrokenRuleCase{"CalendarsNotAList", u"calendars"_s, Value(u"daily"_s)},
                      BrokenRuleCase{"CalendarNotAMap", u"calendars"_s, Value(ValueList{u"daily"_s})},
                      BrokenRuleCase{"ExemptionWithoutAvatar", u"excludeCalendars"_s,
                                     Value(ValueList{ValueMap{{u"dateString"_s, u"2024-05-01"_s}}})},
                      BrokenRuleCase{"ExemptionDateNotText", u"excludeCalendars"_s,
                                     Value(ValueList{ValueMap{{u"avatarId"_s, u"a1"_s}, {u"dateString"_s, 5}}})},
                      BrokenRuleCase{"ExemptionNotAMap", u"excludeCalendars"_s, Value(ValueList{u"a1"_s})}),
    [](const auto& info) { return std::string(info.param.name); });

// An exemption holds its day either as text under dateString or as a timestamp under date. Both
// are read, but only dateString is written.
TEST_F(ModeRuleTest, ReadsBothFormsOfExemptionAndWritesTheNewOne) {
    const auto rule = read(with(u"excludeCalendars"_s,
                                ValueList{ValueMap{{u"avatarId"_s, u"a1"_s}, {u"dateString"_s, Value()}},
                                          ValueMap{{u"avatarId"_s, u"a2"_s}, {u"date"_s, ruleUtc(2024, 3, 4, 22)}},
                                          ValueMap{{u"avatarId"_s, u"a3"_s}, {u"dateString"_s, u"2024-06-01"_s}}}));
    ASSERT_TRUE(rule.has_value());
    ASSERT_EQ(rule->excludeCalendars.size(), 3u);
    EXPECT_EQ(rule->excludeCalendars[0], ModeRuleExemption(u"a1"_s, std::nullopt));
    // The timestamp is 22:00 UTC on 4 March, yet the day read is 5 March: the conversion does not
    // use the UTC day.
    EXPECT_EQ(rule->excludeCalendars[1], ModeRuleExemption(u"a2"_s, u"2024-03-05"_s));
    const ValueList written = *rule->forRequest()[u"excludeCalendars"].asList();
    EXPECT_EQ(written[1], Value(ValueMap{{u"avatarId"_s, u"a2"_s}, {u"dateString"_s, u"2024-03-05"_s}}));
    // No day at all is kept as null instead of being dropped or replaced by a date.
    EXPECT_TRUE(written[0][u"dateString"].isNull());
}

// A calendar that is a map but lacks its start is skipped and its neighbour kept, whereas an
// element that is no map at all refuses the rule, as CalendarNotAMap shows.
TEST_F(ModeRuleTest, LeavesOutCalendarsThatFailOnTheirOwn) {
    ValueMap broken = calendarMap();
    broken.remove(u"startDate");
    const auto rule = read(with(u"calendars"_s, ValueList{broken, calendarMap()}));
    ASSERT_TRUE(rule.has_value());
    EXPECT_EQ(rule->calendars.size(), 1u);
    ASSERT_EQ(loggedExtras().size(), 1u);
    // The entry names Calendar, not ModeRule, since the rule itself was read.
    EXPECT_EQ(loggedExtras().front().value(u"className"), Value(u"Calendar"_s));
    // Null reads as an empty list, although text in the same place refuses the rule.
    EXPECT_EQ(read(with(u"calendars"_s, Value()))->calendars.size(), 0u);
}

TEST(ModeRuleValues, StartingPointsAndOrdering) {
    const ModeRule editor = ModeRule::instance();
    EXPECT_FALSE(editor.id.has_value());
    EXPECT_EQ(editor.ruleType, ModeRuleType::ALLOWED);
    EXPECT_EQ(editor.minutesPerToken, 5);
    EXPECT_TRUE(editor.allowConcurrency);
    // The argument becomes the rule's id; activities refer to it through consequencesModeRuleId,
    // which the display tests below rely on.
    const ModeRule consequence = ModeRule::restrictedInstance(u"x"_s);
    EXPECT_EQ(consequence.priority, 1);
    EXPECT_EQ(consequence.multiplier, 0);
    EXPECT_EQ(consequence.minutesPerToken, 0);
    EXPECT_FALSE(consequence.allowConcurrency);

    // Ordering goes by priority, here 0 before 1. A result of 0 does not mean equal rules: the
    // copy on the next line differs in name.
    EXPECT_LT(editor.compareTo(consequence), 0);
    EXPECT_EQ(consequence.compareTo(consequence.copyWith({.name = u"other"_s})), 0);
    // Changing the type keeps the priority.
    EXPECT_EQ(editor.copyWith({.ruleType = ModeRuleType::RESTRICTED}).priority, 0);
    // Exemptions take part in equality, so a change to them alone is noticed.
    EXPECT_NE(editor, editor.copyWith({.excludeCalendars = std::vector{ModeRuleExemption(u"a"_s, std::nullopt)}}));

    EXPECT_EQ(ModeRuleTypeExtension::title(ModeRuleType::RESTRICTED), u"Restricted"_s);
    EXPECT_EQ(toString(ModeRuleType::ALLOWED), u"ModeRuleType.ALLOWED"_s);
    EXPECT_EQ(_ModeRuleTypeParser::toModeRuleTypeEnum(u"aLLowed"_s), ModeRuleType::ALLOWED);
    // Only whole words match; a shortened one gives no type, so the caller can tell it from a
    // known one.
    EXPECT_EQ(_ModeRuleTypeParser::toModeRuleTypeEnum(u"ALLOW"_s), std::nullopt);
}

TEST(ModeRuleValues, SelectsListedRecordsAndConsequences) {
    struct Item {
        QString id;
    };
    // A specific id and "ALL" stand side by side, so the two uses of the list can be told apart:
    // getModes() compares ids literally, while getConsequencesType() treats "ALL" as every mode.
    ModeRule rule = ModeRule::instance().copyWith({.modes = QStringList{u"m2"_s, u"ALL"_s}});
    const std::vector<Item> all{{u"m1"_s}, {u"m2"_s}, {u"ALL"_s}};
    const auto picked = rule.getModes(all);
    ASSERT_EQ(picked.size(), 2u);  // ids listed; "ALL" only matches an item literally named so
    EXPECT_EQ(picked[0].id, u"m2"_s);
    EXPECT_EQ(rule.getConsequencesType(), ConsequencesType::BLOCK_ALL_MODES);
    EXPECT_EQ(rule.copyWith({.modes = QStringList{u"m1"_s}}).getConsequencesType(), ConsequencesType::BLOCK_SOME_MODES);
    // Only the name differs between these two rules, so it is the name that marks a rule as the
    // consequence of an activity.
    EXPECT_TRUE(rule.copyWith({.name = u"Blocked \"Tidy\""_s}).isConsequencesForActivity());
    EXPECT_FALSE(rule.isConsequencesForActivity());
}

class ModeRuleDisplayTest : public records2_test::LoggingTest {
protected:
    // These replacement texts differ from the stored names, so a translated result cannot be
    // mistaken for the raw name. The activity's name goes where the braces stand.
    records2_test::ScopedTexts texts{{{u"mode_rule_static::Temporary Access Pass"_s, u"Access pass"_s},
                                      {u"mode_rule_static::Blocked in Device Settings"_s, u"Blocked here"_s},
                                      {u"page_activity::consequences_block_msg"_s, u"Blocked until \"{}\" is done"_s},
                                      {u"page_activity::consequences_approval_required_msg"_s,
                                       u"Waiting for \"{}\" to be approved"_s}}};

    // A consequence rule with one calendar. The calendar is dereferenced without a check, so
    // calendarMap() has to stay readable. The calendar matters: the last test shows that a rule
    // without one is named differently.
    ModeRule rule(const QString& name, std::optional<Timestamp> end = std::nullopt) {
        ModeRule made = ModeRule::restrictedInstance(u"r1"_s).copyWith({.name = name});
        Calendar calendar = *Calendar::fromDocumentSnapshot(calendarMap(end), log());
        made.calendars = {calendar};
        return made;
    }
    // The link to a rule is the id "r1", the same one that rule() uses; changing one without the
    // other would make the lookup find nothing.
    Activity activity(ActivityStatusEnum status, const QString& name) {
        Activity a;
        a.consequencesModeRuleId = u"r1"_s;
        a.status = status;
        a.instance.name = name;
        return a;
    }
};

// System rules are recognised by their exact stored English name, which therefore must not be
// translated when saved. Other names are shown as they are.
TEST_F(ModeRuleDisplayTest, NamesSystemRulesInTheUsersLanguage) {
    EXPECT_EQ(rule(u"Temporary Access Pass"_s, ruleUtc(2024, 5, 1, 18)).getDisplayName({}), u"Access pass"_s);
    EXPECT_EQ(rule(u"Blocked in Device Settings"_s).getDisplayName({}), u"Blocked here"_s);
    EXPECT_EQ(rule(u"Homework"_s).getDisplayName({}), u"Homework"_s);
}

TEST_F(ModeRuleDisplayTest, NamesConsequenceRulesAfterTheirActivity) {
    const ModeRule consequence = rule(u"Blocked until \"Tidy\" is done"_s);
    // The stored name quotes "Tidy" but the result says "Tidy room": the title comes from the
    // linked activity's current name, not from the text saved in the rule.
    EXPECT_EQ(consequence.getDisplayName({activity(ActivityStatusEnum::due, u"Tidy room"_s)}),
              u"Blocked until \"Tidy room\" is done"_s);
    // Once the activity is approved, or when none refers to this rule, the stored name is shown
    // unchanged.
    EXPECT_EQ(consequence.getDisplayName({activity(ActivityStatusEnum::approved, u"Tidy room"_s)}),
              consequence.name);
    Activity other = activity(ActivityStatusEnum::due, u"Other"_s);
    other.consequencesModeRuleId = u"r2"_s;
    EXPECT_EQ(consequence.getDisplayName({other}), consequence.name);
    // approval_required counts as complete, so it is named by the approval text.
    EXPECT_EQ(consequence.getDisplayName({activity(ActivityStatusEnum::approval_required, u"Tidy room"_s)}),
              u"Waiting for \"Tidy room\" to be approved"_s);
}

// The two system names differ here: the access pass is translated only when the rule has a
// calendar, while the device settings name is translated without one.
TEST_F(ModeRuleDisplayTest, ARuleWithoutCalendarsShowsItsName) {
    ModeRule bare = ModeRule::instance().copyWith({.name = u"Temporary Access Pass"_s});
    EXPECT_EQ(bare.getDisplayName({}), u"Temporary Access Pass"_s);
    EXPECT_EQ(bare.copyWith({.name = u"Blocked in Device Settings"_s}).getDisplayName({}), u"Blocked here"_s);
}

}  // namespace
