/*
 * Sorts visits into groups by the parts of their key and the local day of their start, and merges
 * each group into one table row. Adding visits only files pointers and queues the touched groups;
 * the queued groups are merged later, either a few at a time or all at once when the rows are
 * read. Reading then moves just the freshly merged groups within the kept order and hands out
 * shared, immutable rows. Groups are only ever appended, so the indexes kept in the lookups,
 * queues and order stay valid until everything is released together.
 */
#include "app/services/web_history_table.h"

#include "app/utils/app_time_zone.h"

#include <QThreadPool>

#include <algorithm>
#include <limits>
#include <utility>

WebHistoryRows::WebHistoryRows(std::vector<Row> rows)
    : rows_(std::make_shared<const std::vector<Row>>(std::move(rows))) {}

// Expects records that are already merged and in table order: each becomes one row, keyed by the
// local day of its start.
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
    // Rows of groups that did not change are the same shared object in successive tables, so
    // contents are compared only where the pointers differ.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a.row(i) != b.row(i) && a[i] != b[i]) return false;
    return true;
}

namespace {
// Freeing this many groups' visits takes the thread milliseconds.
constexpr std::size_t kWebHistoryTableReleaseOffThreadFrom = 1000;
constexpr QChar kWebHistoryKeySeparator = u'|';

// Treats an absent text like an empty one. Returning a reference to a static lets callers keep a
// pointer to the result.
const QString& webHistoryOrEmpty(const std::optional<QString>& text) {
    static const QString kNone;
    return text ? *text : kNone;
}

// Whether no part of the visit's key holds the separator: then two keys are equal
// exactly when their parts are.
bool webHistoryPlainParts(const WebHistoryRecord& visit) {
    for (const QString* part : {&visit.userId, &webHistoryOrEmpty(visit.avatarId), &visit.modeId, &visit.deviceId,
                                &webHistoryOrEmpty(visit.sessionId), &visit.domain})
        if (part->contains(kWebHistoryKeySeparator)) return false;
    return true;
}

// Leaves out the day, which the caller has to compare itself.
bool webHistorySameParts(const WebHistoryRecord& a, const WebHistoryRecord& b) {
    return a.domain == b.domain && webHistoryOrEmpty(a.sessionId) == webHistoryOrEmpty(b.sessionId) &&
           webHistoryOrEmpty(a.avatarId) == webHistoryOrEmpty(b.avatarId) && a.userId == b.userId &&
           a.modeId == b.modeId && a.deviceId == b.deviceId;
}

std::size_t webHistoryPartsHash(const WebHistoryRecord& visit, qint64 day) {
    return qHashMulti(0x77686b, visit.userId, webHistoryOrEmpty(visit.avatarId), visit.modeId, visit.deviceId,
                      webHistoryOrEmpty(visit.sessionId), visit.domain, day);
}
}  // namespace

WebHistoryTable::WebHistoryTable(QTimeZone zone) : days_(std::move(zone)) {}

WebHistoryTable::~WebHistoryTable() { release(); }

void WebHistoryTable::release() {
    changed_.clear();
    order_.clear();
    reordered_.clear();
    if (groups_.size() < kWebHistoryTableReleaseOffThreadFrom) {
        byParts_.clear();
        byText_.clear();
        groups_.clear();
        held_.clear();
        return;
    }
    // The visits share their texts only through atomically counted handles, so any
    // thread may free them.
    struct Gone {
        QHash<std::size_t, std::size_t> byParts;
        QHash<QString, std::size_t> byText;
        std::vector<Group> groups;
        std::vector<std::shared_ptr<const Visits>> held;
    };
    // The exchange leaves the members empty at once, so the table can be filled again while the
    // pool thread frees the old contents.
    auto gone = std::make_shared<Gone>(Gone{std::exchange(byParts_, {}), std::exchange(byText_, {}),
                                            std::exchange(groups_, {}), std::exchange(held_, {})});
    QThreadPool::globalInstance()->start([gone = std::move(gone)]() mutable { gone.reset(); });
}

void WebHistoryTable::add(const Visits& visits) {
    addInRange(std::make_shared<const Visits>(visits), 0, visits.size(), std::numeric_limits<qint64>::min(),
               std::numeric_limits<qint64>::max());
}

// Takes the indexes from `first` up to but not including `last`, and starts from `start` to `end`
// inclusive. `last` may lie past the end: 256 to 512 of 300 visits stops at 300.
std::size_t WebHistoryTable::addInRange(std::shared_ptr<const Visits> visits, std::size_t first, std::size_t last,
                                        qint64 start, qint64 end) {
    std::size_t added = 0;
    for (std::size_t i = first; i < std::min(last, visits->size()); ++i) {
        const WebHistoryRecord& visit = (*visits)[i];
        if (visit.start < start || visit.start > end) continue;
        addOne(visit);
        ++added;
    }
    // The groups keep raw pointers into this vector, so it must live as long as they do.
    // Consecutive slices of one vector are held once.
    if (added && (held_.empty() || held_.back() != visits)) held_.push_back(std::move(visits));
    return added;
}

