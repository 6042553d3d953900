/*
 * Checks the catalogue templates from which activities are made: reading and writing them, the
 * placeholder that replaces an unreadable document, name generation, and deriving a template from
 * an activity. A placeholder keeps its mark through copies and refuses to be written, so a failed
 * read cannot overwrite the stored record. The fixture's read passes the test's log, which the
 * placeholder test then expects to be empty.
 */
#include "app/model/activity_template.h"

#include "app/model/activity.h"
#include "tests/app/model/records2_test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// A valid document to start from. The amounts are integers and the tag is repeated on purpose, as
// the tests check what reading makes of both.
ValueMap templateDocument() {
    return ValueMap{{u"bonuses"_s, ValueMap{{u"additionalGems"_s, 1}, {u"additionalTokens"_s, 2}}},
                    {u"duration"_s, 30},
                    {u"linkedSmartIds"_s, ValueList{u"avat_a"_s}},
                    {u"reward"_s, ValueMap{{u"tokens"_s, 5}, {u"gems"_s, 1}}},
                    {u"template"_s, ValueMap{{u"autoApproval"_s, false}, {u"checklist"_s, ValueMap{}},
                                             {u"multiply"_s, 1}, {u"name"_s, u"Tidy room"_s}, {u"quantity"_s, 0}}},
                    {u"tags"_s, ValueList{u"chore"_s, u"chore"_s}}};
}

class ActivityTemplateTest : public records2_test::LoggingTest {
protected:
    ActivityTemplate read(const ValueMap& document) {
        return ActivityTemplate::fromDocumentSnapshot(u"t1"_s, document, log());
    }
};

TEST_F(ActivityTemplateTest, ReadsAndWritesTheCatalogueItem) {
    const ActivityTemplate item = read(templateDocument());
    ASSERT_FALSE(item.isPlaceholder());
    ASSERT_TRUE(item.bonuses.has_value());
    EXPECT_EQ(item.bonuses->additionalGems, 1);
    EXPECT_EQ(item.bonuses->additionalTokens, 2);
    // The repeated tag is read once.
    EXPECT_EQ(item.tags, QStringList{u"chore"_s});
    const auto written = item.forRequest();
    ASSERT_TRUE(written.hasValue());
    EXPECT_EQ(written->keys(), (QList<QString>{u"bonuses"_s, u"duration"_s, u"linkedSmartIds"_s, u"reward"_s,
                                               u"rewardId"_s, u"rewardName"_s, u"template"_s, u"tags"_s,
                                               u"calendars"_s}));
    // The integers 1 and 2 of the document come back as doubles.
    EXPECT_EQ((*written)[u"bonuses"], Value(ValueMap{{u"additionalGems"_s, 1.0}, {u"additionalTokens"_s, 2.0}}));
    EXPECT_EQ(read(storeRoundTrip(u"accounts/acc/activity_templates/t1"_s, *written)), item);
}

TEST_F(ActivityTemplateTest, AMissingDurationGivesAPlaceholderThatIsNeverWritten) {
    ValueMap document = templateDocument();
    document.remove(u"duration");
    const ActivityTemplate item = read(document);
    ASSERT_TRUE(item.isPlaceholder());
    // The placeholder carries the error text in rewardName, where a list of templates can show it.
    EXPECT_TRUE(item.rewardName->startsWith(u"Error: "_s));
    EXPECT_TRUE(item.linkedSmartIds.isEmpty());
    EXPECT_FALSE(item.reward.has_value());
    EXPECT_FALSE(item.forRequest().hasValue());
    // Supplying the missing duration does not lift the mark: the other fields of the placeholder
    // never came from the document.
    EXPECT_FALSE(item.copyWith({.duration = 5}).forRequest().hasValue());
    EXPECT_TRUE(loggedErrors().isEmpty());
}

TEST_F(ActivityTemplateTest, AnActivityThatCouldNotBeReadMakesNoTemplate) {
    const Activity placeholder = Activity::fromDocumentSnapshot(u"a1"_s, ValueMap{}, log());
    // An empty document lacks the required fields, which makes the activity a placeholder.
    ASSERT_TRUE(placeholder.isPlaceholder());
    EXPECT_FALSE(placeholder.getActivityTemplate({}).has_value());
    // Not even once an editor has given it what a save asks for.
    const Activity edited = placeholder.copyWith(
        {.id = placeholder.id, .belongSmartIds = QStringList{u"avat_a"_s}, .reward = ActivityReward(0, 1, 0, 5)});
    EXPECT_FALSE(edited.forRequest().hasValue());
    EXPECT_FALSE(edited.getActivityTemplate({}).has_value());
}

