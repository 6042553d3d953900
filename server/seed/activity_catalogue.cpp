/*
 * Builds the ready-made activity templates for one account from a constant table.
 * standardActivityTemplates walks the table in order and turns each row into a template: the key
 * gives the id and the text names, the age range the tags, and the schedule the calendar. Nothing
 * is saved here; the finished list goes back to the caller, and `now` serves only to make the
 * calendars.
 */
#include "server/seed/activity_catalogue.h"

#include "app/model/calendar/calendar.h"

using namespace Qt::StringLiterals;

namespace server {

namespace {

enum class CatalogueSchedule { Daily, Weekdays, Weekend };

// One row of the table. Both ages are included in the range, and changing a key changes the
// template's id as well as the names of both its texts.
struct CatalogueEntry {
    const char16_t* key;  // the id's and the texts' stem
    int youngest;
    int oldest;
    double tokens;
    double gems;
    CatalogueSchedule schedule;
};

// Small daily jobs pay a token (five minutes of screen time), bigger or longer ones more;
// learning also pays a gem.
constexpr CatalogueEntry kActivityCatalogue[]{
    {u"brush_teeth", 2, 8, 1, 0, CatalogueSchedule::Daily},
    {u"cook_meal", 12, 18, 4, 1, CatalogueSchedule::Weekend},
    {u"empty_dishwasher", 8, 18, 2, 0, CatalogueSchedule::Daily},
    {u"exercise", 10, 18, 2, 0, CatalogueSchedule::Daily},
    {u"feed_pet", 6, 14, 1, 0, CatalogueSchedule::Daily},
    {u"get_dressed", 3, 7, 1, 0, CatalogueSchedule::Weekdays},
    {u"homework", 7, 18, 3, 1, CatalogueSchedule::Weekdays},
    {u"laundry", 10, 18, 2, 0, CatalogueSchedule::Weekend},
    {u"learn_words", 9, 18, 2, 1, CatalogueSchedule::Weekdays},
    {u"make_bed", 4, 12, 1, 0, CatalogueSchedule::Daily},
    {u"pack_school_bag", 6, 12, 1, 0, CatalogueSchedule::Weekdays},
    {u"picture_book", 2, 5, 1, 0, CatalogueSchedule::Daily},
    {u"play_outside", 3, 12, 2, 0, CatalogueSchedule::Weekend},
    {u"practise_instrument", 7, 18, 2, 1, CatalogueSchedule::Weekdays},
    {u"practise_writing", 5, 8, 2, 1, CatalogueSchedule::Weekdays},
    {u"read", 5, 18, 2, 1, CatalogueSchedule::Daily},
    {u"revise_for_test", 11, 18, 3, 1, CatalogueSchedule::Weekdays},
    {u"set_table", 5, 12, 1, 0, CatalogueSchedule::Daily},
    {u"take_out_rubbish", 8, 18, 1, 0, CatalogueSchedule::Weekdays},
    {u"tidy_room", 7, 18, 2, 0, CatalogueSchedule::Weekend},
    {u"tidy_toys", 2, 6, 1, 0, CatalogueSchedule::Daily},
    {u"times_tables", 7, 10, 2, 1, CatalogueSchedule::Weekdays},
    {u"vacuum_room", 10, 18, 2, 0, CatalogueSchedule::Weekend},
    {u"water_plants", 4, 10, 1, 0, CatalogueSchedule::Weekend},
};

Calendar catalogueCalendar(CatalogueSchedule schedule, const platform::Timestamp& now) {
    switch (schedule) {
    case CatalogueSchedule::Weekdays: return Calendar::instanceWeekdays(now);
    case CatalogueSchedule::Weekend: return Calendar::instanceWeekend(now);
    case CatalogueSchedule::Daily: break;
    }
    // Daily leaves the switch by its break and ends here, so every path returns a calendar.
    return Calendar::instanceDaily(now);
}

}  // namespace

std::vector<ActivityTemplate> standardActivityTemplates(const QString& accountId, const platform::Timestamp& now) {
    const QString page = QString::fromUtf16(kActivityCataloguePage) + u"::"_s;
    std::vector<ActivityTemplate> templates;
    templates.reserve(std::size(kActivityCatalogue));
    for (const CatalogueEntry& entry : kActivityCatalogue) {
        const QString key = QString::fromUtf16(entry.key);
        ActivityTemplate item;
        // The id does not contain the account: the same row gets the same id for every account,
        // such as "standard_read", and only the link below tells whose template it is.
        item.id = u"standard_"_s + key;
        item.linkedSmartIds = {u"acc_"_s + accountId};
        // The order of the arguments matters: gems go second and tokens fourth, so homework, with
        // 3 tokens and 1 gem, gives (0, 1, 0, 3).
        item.reward = ActivityReward(0, entry.gems, 0, entry.tokens);
        // For the key "read" the page and "::" are followed by "read_name" here and by
        // "read_description" below.
        item.templateContent.localizedName = page + key + u"_name"_s;
        item.templateContent.localizedDescription = page + key + u"_description"_s;
        // One tag for each year of age, as text: picture_book, for 2 to 5, gets "2", "3", "4" and
        // "5".
        for (int age = entry.youngest; age <= entry.oldest; ++age) item.tags.append(QString::number(age));
        item.calendars = {catalogueCalendar(entry.schedule, now)};
        templates.push_back(std::move(item));
    }
    return templates;
}

}  // namespace server
