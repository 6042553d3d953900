#include "app/services/web_history_table.h"

#include <QSet>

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

}  // namespace
