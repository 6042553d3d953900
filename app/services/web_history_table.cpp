#include "app/services/web_history_table.h"

#include <QDateTime>

#include <algorithm>

namespace {
constexpr qint64 kWebHistoryTableDayMs = 86'400'000;

qint64 webHistoryTableDayNumber(qint64 ms) {
    return ms >= 0 ? ms / kWebHistoryTableDayMs : -((-ms + kWebHistoryTableDayMs - 1) / kWebHistoryTableDayMs);
}
}  // namespace

WebHistoryTable::WebHistoryTable(QTimeZone zone) : zone_(std::move(zone)) {}

QDate WebHistoryTable::localDay(qint64 msSinceEpoch) {
    const qint64 day = webHistoryTableDayNumber(msSinceEpoch);
    auto known = days_.constFind(day);
    if (known == days_.constEnd()) {
        const qint64 dayStart = day * kWebHistoryTableDayMs;
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(dayStart, QTimeZone::utc());
        SteadyDay steady{zone_.offsetFromUtc(start), true};
        if (zone_.hasTransitions()) {
            const QTimeZone::OffsetData next = zone_.nextTransition(start);
            steady.steady = !next.atUtc.isValid() || next.atUtc.toMSecsSinceEpoch() >= dayStart + kWebHistoryTableDayMs;
        }
        known = days_.insert(day, steady);
    }
    if (!known->steady) return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, zone_).date();
    const qint64 local = msSinceEpoch + qint64(known->offsetSeconds) * 1000;
    return QDate(1970, 1, 1).addDays(webHistoryTableDayNumber(local));
}

void WebHistoryTable::add(const std::vector<WebHistoryRecord>& visits) {
    for (const WebHistoryRecord& visit : visits) {
        const QString key = visit.groupKeyOn(localDay(visit.start));
        auto at = groupOf_.find(key);
        if (at == groupOf_.end()) {
            at = groupOf_.insert(key, groups_.size());
            groups_.emplace_back();
        }
        Group& group = groups_[*at];
        group.visits.push_back(visit);
        group.changed = true;
    }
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
