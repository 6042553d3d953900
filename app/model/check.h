#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;

// A row of the checklist editor: a row key made when the row is created, the field
// that holds the item's text, and whether it is checked. Compared by identity.
class Check {
public:
    Check(QString rowKey, std::shared_ptr<QLineEdit> name, std::optional<bool> value)
        : rowKey_(std::move(rowKey)), name_(std::move(name)), value_(value) {}

    // A time-based UUID from the present instant (microseconds), unique within the process
    // state: keys made within the same microsecond still differ.
    static QString newRowKey(qint64 nowMicros);

    const QString& rowKey() const { return rowKey_; }
    const std::shared_ptr<QLineEdit>& name() const { return name_; }
    std::optional<bool> value() const { return value_; }

    // The new checked state comes from a function, so it can be cleared; the copy keeps
    // the row key and the text field.
    Check copyWith(const std::function<std::optional<bool>()>& value = {}) const;

    QString toString() const;

private:
    QString rowKey_;
    std::shared_ptr<QLineEdit> name_;
    std::optional<bool> value_;
};
