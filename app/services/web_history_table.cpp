#include "app/services/web_history_table.h"

#include "app/utils/app_time_zone.h"

#include <QThreadPool>

#include <algorithm>
#include <utility>

WebHistoryRows::WebHistoryRows(std::vector<Row> rows)
    : rows_(std::make_shared<const std::vector<Row>>(std::move(rows))) {}

WebHistoryRows::WebHistoryRows(const std::vector<WebHistoryRecord>& merged) {
    std::vector<Row> rows;
    rows.reserve(merged.size());
    LocalDays days(AppTimeZone::zone());
    for (const WebHistoryRecord& record : merged)
        rows.push_back(std::make_shared<const WebHistoryRow>(
            WebHistoryRow{.key = record.groupKeyOn(days.dayOf(record.start)), .record = record}));
    rows_ = std::make_shared<const std::vector<Row>>(std::move(rows));
}

WebHistoryRows::const_iterator WebHistoryRows::begin() const {
    static const std::vector<Row> kNone;
    return const_iterator(rows_ ? rows_->begin() : kNone.begin());
}

WebHistoryRows::const_iterator WebHistoryRows::end() const {
    static const std::vector<Row> kNone;
    return const_iterator(rows_ ? rows_->end() : kNone.end());
}

bool operator==(const WebHistoryRows& a, const WebHistoryRows& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a.row(i) != b.row(i) && a[i] != b[i]) return false;
    return true;
}

namespace {
// Freeing this many groups' visits takes the thread milliseconds.
constexpr std::size_t kWebHistoryTableReleaseOffThreadFrom = 1000;
}  // namespace

WebHistoryTable::WebHistoryTable(QTimeZone zone) : days_(std::move(zone)) {}

WebHistoryTable::~WebHistoryTable() { release(); }

void WebHistoryTable::release() {
    changed_.clear();
    if (groups_.size() < kWebHistoryTableReleaseOffThreadFrom) {
        groupOf_.clear();
        groups_.clear();
        return;
    }
    // The visits share their texts only through atomically counted handles, so any
    // thread may free them.
    auto gone = std::make_shared<std::pair<QHash<QString, std::size_t>, std::vector<Group>>>(
        std::exchange(groupOf_, {}), std::exchange(groups_, {}));
    QThreadPool::globalInstance()->start([gone = std::move(gone)]() mutable { gone.reset(); });
}

void WebHistoryTable::add(const std::vector<WebHistoryRecord>& visits) {
    for (const WebHistoryRecord& visit : visits) addOne(visit);
}

void WebHistoryTable::addInRange(const std::vector<WebHistoryRecord>& visits, std::size_t first, std::size_t last,
                                 qint64 start, qint64 end) {
    for (std::size_t i = first; i < std::min(last, visits.size()); ++i)
        if (visits[i].start >= start && visits[i].start <= end) addOne(visits[i]);
}

void WebHistoryTable::addOne(const WebHistoryRecord& visit) {
    QString key = visit.groupKeyOn(days_.dayOf(visit.start));
    auto at = groupOf_.find(key);
    if (at == groupOf_.end()) {
        at = groupOf_.insert(key, groups_.size());
        groups_.emplace_back().key = std::move(key);
        changed_.push_back(*at);
    }
    Group& group = groups_[*at];
    group.visits.push_back(visit);
    if (!group.changed) {
        group.changed = true;
        changed_.push_back(*at);
    }
}

void WebHistoryTable::clear() { release(); }

void WebHistoryTable::merge(Group& group) {
    group.row = std::make_shared<const WebHistoryRow>(
        WebHistoryRow{.key = group.key, .record = WebHistoryRecord::merge(group.visits)});
    group.changed = false;
}

bool WebHistoryTable::mergeSome(std::size_t visits) {
    std::size_t merged = 0;
    while (!changed_.empty() && merged < visits) {
        Group& group = groups_[changed_.back()];
        changed_.pop_back();
        merge(group);
        merged += group.visits.size();
    }
    return !changed_.empty();
}

WebHistoryRows WebHistoryTable::rows() {
    for (const std::size_t at : changed_) merge(groups_[at]);
    changed_.clear();
    std::vector<WebHistoryRows::Row> rows;
    rows.reserve(groups_.size());
    for (const Group& group : groups_) rows.push_back(group.row);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a->record.end > b->record.end; });
    return WebHistoryRows(std::move(rows));
}
