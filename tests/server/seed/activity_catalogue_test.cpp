/*
 * Checks the standard activity catalogue from two sides. One test counts by age: each age in the
 * supported range must have at least three templates, and the ages just outside it none. The other
 * takes each template through its request form and back, and compares the result with the
 * original. Both build the catalogue through one helper with a fixed family and start time, so the
 * expected links and dates are known beforehand.
 */
#include "server/seed/activity_catalogue.h"
#include "platform/value/value_json.h"
#include "server/seed/english_seed.h"
#include "tests/app/model/recording_record_log.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Passed in instead of read from the clock, so a calendar's startDate can be compared for exact
// equality.
const platform::Timestamp kCatalogueStart{1'800'000'000, 0};

std::vector<ActivityTemplate> standardCatalogue() {
    return server::standardActivityTemplates(u"fam"_s, kCatalogueStart);
}

// What the wizard offers a child of that age: the templates tagged with it.
int catalogueOffersFor(int age) {
    int offered = 0;
    for (const ActivityTemplate& item : standardCatalogue()) offered += item.tags.contains(QString::number(age));
    return offered;
}

TEST(ActivityCatalogue, EveryAgeTheWizardCanMeetHasAChoiceOfActivities) {
    for (int age = server::kActivityCatalogueMinAge; age <= server::kActivityCatalogueMaxAge; ++age)
        EXPECT_GE(catalogueOffersFor(age), 3) << "age " << age;
    // One year outside either bound must give zero, so the two constants and the age tags have to
    // change together.
    EXPECT_EQ(catalogueOffersFor(server::kActivityCatalogueMinAge - 1), 0);
    EXPECT_EQ(catalogueOffersFor(server::kActivityCatalogueMaxAge + 1), 0);
}

// Each template is one the App reads back as written: named from the English table,
// paying something, on a schedule, for the whole family.
TEST(ActivityCatalogue, EachTemplateIsAWholeRecordNamedFromTheEnglishTable) {
    const auto english = platform::parseJson(QByteArrayView(server::shippedEnglishTexts()));
    ASSERT_TRUE(english && english->asMap());
    const platform::ValueMap& texts = *english->asMap();
    QSet<QString> ids;
    // Shared by all templates: an entry logged while reading one also fails the log check of those
    // after it.
    RecordingRecordLog log;
    for (const ActivityTemplate& item : standardCatalogue()) {
        ASSERT_TRUE(item.id);
        SCOPED_TRACE(item.id->toStdString());
        EXPECT_FALSE(ids.contains(*item.id));
        ids.insert(*item.id);
        for (const QString& key : {item.templateContent.localizedName, item.templateContent.localizedDescription}) {
            const platform::Value* text = texts.find(key);
            EXPECT_TRUE(text && text->asText() && !text->asText()->isEmpty()) << key.toStdString();
        }
        EXPECT_TRUE(item.templateContent.name.isEmpty()) << "a fixed name would not follow the language";
        ASSERT_TRUE(item.reward);
        EXPECT_GT(item.reward->tokens, 0);
        EXPECT_EQ(item.linkedSmartIds, QStringList{u"acc_fam"_s});
        ASSERT_EQ(item.calendars.size(), 1u);
        EXPECT_EQ(item.calendars[0].startDate, kCatalogueStart);

        const auto written = item.forRequest();
        ASSERT_TRUE(written);
        const ActivityTemplate read = ActivityTemplate::fromDocumentSnapshot(*item.id, *written, log);
        EXPECT_FALSE(read.isPlaceholder()) << read.rewardName.value_or(QString()).toStdString();
        EXPECT_EQ(read, item);
        EXPECT_EQ(read.calendars.size(), 1u);
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty log.
        EXPECT_TRUE(log.entries.empty()) << log.entries.front().message.toStdString();
    }
}

}  // namespace
