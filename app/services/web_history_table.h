#pragma once

#include "app/model/web_history_record.h"
#include "app/utils/local_days.h"

#include <QHash>

#include <iterator>
#include <memory>
#include <vector>

// One row of the web-history table: a group's visits merged, with the group's key.
struct WebHistoryRow {
    QString key;
    WebHistoryRecord record;
};

// A table as handed out: its rows, latest end first. Rows are shared, with the tables
// handed out before and after it as long as their group did not change, so handing a
// table over or keeping it copies no record.
class WebHistoryRows {
public:
    using Row = std::shared_ptr<const WebHistoryRow>;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = WebHistoryRecord;
        using difference_type = std::ptrdiff_t;
        using pointer = const WebHistoryRecord*;
        using reference = const WebHistoryRecord&;

        const_iterator() = default;
        explicit const_iterator(std::vector<Row>::const_iterator at) : at_(at) {}
        reference operator*() const { return (*at_)->record; }
        pointer operator->() const { return &(*at_)->record; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(at_++); }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;

    private:
        std::vector<Row>::const_iterator at_;
    };

    WebHistoryRows() = default;
    explicit WebHistoryRows(std::vector<Row> rows);
    // Rows already merged, in the order given, keyed in the app's time zone: a table
    // made by hand.
    WebHistoryRows(const std::vector<WebHistoryRecord>& merged);  // NOLINT: a table is its rows

    std::size_t size() const { return rows_ ? rows_->size() : 0; }
    bool empty() const { return size() == 0; }
    const WebHistoryRecord& operator[](std::size_t i) const { return (*rows_)[i]->record; }
    const WebHistoryRecord& front() const { return (*rows_).front()->record; }
    const WebHistoryRecord& back() const { return (*rows_).back()->record; }
    const Row& row(std::size_t i) const { return (*rows_)[i]; }
    const_iterator begin() const;
    const_iterator end() const;

    // Equal rows in the same order.
    friend bool operator==(const WebHistoryRows& a, const WebHistoryRows& b);

private:
    std::shared_ptr<const std::vector<Row>> rows_;
};

// The rows of the web-history table as visits arrive: visits are grouped by
// `WebHistoryRecord::groupKey` in a time zone (groups in the order of their first
// visit), each group merged into one row, rows latest end first. Visits can be added
// between readings; a reading merges again only the groups that changed, and the rows
// of the others are the ones read before. The table holds the visits it is given
// without copying them.
class WebHistoryTable {
public:
    using Visits = std::vector<WebHistoryRecord>;

    explicit WebHistoryTable(QTimeZone zone);
    ~WebHistoryTable();
    WebHistoryTable(const WebHistoryTable&) = delete;
    WebHistoryTable& operator=(const WebHistoryTable&) = delete;

    void add(const Visits& visits);
    // The visits [first, last) of `visits` that start within [start, end]; how many.
    std::size_t addInRange(std::shared_ptr<const Visits> visits, std::size_t first, std::size_t last, qint64 start,
                           qint64 end);
    void clear();
    // Merges changed groups until those merged held `visits` visits or more; whether
    // changed groups are left. Lets a caller spread the merging of a big table.
    bool mergeSome(std::size_t visits);
    // Every changed group merged, then the rows.
    WebHistoryRows rows();

private:
    static constexpr std::size_t kNoGroup = std::size_t(-1);
    struct Group {
        QString key;
        qint64 day = 0;  // the local day's Julian day number
        std::vector<const WebHistoryRecord*> visits;
        WebHistoryRows::Row row;
        bool changed = true;
        std::size_t sameHash = kNoGroup;  // the next group whose parts hash alike
    };
    void addOne(const WebHistoryRecord& visit);
    std::size_t findOrAddGroup(const WebHistoryRecord& visit, QDate day);
    std::size_t addGroup(const WebHistoryRecord& visit, QDate day);
    void merge(std::size_t at);
    // Whether group `a` ends after `b`: the rows' order (ties in the order of the groups).
    bool before(std::size_t a, std::size_t b) const;
    // Lets go of the groups; a big table's are freed on a worker thread.
    void release();

    LocalDays days_;
    // Groups by their key's parts (the usual case: no part holds the key's separator,
    // so equal parts are equal keys), and by the key's text otherwise.
    QHash<std::size_t, std::size_t> byParts_;
    QHash<QString, std::size_t> byText_;
    std::vector<Group> groups_;
    std::vector<std::shared_ptr<const Visits>> held_;  // what the groups' visits point into
    std::vector<std::size_t> changed_;                 // the groups to merge again, each once
    std::vector<std::size_t> order_;                   // merged groups in the rows' order
    std::vector<std::size_t> reordered_;               // merged since the order was made
};
