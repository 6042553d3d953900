/*
 * Checks the web rules sent over a channel, the parser for the block-category manifest, and the
 * browsing history records. History lines become records with one page each; groupKey decides
 * which belong together, and merge folds a group into one record. Times are in milliseconds and
 * durations in whole seconds. Malformed input here leads to fallbacks or skipped entries rather
 * than errors.
 */
#include "app/model/web_block_category.h"
#include "app/model/web_history_record.h"
#include "app/model/web_rules.h"
#include "tests/support/test_support.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

TEST(WebRules, SendsOnlyTheIdsThatAreSet) {
    WebRules rules(WebManageMode::ALLOW_SOME_WEBSITES, {u"bad.com"_s}, {}, {u"adult"_s}, {});
    // The five rule keys are sent even when their lists are empty, while ids that aren't set leave
    // no key behind.
    EXPECT_EQ(rules.toChannelArgs().keys(), (QList<QString>{u"manageMode"_s, u"blockedDomains"_s, u"allowedDomains"_s,
                                                            u"blockedCategories"_s, u"allowedCategories"_s}));
    EXPECT_EQ(rules.toChannelArgs().value(u"manageMode"), Value(u"ALLOW_SOME_WEBSITES"_s));
    WebRules withIds = rules;
    withIds.accountId = u"a"_s;
    withIds.userId = u"u"_s;
    withIds.avatarId = u"av"_s;
    withIds.deviceId = u"d"_s;
    withIds.modeId = u"m"_s;
    withIds.sessionId = u"s"_s;
    const ValueMap args = withIds.toChannelArgs();
    // Five rule keys plus six ids; the ids follow the rules in a fixed order, which mid(5) picks
    // out.
    EXPECT_EQ(args.size(), 11);
    EXPECT_EQ(args.keys().mid(5), (QList<QString>{u"accountId"_s, u"userId"_s, u"avatarId"_s, u"deviceId"_s,
                                                  u"modeId"_s, u"sessionId"_s}));
    EXPECT_NE(rules, withIds);
    // Clearing an id removes its key altogether instead of sending null.
    withIds.modeId.reset();
    EXPECT_FALSE(withIds.toChannelArgs().contains(u"modeId"));
}

TEST(WebBlockCatalogue, KeepsOnlyWellFormedEntries) {
    // An entry needs a text id to be kept, so the second, third and fourth are dropped. "games"
    // has one and stays, but its version 3.0 and its quoted rule count aren't plain integers and
    // read as 0.
    const auto parsed = parseWebBlockManifest(
        uR"({"categories":[{"id":"adult","version":3,"ruleCount":120},{"id":5},{"version":1},"x",)"
        uR"({"id":"games","version":3.0,"ruleCount":"7"}]})");
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0], (WebBlockCategory{u"adult"_s, 3, 120}));
    EXPECT_EQ(parsed[1], (WebBlockCategory{u"games"_s, 0, 0}));
    // Unreadable text and JSON of another shape both give an empty list, so a caller can't tell
    // them from a manifest without categories.
    for (auto text : {u"null", u"{\"categories\":{}}", u"[1]", u"{not json", u""})
        EXPECT_TRUE(parseWebBlockManifest(text).empty());
}

// A complete history line with start and end in milliseconds; the tests change single keys to
// reach the fallbacks.
ValueMap line(qint64 start, qint64 end, const QString& url) {
    return ValueMap{{u"start"_s, start}, {u"end"_s, end},   {u"url"_s, url},     {u"title"_s, u"T"_s},
                    {u"domain"_s, u"d.com"_s}, {u"userId"_s, u"u"_s}, {u"deviceId"_s, u"dev"_s}, {u"modeId"_s, u"m"_s},
                    {u"avatarId"_s, u"av"_s}, {u"sessionId"_s, u"s"_s}};
}

TEST(WebHistoryRecord, ReadsALineWithItsFallbacks) {
    ValueMap map = line(1000, 2999, u"https://d.com/a"_s);
    map.insert(u"avatarId"_s, u""_s);
    map.insert(u"blocked"_s, u"true"_s);
    // A double isn't accepted for the end even when it is whole, so the end falls back to 0.
    map.insert(u"end"_s, 2999.0);
    const auto record = WebHistoryRecord::fromJson(map);
    EXPECT_EQ(record.avatarId, std::nullopt);
    EXPECT_FALSE(record.blocked);
    EXPECT_EQ(record.end, 0);
    ASSERT_EQ(record.pages.size(), 1u);
    EXPECT_EQ(record.pages[0].url, u"https://d.com/a"_s);
    const QTimeZone utc = QTimeZone::utc();
    // The second place is empty because the avatar is unset, and its separator remains so that
    // later parts keep their positions. Month and day have no leading zeros.
    EXPECT_EQ(record.groupKey(utc), u"u||m|dev|s|d.com|1970-1-1"_s);
    EXPECT_EQ(record.startDate(), (platform::Timestamp{1, 0}));
}

