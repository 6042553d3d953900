#pragma once

#include "app/widget/table/cell_widget.h"
#include "app/widget/table/table_engine.h"
#include "app/widget/table/table_rows.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The thin typed front of a table: records of type T in, row indexes out. The engine,
// model and views are not templates (moc takes none); these helpers close over T.
template <typename T>
class TypedRows final : public TableRows {
public:
    explicit TypedRows(std::vector<T> items) : items_(std::move(items)) {}
    int size() const override { return int(items_.size()); }
    const T& at(int row) const { return items_[std::size_t(row)]; }
    const std::vector<T>& items() const { return items_; }

private:
    std::vector<T> items_;
};

namespace typed_table {

template <typename T>
const T& rowAt(const TableRows& rows, int row) {
    return static_cast<const TypedRows<T>&>(rows).at(row);
}

template <typename T>
std::shared_ptr<const TableRows> rowsOf(std::vector<T> items) {
    return std::make_shared<const TypedRows<T>>(std::move(items));
}

template <typename T, typename F>
CellWidget::ValueOf valueOf(F f) {
    return [f = std::move(f)](const TableRows& rows, int row) { return TableValue(f(rowAt<T>(rows, row))); };
}

template <typename T, typename F>
std::function<QString(const TableRows&, int)> textOf(F f) {
    return [f = std::move(f)](const TableRows& rows, int row) { return QString(f(rowAt<T>(rows, row))); };
}

// A screen's source: for the database filters, a live list of records (none: no query).
template <typename T>
using RecordsStream = std::function<std::optional<platform::Subscription>(const std::vector<TableFilterEntry>&,
                                                                          std::function<void(std::vector<T>)>)>;

template <typename T>
TableEngine::ItemsStream itemsStreamOf(RecordsStream<T> stream) {
    return [stream = std::move(stream)](const std::vector<TableFilterEntry>& filters, TableEngine::DataHandler onData) {
        return stream(filters,
                      [onData = std::move(onData)](std::vector<T> items) { onData(rowsOf(std::move(items))); });
    };
}

}  // namespace typed_table
