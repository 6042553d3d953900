#include "app/constants/avatar_palette.h"
#include "app/enum/activity_status_enum.h"
#include "app/enum/month_type.h"
#include "app/enum/permission_enum.h"
#include "app/enum/recurrence_type.h"
#include "app/enum/transaction_action.h"
#include "app/enum/unlocked_goal_status.h"
#include "app/enum/user_type.h"
#include "app/extensions/custom_date_range.h"
#include "app/extensions/int_extensions.h"
#include "app/model/action.h"
#include "app/model/avatar.h"
#include "app/model/calendar/calendar.h"
#include "app/model/profile.h"
#include "app/model/time_slot.h"
#include "app/services/local_notification_service.h"
#include "app/utils/loc_key.h"
#include "platform/value/value_json.h"
#include "tests/support/test_support.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Every text the App shows needs an English text in the seed table
// app/assets/texts_en.json. Keys written literally are found in the sources in the
// house forms: loc(u"key"_s) with the file's kLocPage, loc(u"key"_s, u"page"_s),
// locText(u"page"_s, u"key"_s), LocKey(u"page"_s, u"key"_s), and calls of a file's
// page helper `name(const QString& key) { return locText(u"page"_s, key); }`.
// Keys that are computed (enum titles) are listed here from the enums themselves;
// keys built while the program runs are found by running the code that builds them
// over every member of the family it draws from (runtimeKeys below).

QString sourceDir() { return QString::fromUtf8(KESTROVA_SOURCE_DIR); }

platform::ValueMap seedTable() {
    QFile file(sourceDir() + u"/app/assets/texts_en.json");
    if (!file.open(QIODevice::ReadOnly)) return {};
    const auto parsed = platform::parseJson(QByteArrayView(file.readAll()));
    return parsed && parsed->asMap() ? *parsed->asMap() : platform::ValueMap();
}

