#include "app/enum/activity_status_enum.h"
#include "app/enum/month_type.h"
#include "app/enum/permission_enum.h"
#include "app/enum/recurrence_type.h"
#include "app/enum/transaction_action.h"
#include "app/enum/unlocked_goal_status.h"
#include "app/enum/user_type.h"
#include "platform/value/value_json.h"
#include "tests/support/test_support.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Every text the App shows needs an English text in the seed table
// app/assets/texts_en.json. Keys written literally are found in the sources in the
// house forms: loc(u"key"_s) with the file's kLocPage, loc(u"key"_s, u"page"_s),
// locText(u"page"_s, u"key"_s), LocKey(u"page"_s, u"key"_s), and calls of a file's
// page helper `name(const QString& key) { return locText(u"page"_s, key); }`.
// Keys that are computed (enum titles) are listed here from the enums themselves.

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

TEST(EnglishTexts, EveryKeyTheCodeUsesHasAnEnglishText) {
    const platform::ValueMap seed = seedTable();
    ASSERT_FALSE(seed.isEmpty()) << "app/assets/texts_en.json is missing or not a JSON object";
    QStringList missing;
    for (const QString& key : keysInSources() + computedKeys())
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