TEST(ActivityTemplateValues, WritesZeroAmountsWithoutARewardAndIgnoresCalendarsInEquality) {
    ActivityTemplate bare;
    const auto written = bare.forRequest();
    // A template without a reward writes four zero amounts, where an activity without one writes
    // null.
    EXPECT_EQ((*written)[u"reward"], Value(ActivityReward().forRequest()));
    ActivityTemplate scheduled = bare;
    scheduled.calendars.push_back(Calendar::instanceDaily(platform::Timestamp{1000, 0}));
    // Two templates that differ in their calendars alone compare equal, so equality cannot be used
    // to detect a changed schedule.
    EXPECT_EQ(bare, scheduled);
    EXPECT_FALSE(bare.copyWith({.id = std::optional<QString>(u"x"_s)}).copyWith({.id = std::optional<QString>()}).id);
    // The id f matches the entry acc_f, so the prefix is added before comparing. No account id
    // matches nothing.
    EXPECT_TRUE(bare.copyWith({.linkedSmartIds = QStringList{u"acc_f"_s}}).linkedToAccountId(u"f"_s));
    EXPECT_FALSE(bare.linkedToAccountId(std::nullopt));
}

Activity named(const QString& name) {
    Activity activity;
    activity.instance.name = name;
    return activity;
}

TEST(ActivityTemplateValues, GeneratesANameNoActivityShows) {
    // Read and Read 2 are taken, so the number goes up to 3. The comparison respects case: an
    // activity called read leaves Read free.
    EXPECT_EQ(ActivityTemplate::generateUniqueActivityName(u"Read"_s, 1, {named(u"Read"_s), named(u"Read 2"_s)}),
              u"Read 3"_s);
    EXPECT_EQ(ActivityTemplate::generateUniqueActivityName(u"Read"_s, 1, {named(u"read"_s)}), u"Read"_s);
    EXPECT_EQ(ActivityTemplate::generateUniqueActivityName(u"Read"_s, 1, {}), u"Read"_s);
}

TEST(ActivityTemplateValues, FindsOrMakesTheTemplateOfAnActivity) {
    ActivityTemplate linked;
    linked.id = u"t1"_s;
    linked.templateContent.name = u"Tidy room"_s;
    linked.reward = ActivityReward(0, 1, 0, 5);
    linked.linkedSmartIds = {u"avat_a"_s};

    // The name differs from the template's in case and outer spaces and still matches, and the
    // reward is equal, so this activity belongs to the linked template.
    Activity activity;
    activity.instance.name = u" tidy ROOM "_s;
    activity.reward = ActivityReward(0, 1, 0, 5);
    activity.belongSmartIds = {u"avat_a"_s, u"avat_b"_s};
    const auto widened = activity.getActivityTemplate({linked});
    ASSERT_TRUE(widened.has_value());
    // The activity has avat_b, which the template lacks, so a widened template is returned. The
    // activity's list is appended as it is, which is why avat_a occurs twice.
    EXPECT_EQ(widened->linkedSmartIds, (QStringList{u"avat_a"_s, u"avat_a"_s, u"avat_b"_s}));

    activity.belongSmartIds = {u"avat_a"_s};
    // With avat_a alone there is nothing to add, so there is no template to save.
    EXPECT_FALSE(activity.getActivityTemplate({linked}).has_value());

    // The name still matches, but 6 tokens instead of 5 make it a different template. The fresh
    // one takes its id from parentActivityTemplate.
    activity.reward = ActivityReward(0, 1, 0, 6);
    activity.parentActivityTemplate = u"p9"_s;
    const auto fresh = activity.getActivityTemplate({linked});
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(fresh->id, std::optional<QString>(u"p9"_s));
    EXPECT_EQ(fresh->duration, 0);
    EXPECT_FALSE(fresh->bonuses.has_value());

    // An activity copied from a template does not give rise to another, even with no templates to
    // compare with.
    activity.copyFromActivityTemplate = true;
    EXPECT_FALSE(activity.getActivityTemplate({}).has_value());
}

}  // namespace