void WebHistoryTable::addOne(const WebHistoryRecord& visit) {
    const std::size_t at = findOrAddGroup(visit, days_.dayOf(visit.start));
    Group& group = groups_[at];
    group.visits.push_back(&visit);
    if (!group.changed) {
        group.changed = true;
        changed_.push_back(at);
    }
}

std::size_t WebHistoryTable::findOrAddGroup(const WebHistoryRecord& visit, QDate day) {
    if (!webHistoryPlainParts(visit)) {
        // Rare: the key's text decides, as parts holding the separator may make the key
        // of other parts.
        const QString key = visit.groupKeyOn(day);
        if (const auto found = byText_.constFind(key); found != byText_.constEnd()) return *found;
        const std::size_t at = addGroup(visit, day);
        byText_.insert(key, at);
        return at;
    }
    const qint64 julian = day.toJulianDay();
    const std::size_t hash = webHistoryPartsHash(visit, julian);
    auto found = byParts_.find(hash);
    if (found == byParts_.end()) {
        const std::size_t at = addGroup(visit, day);
        byParts_.insert(hash, at);
        return at;
    }
    // The map holds only the first group of each hash; others with the same hash hang off it
    // through `sameHash`. The hash alone proves nothing, so the day and parts decide at each link.
    std::size_t at = *found;
    for (;;) {
        const Group& group = groups_[at];
        if (group.day == julian && webHistorySameParts(*group.visits.front(), visit)) return at;
        if (group.sameHash == kNoGroup) break;
        at = group.sameHash;
    }
    const std::size_t added = addGroup(visit, day);
    // Indexed anew, because adding a group may have moved the vector's elements.
    groups_[at].sameHash = added;
    return added;
}

// The new group has no visits yet. The caller must append one before the next lookup, which reads
// the group's first visit.
std::size_t WebHistoryTable::addGroup(const WebHistoryRecord& visit, QDate day) {
    const std::size_t at = groups_.size();
    Group& group = groups_.emplace_back();
    group.key = visit.groupKeyOn(day);
    group.day = day.toJulianDay();
    changed_.push_back(at);
    return at;
}

void WebHistoryTable::clear() { release(); }

// Builds a new row instead of changing the old one, so tables already handed out keep what they
// showed.
void WebHistoryTable::merge(std::size_t at) {
    Group& group = groups_[at];
    group.row = std::make_shared<const WebHistoryRow>(
        WebHistoryRow{.key = group.key, .record = WebHistoryRecord::mergeHeld(group.visits)});
    group.changed = false;
    reordered_.push_back(at);
}

// The budget is checked between groups, never within one: with 256, groups of 200 and 100 visits
// are both merged. Returns whether groups are still waiting.
bool WebHistoryTable::mergeSome(std::size_t visits) {
    std::size_t merged = 0;
    while (!changed_.empty() && merged < visits) {
        const std::size_t at = changed_.back();
        changed_.pop_back();
        merge(at);
        merged += groups_[at].visits.size();
    }
    return !changed_.empty();
}

// Latest end first, with ties going to the group added earlier, so no two groups compare equal.
// Both must have been merged, as the end is read from the row.
bool WebHistoryTable::before(std::size_t a, std::size_t b) const {
    const qint64 endA = groups_[a].row->record.end;
    const qint64 endB = groups_[b].row->record.end;
    return endA > endB || (endA == endB && a < b);
}

WebHistoryRows WebHistoryTable::rows() {
    for (const std::size_t at : changed_) merge(at);
    changed_.clear();
    // The order is kept between readings: only the groups merged since move.
    if (!reordered_.empty()) {
        const auto by = [this](std::size_t a, std::size_t b) { return before(a, b); };
        std::sort(reordered_.begin(), reordered_.end(), by);
        // A group merged several times since the last reading is listed as often; sorting put its
        // copies side by side.
        reordered_.erase(std::unique(reordered_.begin(), reordered_.end()), reordered_.end());
        if (!order_.empty()) {
            std::vector<char> moved(groups_.size(), 0);
            for (const std::size_t at : reordered_) moved[at] = 1;
            // Merged groups may have a new end, so their old places must go or `order_` would not
            // be sorted for the merge below. With order 0, 2, 1 and group 1 now ending last, 0, 2
            // remains and the merge gives 1, 0, 2.
            std::erase_if(order_, [&moved](std::size_t at) { return moved[at] != 0; });
        }
        // Kept as an offset, since the insertion may invalidate iterators.
        const auto middle = std::ptrdiff_t(order_.size());
        order_.insert(order_.end(), reordered_.begin(), reordered_.end());
        std::inplace_merge(order_.begin(), order_.begin() + middle, order_.end(), by);
        reordered_.clear();
    }
    std::vector<WebHistoryRows::Row> rows;
    rows.reserve(order_.size());
    for (const std::size_t at : order_) rows.push_back(groups_[at].row);
    return WebHistoryRows(std::move(rows));
}
