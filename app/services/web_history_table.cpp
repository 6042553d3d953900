#include "app/services/web_history_table.h"

#include <algorithm>

WebHistoryTable::WebHistoryTable(QTimeZone zone) : days_(std::move(zone)) {}

void WebHistoryTable::add(const std::vector<WebHistoryRecord>& visits) {
    for (const WebHistoryRecord& visit : visits) addOne(visit);
}

void WebHistoryTable::addInRange(const std::vector<WebHistoryRecord>& visits, std::size_t first, std::size_t last,
                                 qint64 start, qint64 end) {
    for (std::size_t i = first; i < std::min(last, visits.size()); ++i)
        if (visits[i].start >= start && visits[i].start <= end) addOne(visits[i]);
}

void WebHistoryTable::addOne(const WebHistoryRecord& visit) {
    const QString key = visit.groupKeyOn(days_.dayOf(visit.start));
    auto at = groupOf_.find(key);
    if (at == groupOf_.end()) {
        at = groupOf_.insert(key, groups_.size());
        groups_.emplace_back();
    }
    Group& group = groups_[*at];
    group.visits.push_back(visit);
    group.changed = true;
}

void WebHistoryTable::clear() {
    groupOf_.clear();
    groups_.clear();
}

std::vector<WebHistoryRecord> WebHistoryTable::rows() {
    std::vector<WebHistoryRecord> rows;
    rows.reserve(groups_.size());
    for (Group& group : groups_) {
        if (group.changed) {
            group.row = WebHistoryRecord::merge(group.visits);
            group.changed = false;
        }
        rows.push_back(group.row);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.end > b.end; });
    return rows;
}
