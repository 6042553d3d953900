#include "app/services/web_history_table.h"

#include <QSet>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

WebHistoryRecord tableVisit(qint64 start, const QString& domain) {
    WebHistoryRecord visit;
    visit.start = start;
    visit.end = start + 1000;
    visit.domain = domain;
    visit.userId = u"user-1"_s;
    visit.pages = {WebHistoryPage{start, start + 1000, u"https://"_s + domain, u"T"_s}};
    return visit;
}

// Visits every 7 minutes through the days around both clock changes of 2024 in
// Berlin and in a zone half an hour off the hour: each row holds exactly the visits
// that share a key by the record's own rule.
TEST(WebHistoryTable, GroupsByTheLocalDayAcrossClockChanges) {
    for (const char* zoneName : {"Europe/Berlin", "Australia/Adelaide"}) {
        const QTimeZone zone(zoneName);
        std::vector<WebHistoryRecord> visits;
        for (const QDate day : {QDate(2024, 3, 30), QDate(2024, 4, 6), QDate(2024, 10, 26)})
            for (qint64 at = QDateTime(day, QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch(),
                        end = at + 3 * 86'400'000;
                 at < end; at += 7 * 60'000)
                visits.push_back(tableVisit(at, at % 3 ? u"a.example"_s : u"b.example"_s));
        QSet<QString> keys;
        for (const auto& visit : visits) keys.insert(visit.groupKey(zone));

        WebHistoryTable table(zone);
        table.add(std::vector<WebHistoryRecord>(visits.begin(), visits.begin() + 100));
        table.rows();  // read between additions: only changed groups are merged again
        table.add(std::vector<WebHistoryRecord>(visits.begin() + 100, visits.end()));
        const auto rows = table.rows();
        ASSERT_EQ(rows.size(), std::size_t(keys.size())) << zoneName;
        std::size_t pages = 0;
        for (const auto& row : rows) {
            pages += row.pages.size();
            for (const auto& page : row.pages)
                EXPECT_EQ(tableVisit(page.start, row.domain).groupKey(zone), row.groupKey(zone)) << zoneName;
        }
        EXPECT_EQ(pages, visits.size());
        EXPECT_TRUE(
            std::is_sorted(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.end > b.end; }));
    }
}

// Rows merged a few groups at a time between additions end as one reading of every
// visit; the row of a group that did not change is the very row handed out before.
TEST(WebHistoryTable, MergedInSlicesEndsAsTheWholeTableAndKeepsUnchangedRows) {
    const QTimeZone zone("UTC");
    const qint64 dayStart = QDateTime(QDate(2024, 3, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    std::vector<WebHistoryRecord> visits;
    for (int i = 0; i < 300; ++i) visits.push_back(tableVisit(dayStart + i * 60'000, u"site%1.example"_s.arg(i % 25)));
    // Later visits of five of the sites only.
    for (int i = 300; i < 600; ++i) visits.push_back(tableVisit(dayStart + i * 60'000, u"site%1.example"_s.arg(i % 5)));
    WebHistoryTable whole(zone);
    whole.add(visits);
    const WebHistoryRows expected = whole.rows();

    WebHistoryTable sliced(zone);
    sliced.add(std::vector<WebHistoryRecord>(visits.begin(), visits.begin() + 300));
    const WebHistoryRows before = sliced.rows();
    sliced.add(std::vector<WebHistoryRecord>(visits.begin() + 300, visits.end()));
    int slices = 1;
    while (sliced.mergeSome(100)) ++slices;
    EXPECT_GT(slices, 1);
    const WebHistoryRows after = sliced.rows();
    EXPECT_EQ(after, expected);
    ASSERT_EQ(after.size(), 25u);
    int shared = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
        for (std::size_t j = 0; j < after.size(); ++j)
            if (after.row(j)->key == before.row(i)->key) shared += after.row(j) == before.row(i) ? 1 : 0;
    EXPECT_EQ(shared, 20);
}

// Rows are grouped exactly by the key's text, also where parts hold its separator (user
// "a|b" with avatar "c" and user "a" with avatar "b|c" share a key) or an empty avatar
// or session meets a missing one: the same rows, keys and order as grouping the texts directly.
TEST(WebHistoryTable, GroupsExactlyByTheKeysText) {
    const QTimeZone zone("UTC");
    const qint64 dayStart = QDateTime(QDate(2024, 3, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    struct Parts {
        QString user;
        std::optional<QString> avatar;
        QString mode;
        std::optional<QString> session;
        QString domain;
    };
    const std::vector<Parts> cases{
        {u"a|b"_s, u"c"_s, u"m"_s, std::nullopt, u"x.example"_s},
        {u"a"_s, u"b|c"_s, u"m"_s, std::nullopt, u"x.example"_s},
        {u"a"_s, u"b|c"_s, u"m"_s, u""_s, u"x.example"_s},
        {u"a"_s, u""_s, u"m"_s, u"s"_s, u"x.example"_s},
        {u"a"_s, std::nullopt, u"m"_s, u"s"_s, u"x.example"_s},
        {u"a"_s, std::nullopt, u"m"_s, u"s|x.example"_s, u""_s},
        {u"a"_s, std::nullopt, u"m"_s, u"s"_s, u"x.example|"_s},
        {u"a"_s, std::nullopt, u"m"_s, u"s"_s, u"y.example"_s},
        {u"b"_s, std::nullopt, u"m"_s, u"s"_s, u"x.example"_s},
    };
    std::vector<WebHistoryRecord> visits;
    for (int i = 0; i < 120; ++i) {
        const Parts& parts = cases[std::size_t(i * 7 % int(cases.size()))];
        // Two days, and visits that end together.
        WebHistoryRecord visit = tableVisit(dayStart + (i % 2) * 86'400'000 + (i / 4) * 60'000, parts.domain);
        visit.userId = parts.user;
        visit.avatarId = parts.avatar;
        visit.modeId = parts.mode;
        visit.sessionId = parts.session;
        visit.deviceId = u"d"_s;
        visits.push_back(visit);
    }
    // Grouped by the key's text, groups in the order of their first visit.
    std::map<QString, std::size_t> groupOf;
    std::vector<std::pair<QString, std::vector<WebHistoryRecord>>> groups;
    for (const auto& visit : visits) {
        const QString key = visit.groupKey(zone);
        const auto [at, added] = groupOf.emplace(key, groups.size());
        if (added) groups.emplace_back(key, std::vector<WebHistoryRecord>());
        groups[at->second].second.push_back(visit);
    }
    std::vector<std::pair<QString, WebHistoryRecord>> expected;
    for (const auto& [key, members] : groups) expected.emplace_back(key, WebHistoryRecord::merge(members));
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.second.end > b.second.end; });
    EXPECT_EQ(expected.size(), 2 * (cases.size() - 4));  // four parts share another's key

    WebHistoryTable table(zone);
    table.add(std::vector<WebHistoryRecord>(visits.begin(), visits.begin() + 50));
    table.rows();
    table.add(std::vector<WebHistoryRecord>(visits.begin() + 50, visits.end()));
    const WebHistoryRows rows = table.rows();
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows.row(i)->key, expected[i].first) << i;
        EXPECT_EQ(rows[i], expected[i].second) << i;
    }
}

}  // namespace
