#pragma once

#include "app/model/web_history_record.h"
#include "app/utils/local_days.h"

#include <QHash>

#include <vector>

// The rows of the web-history table as visits arrive: visits are grouped by
// `WebHistoryRecord::groupKey` in a time zone (groups in the order of their first
// visit), each group merged into one row, rows latest end first. Visits can be added
// between readings; a reading merges again only the groups that changed.
class WebHistoryTable {
public:
    explicit WebHistoryTable(QTimeZone zone);

    void add(const std::vector<WebHistoryRecord>& visits);
    // The visits [first, last) of `visits` that start within [start, end].
    void addInRange(const std::vector<WebHistoryRecord>& visits, std::size_t first, std::size_t last, qint64 start,
                    qint64 end);
    void clear();
    std::vector<WebHistoryRecord> rows();

private:
    struct Group {
        std::vector<WebHistoryRecord> visits;
        WebHistoryRecord row;
        bool changed = true;
    };
    void addOne(const WebHistoryRecord& visit);

    LocalDays days_;
    QHash<QString, std::size_t> groupOf_;
    std::vector<Group> groups_;
};
