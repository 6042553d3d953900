#include "app/widget/live_list_model.h"

#include <QSet>

int LiveListModelCore::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(keys_.size()); }

QVariant LiveListModelCore::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    return rowData(index.row(), role);
}

int LiveListModelCore::rowOf(const QString& key) const {
    const auto found = std::find(keys_.begin(), keys_.end(), key);
    return found == keys_.end() ? -1 : int(found - keys_.begin());
}

void LiveListModelCore::apply(const std::vector<QString>& next, Rows& rows) {
    const QSet<QString> staying(next.begin(), next.end());
    // Rows that left, in runs from the bottom, so the rows above keep their index.
    for (int last = int(keys_.size()) - 1; last >= 0; --last) {
        if (staying.contains(keys_[std::size_t(last)])) continue;
        int first = last;
        while (first > 0 && !staying.contains(keys_[std::size_t(first - 1)])) --first;
        beginRemoveRows(QModelIndex(), first, last);
        for (int row = last; row >= first; --row) rows.remove(row);
        keys_.erase(keys_.begin() + first, keys_.begin() + last + 1);
        endRemoveRows();
        last = first;
    }
    // Top down, every row above `row` is already where it belongs: the key due here
    // either stands further down (a move up) or is new (an insert). New keys that come
    // together are inserted as one run, so a view lays out once per run, not per row.
    QSet<QString> present(keys_.begin(), keys_.end());
    for (int row = 0; row < int(next.size()); ++row) {
        const QString& key = next[std::size_t(row)];
        if (row < int(keys_.size()) && keys_[std::size_t(row)] == key) continue;
        if (present.contains(key)) {
            const auto found = std::find(keys_.begin() + row, keys_.end(), key);
            const int from = int(found - keys_.begin());
            beginMoveRows(QModelIndex(), from, from, QModelIndex(), row);
            rows.move(from, row);
            std::rotate(keys_.begin() + row, keys_.begin() + from, keys_.begin() + from + 1);
            endMoveRows();
        } else {
            int end = row + 1;
            while (end < int(next.size()) && !present.contains(next[std::size_t(end)])) ++end;
            beginInsertRows(QModelIndex(), row, end - 1);
            for (int at = row; at < end; ++at) {
                rows.insert(at, at);
                present.insert(next[std::size_t(at)]);
            }
            keys_.insert(keys_.begin() + row, next.begin() + row, next.begin() + end);
            endInsertRows();
            row = end - 1;
        }
    }
    // Every row now stands where the new list has it; rows whose data changed are
    // told in runs.
    int runStart = -1;
    for (int row = 0; row <= int(next.size()); ++row) {
        const bool changed = row < int(next.size()) && rows.replace(row, row);
        if (changed && runStart < 0) runStart = row;
        if (!changed && runStart >= 0) {
            Q_EMIT dataChanged(index(runStart), index(row - 1));
            runStart = -1;
        }
    }
}
