#pragma once

#include <QHashFunctions>

#include <optional>
#include <stdexcept>

// A present value (Some) or none (None). Reading the value of a None is a
// programming error and throws.
template <typename T>
class Option {
public:
    static Option Some(T value) { return Option(std::move(value)); }
    static Option None() { return Option(); }
    // Absent gives a None, anything else a Some holding it.
    static Option of(std::optional<T> value) { return value ? Some(std::move(*value)) : None(); }

    bool isSome() const { return value_.has_value(); }
    bool isNone() const { return !value_.has_value(); }

    const T& value() const {
        if (!value_) throw std::logic_error("No value present in None");
        return *value_;
    }

    friend bool operator==(const Option&, const Option&) = default;

private:
    Option() = default;
    explicit Option(T value) : value_(std::move(value)) {}

    std::optional<T> value_;
};

template <typename T>
size_t qHash(const Option<T>& option, size_t seed = 0) noexcept {
    return option.isSome() ? qHash(option.value(), seed) : size_t(0);
}