TEST(WebHistoryRecord, SumsTruncatedPageDurations) {
    auto record = WebHistoryRecord::fromJson(line(0, 1999, u"a"_s));
    EXPECT_EQ(record.durationInSeconds(), 1);
    record.pages.push_back(WebHistoryPage{5000, 6999, u"b"_s, u""_s});
    // Each page is cut to whole seconds before adding: 1999 ms twice gives 1 + 1 = 2, where
    // cutting the sum of 3998 ms would give 3.
    EXPECT_EQ(record.durationInSeconds(), 2);
    record.pages.push_back(WebHistoryPage{9000, 4000, u"c"_s, u""_s});
    // A page that ends before it starts isn't clamped: it adds -5, and 2 - 5 = -3.
    EXPECT_EQ(record.durationInSeconds(), -3);
}

TEST(WebHistoryRecord, MergesAGroupLatestFirst) {
    auto early = WebHistoryRecord::fromJson(line(1000, 5000, u"a"_s));
    early.category = u"news"_s;
    auto middle = WebHistoryRecord::fromJson(line(7000, 8000, u"b"_s));
    middle.blocked = true;
    middle.category = u"games"_s;
    auto late = WebHistoryRecord::fromJson(line(9000, 9500, u"c"_s));
    // Passed out of time order on purpose, so the page order below must come from sorting by
    // start. The span runs from the earliest start to the latest end, and one blocked record makes
    // the result blocked.
    const auto merged = WebHistoryRecord::merge({early, late, middle});
    EXPECT_EQ(merged.start, 1000);
    EXPECT_EQ(merged.end, 9500);
    EXPECT_TRUE(merged.blocked);
    // The latest record has no category, so the latest one that has a category wins: "games" at
    // 7000 over "news" at 1000.
    EXPECT_EQ(merged.category, u"games"_s);
    ASSERT_EQ(merged.pages.size(), 3u);
    EXPECT_EQ(merged.pages[0].url, u"c"_s);
    EXPECT_EQ(merged.pages[2].url, u"a"_s);
    // An empty group gives a record without pages, not a failure.
    EXPECT_TRUE(WebHistoryRecord::merge({}).pages.empty());
}

TEST(WebHistoryRecord, GroupsByTheLocalDay) {
    const QTimeZone berlin("Europe/Berlin");
    // 22:59:59 and 23:00:00 UTC on 4 March 2024 lie either side of midnight in Berlin.
    const qint64 beforeMidnight = QDateTime(QDate(2024, 3, 4), QTime(22, 59, 59), QTimeZone::utc()).toMSecsSinceEpoch();
    const auto a = WebHistoryRecord::fromJson(line(beforeMidnight, beforeMidnight + 1, u"a"_s));
    const auto b = WebHistoryRecord::fromJson(line(beforeMidnight + 1000, beforeMidnight + 2000, u"b"_s));
    // Berlin is an hour ahead of UTC in early March, so the two starts, one second apart, fall on
    // 4 and 5 March there but share a day in UTC.
    EXPECT_TRUE(a.groupKey(berlin).endsWith(u"2024-3-4"_s));
    EXPECT_TRUE(b.groupKey(berlin).endsWith(u"2024-3-5"_s));
    EXPECT_EQ(a.groupKey(QTimeZone::utc()), b.groupKey(QTimeZone::utc()));
}

TEST(WebHistoryRecord, LooksUpItsDeviceModeAndAvatar) {
    const auto record = WebHistoryRecord::fromJson(line(0, 1, u"a"_s));
    // One table holds all three ids under different numbers, so a lookup by the wrong id returns
    // the wrong number. getProfile goes by the mode id.
    const QHash<QString, int> byId{{u"dev"_s, 1}, {u"m"_s, 2}, {u"av"_s, 3}};
    EXPECT_EQ(record.getDevice(byId), 1);
    EXPECT_EQ(record.getProfile(byId), 2);
    EXPECT_EQ(record.getAvatar(byId), 3);
    EXPECT_EQ(record.getDevice(QHash<QString, int>{}), std::nullopt);
}

}  // namespace
