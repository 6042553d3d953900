/*
 * Checks the parts from which activity records are built: the content with its checklist,
 * reminders, step counts and the editable checklist rows. The content and step readers throw
 * RecordFormatError on a malformed map, which leaves the decision to the enclosing record, while
 * the reminder list logs a bad entry and goes on. The content helper supplies the smallest valid
 * map, and the tests change single keys of it to reach each case.
 */
#include "app/model/activity_instance.h"
#include "app/model/check.h"
#include "app/model/reminder.h"
#include "app/model/steps_reward.h"

#include "app/model/record_fields.h"
#include "tests/app/model/records2_test_support.h"

#include <QLineEdit>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// Entries of extra replace the defaults of the same key, so a test names just what differs from a
// valid content map.
ValueMap content(ValueMap extra = {}) {
    ValueMap map{{u"autoApproval"_s, true}, {u"checklist"_s, ValueMap{}}, {u"multiply"_s, 2},
                 {u"name"_s, u"Read"_s},    {u"quantity"_s, 3}};
    for (const auto& [key, value] : extra) map.insert(key, value);
    return map;
}

// One entry of the ordered checklist form: the text under first, the tick under second, where a
// null means that no tick was stored.
ValueMap item(const QString& text, const Value& checked) {
    return ValueMap{{u"first"_s, text}, {u"second"_s, checked}};
}

TEST(ActivityInstanceTest, ReadsBothChecklistFormsAndWritesTheOrderedOne) {
    // Both forms are read into one list, the entries of the map first: one from checklist and two
    // from checklistOrdered make three.
    const ActivityInstance read = ActivityInstance::fromJson(
        content({{u"checklist"_s, ValueMap{{u"Pack bag"_s, true}}},
                 {u"checklistOrdered"_s, ValueList{item(u"Shoes"_s, Value()), item(u"Coat"_s, false)}}}));
    ASSERT_EQ(read.checklist.size(), 3u);
    EXPECT_EQ(read.checklist[0], ChecklistItem(u"Pack bag"_s, true));
    EXPECT_EQ(read.checklist[1], ChecklistItem(u"Shoes"_s, std::nullopt));
    const ValueMap written = read.forRequest();
    EXPECT_EQ(written.keys(), (QList<QString>{u"autoApproval"_s, u"checklist"_s, u"checklistOrdered"_s, u"multiply"_s,
                                              u"name"_s, u"description"_s, u"img"_s, u"quantity"_s,
                                              u"localizedName"_s, u"localizedDescription"_s, u"requireEvidence"_s,
                                              u"noBonus"_s}));
    // The map form is written empty because reading joins both forms. Had Pack bag stayed in it as
    // well, the next read would give four items instead of three.
    EXPECT_TRUE(written[u"checklist"].asMap()->isEmpty());
    EXPECT_EQ(written[u"checklistOrdered"].asList()->size(), 3u);
    EXPECT_EQ(ActivityInstance::fromJson(written), read);
}

// A case without a value removes the key; otherwise the value replaces the valid one.
struct BrokenContentCase {
    const char* name;
    QString key;
    std::optional<Value> value;
};

class BrokenContentTest : public ::testing::TestWithParam<BrokenContentCase> {};

TEST_P(BrokenContentTest, FailsForTheEnclosingRecord) {
    ValueMap map = content();
    if (GetParam().value) map.insert(GetParam().key, *GetParam().value);
    else map.remove(GetParam().key);
    EXPECT_THROW(ActivityInstance::fromJson(map), RecordFormatError);
}

