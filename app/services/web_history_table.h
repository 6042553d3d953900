#pragma once

#include "app/model/web_history_record.h"

#include <QHash>
#include <QTimeZone>

#include <vector>

// The rows of the web-history table as visits arrive: visits are grouped by
// `WebHistoryRecord::groupKey` in a time zone (groups in the order of their first
// visit), each group merged into one row, rows latest end first. Visits can be added
// between readings; a reading merges again only the groups that changed.
class WebHistoryTable {
public:
    explicit WebHistoryTable(QTimeZone zone);

    void add(const std::vector<WebHistoryRecord>& visits);
    void clear();
    std::vector<WebHistoryRecord> rows();

private:
    struct Group {
        std::vector<WebHistoryRecord> visits;
        WebHistoryRecord row;
        bool changed = true;
    };
    // The visit's day in the zone. A UTC day without a change of the zone's offset
    // (nearly all of them) is worked out once.
    QDate localDay(qint64 msSinceEpoch);

    struct SteadyDay {
        int offsetSeconds = 0;
        bool steady = false;
    };
    QTimeZone zone_;
    QHash<qint64, SteadyDay> days_;  // UTC day number → its offset
    QHash<QString, std::size_t> groupOf_;
    std::vector<Group> groups_;
};
