#pragma once

#include <QHash>
#include <QString>

// A value with its label. Two items are the same when their labels are, whatever the
// values (so values with one label count as one choice).
template <typename T>
struct DropdownItem {
    T value;
    QString label;

    friend bool operator==(const DropdownItem& a, const DropdownItem& b) { return a.label == b.label; }
};

template <typename T>
size_t qHash(const DropdownItem<T>& item, size_t seed = 0) noexcept {
    return qHash(item.label, seed);
}