// Types are taken strictly: the content map's multiply of 2 is valid, but the double 2.0 is
// refused, and a tick must be a flag and not a text such as yes.
INSTANTIATE_TEST_SUITE_P(Maps, BrokenContentTest,
                         ::testing::Values(BrokenContentCase{"NoChecklist", u"checklist"_s, std::nullopt},
                                           BrokenContentCase{"NoName", u"name"_s, std::nullopt},
                                           BrokenContentCase{"DoubleMultiply", u"multiply"_s, Value(2.0)},
                                           BrokenContentCase{"TextApproval", u"autoApproval"_s, Value(u"no"_s)},
                                           BrokenContentCase{"FlagAsText", u"checklist"_s,
                                                             Value(ValueMap{{u"a"_s, u"yes"_s}})}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ActivityInstanceTest, KeepsBuiltInNamesFollowingTheLanguage) {
    records2_test::ScopedTexts texts({{u"activities::read"_s, u"Reading"_s}});
    // An empty name together with a localizedName means that the shown name comes from the text
    // table.
    ActivityInstance builtIn = ActivityInstance::fromJson(content({{u"name"_s, u""_s},
                                                                   {u"localizedName"_s, u"activities::read"_s}}));
    EXPECT_EQ(builtIn.displayName(), u"Reading"_s);
    EXPECT_FALSE(builtIn.isNameOverridden());
    // Typing the name that is already shown must not freeze it in one language, so after trimming
    // it is compared with the shown text and stored as empty if equal.
    EXPECT_EQ(builtIn.copyWith({.name = u"Reading"_s}).name, QString());
    EXPECT_EQ(builtIn.copyWith({.name = u"  Reading  "_s}).name, QString());
    EXPECT_EQ(builtIn.copyWith({.name = u"Comics"_s}).displayName(), u"Comics"_s);

    ActivityInstance own = ActivityInstance::fromJson(content());
    EXPECT_EQ(own.copyWith({.name = u"  Read  "_s}).name, u"Read"_s);
    // The optional is nested: leaving img out keeps the picture, while passing an empty inner
    // optional clears it.
    EXPECT_EQ(own.copyWith({.img = std::optional<QString>(u"pic"_s)}).img, std::optional<QString>(u"pic"_s));
    EXPECT_FALSE(own.copyWith({.img = std::optional<QString>(u"pic"_s)})
                     .copyWith({.img = std::optional<QString>()})
                     .img.has_value());
    EXPECT_EQ(ActivityInstance::empty().displayName(), QString());
}

class ReminderTest : public records2_test::LoggingTest {};

TEST_F(ReminderTest, ReadsValidRemindersAndLogsTheOthers) {
    // The second value is the text 60 and not a number, so that entry is logged and dropped while
    // the first is kept.
    const Value stored = ValueList{ValueMap{{u"title"_s, u"15 min"_s}, {u"value"_s, 15}},
                                   ValueMap{{u"title"_s, u"1 h"_s}, {u"value"_s, u"60"_s}}};
    const auto reminders = Reminder::fromDocumentSnapshotAsList(&stored, log());
    ASSERT_EQ(reminders.size(), 1u);
    EXPECT_EQ(reminders[0].value, 15);
    ASSERT_EQ(loggedErrors().size(), 1);
    EXPECT_EQ(loggedExtras().front().value(u"className"), Value(u"Reminder"_s));
    // A null pointer stands for an absent field and gives an empty list; a stored value that is
    // not a list throws.
    EXPECT_TRUE(Reminder::fromDocumentSnapshotAsList(nullptr, log()).empty());
    const Value notAList = u"x"_s;
    EXPECT_THROW(Reminder::fromDocumentSnapshotAsList(&notAList, log()), RecordFormatError);
    // Equality goes by the value alone, so two reminders with different titles count as the same.
    EXPECT_EQ((Reminder{u"a"_s, 5}), (Reminder{u"b"_s, 5}));
    EXPECT_EQ(Reminder({u"a"_s, 5}).forRequest(), (ValueMap{{u"title"_s, u"a"_s}, {u"value"_s, 5}}));
}

TEST(StepsRewardTest, ReadsCountsAndComparesWithoutTheTime) {
    const StepsReward steps = StepsReward::fromJson(ValueMap{{u"totalSteps"_s, 5000}, {u"tokens"_s, Value()}});
    EXPECT_EQ(steps.totalSteps, 5000);
    EXPECT_EQ(steps.tokens, 0);
    EXPECT_EQ(steps, steps.copyWith({.updatedAt = platform::Timestamp{100, 0}}));
    EXPECT_EQ(StepsReward::fromJson(steps.forRequest()), steps);
    // Counts must be whole numbers. A null reads as 0, but a fraction is an error and is not
    // rounded.
    EXPECT_THROW(StepsReward::fromJson(ValueMap{{u"tokens"_s, 1.5}}), RecordFormatError);
}

TEST(CheckTest, CopiesKeepTheRowAndMayClearTheFlag) {
    // The instant is in microseconds, so 1'000'000 is one second after 1970. The row holds a
    // QLineEdit, which needs a running QApplication.
    const Check row(Check::newRowKey(1'000'000), std::make_shared<QLineEdit>(u"Shoes"_s), true);
    // The key is a time-based UUID of the given instant; keys made at the same instant
    // still differ, and a later instant gives a later time.
    const QUuid key(row.rowKey());
    EXPECT_EQ(key.version(), QUuid::Time);
    EXPECT_EQ(key.variant(), QUuid::DCE);
    const QString again = Check::newRowKey(1'000'000);
    EXPECT_NE(again, row.rowKey());
    // Puts the 60-bit time of the UUID together again: the low 12 bits of data3 are the highest
    // part, data2 the middle and data1 the lowest. The mask drops the version number that shares
    // data3.
    const auto timeOf = [](const QString& text) {
        const QUuid uuid(text);
        return (quint64(uuid.data3 & 0x0FFF) << 48) | (quint64(uuid.data2) << 32) | uuid.data1;
    };
    // A second key for the same instant moves one tick on, which is what keeps the two apart.
    EXPECT_EQ(timeOf(again), timeOf(row.rowKey()) + 1);
    // 1970 in 100-nanosecond ticks of the Gregorian calendar, plus one second.
    const QString earlier = Check::newRowKey(1'000'000'000'000);
    const QString later = Check::newRowKey(1'000'000'000'000 + 1'000'000);
    EXPECT_EQ(timeOf(later) - timeOf(earlier), 10'000'000u);
    EXPECT_EQ(timeOf(row.rowKey()), 0x01B21DD213814000ULL + 10'000'000u);
    // The new flag comes from a callable so that an empty result can clear it; without a callable
    // the copy keeps the old flag.
    const Check cleared = row.copyWith([] { return std::optional<bool>(); });
    EXPECT_EQ(cleared.rowKey(), row.rowKey());
    EXPECT_EQ(cleared.name(), row.name());
    EXPECT_FALSE(cleared.value().has_value());
    EXPECT_EQ(row.copyWith().value(), std::optional<bool>(true));
    EXPECT_EQ(row.toString(), u"Check{rowKey: "_s + row.rowKey() + u", name: Shoes, value: true}"_s);
}

}  // namespace