QSet<QString> keysInSources() {
    static const QRegularExpression page(uR"re(kLocPage\s*=\s*u"([^"]*)"_s)re"_s);
    static const QRegularExpression loc(uR"re(\bloc\(\s*u"([^"]*)"_s\s*(?:,\s*u"([^"]*)"_s\s*)?\))re"_s);
    static const QRegularExpression pair(uR"re(\b(?:locText|LocKey)\(\s*u"([^"]*)"_s\s*,\s*u"([^"]*)"_s\s*\))re"_s);
    static const QRegularExpression helper(
        uR"re((\w+)\(const QString& key\)\s*\{\s*return locText\(u"([^"]*)"_s,\s*key\);)re"_s);
    static const QString choiceArgument = uR"re(\([^;()"]*\?\s*u"([^"]*)"_s\s*:\s*u"([^"]*)"_s\s*\))re"_s;
    QSet<QString> keys;
    QDirIterator it(sourceDir() + u"/app", {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString source = QString::fromUtf8(file.readAll());
        const QString filePage = page.match(source).captured(1);
        for (auto m = loc.globalMatch(source); m.hasNext();) {
            const auto match = m.next();
            const QString p = match.captured(2).isEmpty() ? filePage : match.captured(2);
            if (!p.isEmpty()) keys.insert(p + u"::" + match.captured(1));
        }
        for (auto m = pair.globalMatch(source); m.hasNext();) {
            const auto match = m.next();
            keys.insert(match.captured(1) + u"::" + match.captured(2));
        }
        for (auto h = helper.globalMatch(source); h.hasNext();) {
            const auto def = h.next();
            const QRegularExpression call(u"\\b" + def.captured(1) + uR"re(\(\s*u"([^"]*)"_s\s*\))re"_s);
            for (auto m = call.globalMatch(source); m.hasNext();) keys.insert(def.captured(2) + u"::" + m.next().captured(1));
            // A key picked by a condition: name(cond ? u"a"_s : u"b"_s).
            const QRegularExpression choice(u"\\b" + def.captured(1) + choiceArgument);
            for (auto m = choice.globalMatch(source); m.hasNext();) {
                const auto match = m.next();
                keys.insert(def.captured(2) + u"::" + match.captured(1));
                keys.insert(def.captured(2) + u"::" + match.captured(2));
            }
        }
        if (!filePage.isEmpty()) {
            for (auto m = QRegularExpression(u"\\bloc"_s + choiceArgument).globalMatch(source); m.hasNext();) {
                const auto match = m.next();
                keys.insert(filePage + u"::" + match.captured(1));
                keys.insert(filePage + u"::" + match.captured(2));
            }
        }
    }
    return keys;
}

template <typename E, typename F>
void addTitles(QSet<QString>& keys, F titleKey) {
    for (E value : enumValues<E>()) keys.insert(titleKey(value).mapKey());
}

QSet<QString> computedKeys() {
    QSet<QString> keys;
    addTitles<UserType>(keys, UserTypeExt::titleKey);
    addTitles<RecurrenceType>(keys, RecurrenceTypeExt::titleKey);
    addTitles<ActivityStatusEnum>(keys, ActivityStatusEnumExt::titleKey);
    addTitles<UnlockedGoalStatus>(keys, UnlockedGoalStatusExt::titleKey);
    addTitles<UnlockedGoalStatus>(keys, UnlockedGoalStatusExt::parentTitleKey);
    addTitles<TransactionAction>(keys, TransactionActionExtension::titleKey);
    addTitles<MonthType>(keys, MonthTypeExt::titleKey);
    addTitles<PermissionEnum>(keys, PermissionEnumExtension::titleKey);
    return keys;
}

// Runs code with empty text tables, where every text shows its address.
class AddressesShown {
public:
    AddressesShown()
        : english_(std::exchange(LocalisationTables::defaultLocalisations(), {})),
          selected_(std::exchange(LocalisationTables::selectedLocalisations(), {})) {}
    ~AddressesShown() {
        LocalisationTables::defaultLocalisations() = std::move(english_);
        LocalisationTables::selectedLocalisations() = std::move(selected_);
    }
    AddressesShown(const AddressesShown&) = delete;
    AddressesShown& operator=(const AddressesShown&) = delete;

    // The addresses in a text the code built ("2 data_time_extensions::days").
    void collect(const QString& shown) {
        static const QRegularExpression address(uR"re(\b[a-z][a-z0-9_]*::[A-Za-z0-9_]+)re"_s);
        for (auto m = address.globalMatch(shown); m.hasNext();) keys.insert(m.next().captured(0));
    }

    QSet<QString> keys;

private:
    LocalisationTables::Table english_;
    LocalisationTables::Table selected_;
};

// The property keys an edit log names for a stored record: nested fields joined by
// "_", the elements of a list of maps by their index (a list of texts is one property).
void flatten(const QString& prefix, const platform::Value& value, std::vector<std::pair<QString, platform::Value>>& out) {
    const auto join = [&](const QString& key) { return prefix.isEmpty() ? key : prefix + u'_' + key; };
    if (const platform::ValueMap* map = value.asMap()) {
        for (const auto& [key, element] : *map) flatten(join(key), element, out);
        return;
    }
    if (const platform::ValueList* list = value.asList(); list && !list->empty() && list->front().isMap()) {
        for (size_t i = 0; i < list->size(); ++i) flatten(join(QString::number(i)), list->at(i), out);
        return;
    }
    out.emplace_back(prefix, value);
}

// The action log shows an edit by the names and values of the changed properties of
// a member or a mode: every property the records store, and every colour a member
// can pick, needs a text.
void editLogKeys(AddressesShown& shown) {
    std::vector<platform::ValueMap> records;
    for (const QColor& color : AvatarPalette::colors())
        records.push_back(*Avatar(AvatarFields{.bgColor = color}).forRequest());
    const TimeSlot slot(QStringList{u"Mon"_s}, u"08:00"_s, u"09:00"_s, u"School"_s);
    records.push_back(*Profile(ProfileFields{.timeSlots = {slot}}).forRequest());
    for (const platform::ValueMap& record : records) {
        std::vector<std::pair<QString, platform::Value>> properties;
        flatten({}, platform::Value(record), properties);
        for (const auto& [key, value] : properties) {
            shown.collect(Action::getFriendlyPropName(key));
            if (const auto text = Action::getFriendlyPropValue(key, value)) shown.collect(*text);
        }
    }
}

QSet<QString> runtimeKeys() {
    AddressesShown shown;
    editLogKeys(shown);
    // Listed weekdays by their English short names.
    for (int weekday = 1; weekday <= 7; ++weekday)
        for (qint64 interval : {1, 2})
            shown.collect(Calendar(std::nullopt, std::nullopt, platform::Timestamp{}, std::nullopt, {},
                                   RecurrenceType::WEEKLY, {englishWeekdayName(weekday)}, interval)
                              .prettyTitle(platform::Timestamp{}, false));
    for (DateSelectionType type : enumValues<DateSelectionType>()) shown.collect(DateSelectionTypeExt::title(type));
    // Units in the singular and the plural: seconds, minutes, hours, days, months, years.
    for (qint64 unit : {1LL, 60LL, 3'600LL, 86'400LL, 2'592'000LL, 31'536'000LL})
        for (qint64 count : {1, 2}) shown.collect(IntExtensions::formatSecondsToHrsMin(unit * count));
    // The session notices, by header state.
    for (const QString& key : LocalNotificationService::trackingTextKeys()) shown.collect(locText(u"service_tracking"_s, key));
    return shown.keys;
}

TEST(EnglishTexts, TheSearchReachesEveryKindOfKey) {
    // Guards the search itself: a family it no longer reaches would pass unnoticed.
    EXPECT_TRUE(keysInSources().contains(u"calendar_timeslot_dialog::time_range_overdue_note"_s)) << "a key picked by a condition";
    const QSet<QString> keys = runtimeKeys();
    for (const QString& key : {u"prop_log::name"_s, u"prop_log::timeSlots_days"_s, u"data_time_extensions::Wed"_s,
                               u"date_selection_type::last_7_days"_s, u"data_time_extensions::years"_s})
        EXPECT_TRUE(keys.contains(key)) << key.toStdString();
    qsizetype colours = 0;
    for (const QString& key : keys) colours += key.startsWith(u"prop_log::avatar_color_"_s);
    EXPECT_EQ(colours, qsizetype(AvatarPalette::colors().size()) + 1) << "the palette and the default mode colour";
}

TEST(EnglishTexts, EveryKeyTheCodeUsesHasAnEnglishText) {
    const platform::ValueMap seed = seedTable();
    ASSERT_FALSE(seed.isEmpty()) << "app/assets/texts_en.json is missing or not a JSON object";
    QStringList missing;
    for (const QString& key : keysInSources() + computedKeys() + runtimeKeys())
        if (!seed.contains(key)) missing.append(key);
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << "Add English texts to app/assets/texts_en.json for: "
                                   << missing.join(u", "_s).toStdString();
}

TEST(EnglishTexts, TheSeedTableIsOneSortedMapOfTexts) {
    const platform::ValueMap seed = seedTable();
    QStringList keys = seed.keys();
    QStringList sorted = keys;
    sorted.sort();
    EXPECT_EQ(keys, sorted) << "keep the keys sorted, so additions merge cleanly";
    for (const auto& [key, value] : seed) {
        EXPECT_TRUE(value.isText()) << key.toStdString();
        const QStringList parts = key.split(u"::"_s);
        EXPECT_TRUE(parts.size() == 2 && !parts[0].isEmpty() && !parts[1].isEmpty()) << key.toStdString();
        // Reminder bodies fill three: the activity, how long until it is due, the time.
        EXPECT_LE(value.toString().count(u"{}"_s), 3) << key.toStdString();
    }
}

}  // namespace
