#pragma once

#include "app/widget/live_source.h"
#include "platform/core/subscription.h"

#include <QAbstractListModel>
#include <QSet>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <concepts>
#include <functional>
#include <vector>

// The item model of a live list, without the type of its items (moc takes no
// templates): it knows each row by its key and turns a new list into the row
// removals, moves and inserts that lead there, and a change of the rows whose data
// changed. Views keep their selection and scroll position across changes.
class LiveListModelCore : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The key of each row, in order.
    const std::vector<QString>& keys() const { return keys_; }
    // The row of `key`, or -1.
    int rowOf(const QString& key) const;

protected:
    // The typed rows, told of each step while the model takes it.
    class Rows {
    public:
        virtual ~Rows() = default;
        virtual void remove(int row) = 0;
        // `to` is the row's index once moved (lower than `from`).
        virtual void move(int from, int to) = 0;
        // Inserts the new list's item `item` at `row`.
        virtual void insert(int row, int item) = 0;
        // Replaces the row with the new list's item `item`; true when what it shows changed.
        virtual bool replace(int row, int item) = 0;
    };

    // Brings the rows to `next` (distinct keys, in order).
    void apply(const std::vector<QString>& next, Rows& rows);
    virtual QVariant rowData(int row, int role) const = 0;

private:
    std::vector<QString> keys_;
};

// A live list of `T` as an item model: `keyOf` names an item (a document's id),
// `dataOf` gives what a row shows for a role.
template <typename T>
class LiveListModel : public LiveListModelCore {
public:
    using KeyOf = std::function<QString(const T&)>;
    using DataOf = std::function<QVariant(const T&, int role)>;

    LiveListModel(KeyOf keyOf, DataOf dataOf, QObject* parent = nullptr)
        : LiveListModelCore(parent), keyOf_(std::move(keyOf)), dataOf_(std::move(dataOf)) {}

    // Shows `items`. An item whose key came earlier in the list is left out.
    void setItems(std::vector<T> items) {
        std::vector<QString> next;
        std::vector<T> unique;
        QSet<QString> seen;
        next.reserve(items.size());
        unique.reserve(items.size());
        seen.reserve(qsizetype(items.size()));
        for (T& item : items) {
            QString key = keyOf_(item);
            if (seen.contains(key)) continue;
            seen.insert(key);
            next.push_back(std::move(key));
            unique.push_back(std::move(item));
        }
        TypedRows rows(rows_, unique);
        apply(next, rows);
    }

    // Follows `source` until the handle ends; no value is an empty list.
    [[nodiscard]] platform::Subscription follow(const LiveSource<std::vector<T>>& source) {
        return source(
            [this](const std::optional<std::vector<T>>& items) { setItems(items ? *items : std::vector<T>()); });
    }

    const T& at(int row) const { return rows_.at(std::size_t(row)); }
    const std::vector<T>& items() const { return rows_; }

protected:
    QVariant rowData(int row, int role) const override { return dataOf_(rows_[std::size_t(row)], role); }

private:
    class TypedRows : public Rows {
    public:
        TypedRows(std::vector<T>& rows, std::vector<T>& next) : rows_(rows), next_(next) {}
        void remove(int row) override { rows_.erase(rows_.begin() + row); }
        void move(int from, int to) override {
            std::rotate(rows_.begin() + to, rows_.begin() + from, rows_.begin() + from + 1);
        }
        void insert(int row, int item) override { rows_.insert(rows_.begin() + row, next_[std::size_t(item)]); }
        bool replace(int row, int item) override {
            T& current = rows_[std::size_t(row)];
            T& fresh = next_[std::size_t(item)];
            bool changed = true;
            if constexpr (std::equality_comparable<T>) changed = !(current == fresh);
            current = std::move(fresh);
            return changed;
        }

    private:
        std::vector<T>& rows_;
        std::vector<T>& next_;
    };

    KeyOf keyOf_;
    DataOf dataOf_;
    std::vector<T> rows_;
};
